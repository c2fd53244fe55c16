#include "sim/sim_pad.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#include "sim/sim_platform.h"
#include "src/keys/xinput.h"

namespace wk::sim {

namespace {

constexpr uint32_t kNotConnected = 1167;  // what XInputGetState answers for an empty slot

struct Slots {
    std::mutex lock;
    std::array<PadSlotState, xinput::kSlots> state{};
    std::array<std::atomic<uint64_t>, xinput::kSlots> asks{};
};
Slots& slots() {
    static Slots* s = new Slots;
    return *s;
}

char g_library_tag;  // its address is the library's handle

uint32_t WK_WINAPI xinput_get_state(uint32_t slot, xinput::State* out) {
    if (slot >= xinput::kSlots) return kNotConnected;
    // Counted before the connection check, so asks for an empty slot count too.
    slots().asks[slot].fetch_add(1);
    std::lock_guard<std::mutex> hold(slots().lock);
    const PadSlotState& s = slots().state[slot];
    if (!s.connected) return kNotConnected;
    std::memset(out, 0, sizeof *out);
    out->packet = s.packet;
    out->gamepad.buttons = s.buttons;
    out->gamepad.left_trigger = s.left_trigger;
    out->gamepad.right_trigger = s.right_trigger;
    return xinput::kSuccess;
}

}  // namespace

void install_xinput(const std::vector<std::string>& file_names) {
    // Withdraws all known names first, so a library from an earlier set-up does not linger.
    for (const char* name : xinput::kLibraryNames) {
        std::u16string wide(name, name + std::strlen(name));
        set_system_library(wide, nullptr, nullptr);
    }
    for (const std::string& name : file_names) {
        std::u16string wide(name.begin(), name.end());
        set_system_library(wide, &g_library_tag, [](const char* f) -> void* {
            return std::strcmp(f, xinput::kGetStateName) == 0 ? reinterpret_cast<void*>(&xinput_get_state) : nullptr;
        });
    }
}

void set_xinput_slot(uint32_t slot, const PadSlotState& state) {
    if (slot >= xinput::kSlots) return;
    std::lock_guard<std::mutex> hold(slots().lock);
    PadSlotState& s = slots().state[slot];
    // The caller's packet number is ignored: each update counts one up from the old, since XInput
    // programs take an unchanged number as unchanged input.
    const uint32_t packet = s.packet;
    s = state;
    s.packet = packet + 1;
}

uint64_t xinput_asks(uint32_t slot) { return slot < xinput::kSlots ? slots().asks[slot].load() : 0; }

}  // namespace wk::sim
