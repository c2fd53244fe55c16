// The test bed's XInput library, put into the test prefix's system folder as
// xinput1_4.dll: XInputGetState answers from four controller slots that the
// game process sets with WardkeepSimPadSet. The game process loads it by the
// same path as the module, so both see one copy.
#include <windows.h>

#include <atomic>

#include "src/keys/xinput.h"

namespace {

struct Slot {
    std::atomic<bool> connected{false};
    std::atomic<uint32_t> state{0};  // buttons, left trigger << 16, right trigger << 24
    std::atomic<uint32_t> packet{0};
};
Slot g_slots[wk::xinput::kSlots];

}  // namespace

extern "C" __declspec(dllexport) DWORD WINAPI XInputGetState(DWORD slot, wk::xinput::State* out) {
    if (slot >= wk::xinput::kSlots || out == nullptr) return ERROR_BAD_ARGUMENTS;
    Slot& s = g_slots[slot];
    if (!s.connected.load()) return ERROR_DEVICE_NOT_CONNECTED;
    const uint32_t v = s.state.load();
    *out = wk::xinput::State{};
    out->packet = s.packet.load();
    out->gamepad.buttons = uint16_t(v & 0xFFFF);
    out->gamepad.left_trigger = uint8_t(v >> 16);
    out->gamepad.right_trigger = uint8_t(v >> 24);
    return ERROR_SUCCESS;
}

extern "C" __declspec(dllexport) void WINAPI
    WardkeepSimPadSet(DWORD slot, BOOL connected, WORD buttons, BYTE left_trigger, BYTE right_trigger) {
    if (slot >= wk::xinput::kSlots) return;
    Slot& s = g_slots[slot];
    s.state.store(uint32_t(buttons) | uint32_t(left_trigger) << 16 | uint32_t(right_trigger) << 24);
    s.packet.fetch_add(1);
    s.connected.store(connected != FALSE);
}
