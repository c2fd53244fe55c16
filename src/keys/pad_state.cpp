/*
 * Once per frame feed_pad gets one controller's buttons through poll_slots, turns them into a
 * level per action with binding_down and feeds each action's press machine. read_pad_actions later
 * takes the waiting presses from those machines. Both work on g_pad without a lock, so they must
 * stay on one thread. The first feed_pad looks for the library; when none is found, no buttons are
 * ever down.
 */
#include "src/keys/pad_state.h"

#include "src/keys/press_machine.h"
#include "src/keys/xinput.h"
#include "src/lib/log.h"
#include "src/platform/platform.h"

namespace wk {

namespace {

constexpr Duration kEmptySlotPause = seconds(1);

// Everything the pad keeps between frames; the script thread's only.
struct Pad {
    bool loaded = false;  // the library was looked for (once per run)
    xinput::GetState get_state = nullptr;
    PadSlots slots;
    PadButtons before = 0;  // last frame's buttons
    bool connected = false;
    bool resting = true;  // every machine at rest after the last feed: no button needs a look
    PressMachine machine[kKeyActionCount];
};
Pad g_pad;

// The first library of the list that loads and has the function; none with
// `pad = off`. Said once in the log.
void load_library(bool on) {
    // Set before the search, so a search that finds nothing is not repeated each frame.
    g_pad.loaded = true;
    const char* found = "none";
    for (size_t i = 0; on && i < std::size(xinput::kLibraries); ++i) {
        void* library = platform::load_system_library(xinput::kLibraries[i]);
        if (library == nullptr) continue;
        void* function = platform::module_export(library, xinput::kGetStateName);
        if (function == nullptr) continue;
        g_pad.get_state = reinterpret_cast<xinput::GetState>(function);
        found = xinput::kLibraryNames[i];
        break;
    }
    log::info(log::kKeys, "pad", {log::text("xinput", found)});
}

bool read_slot(void* context, uint32_t slot, PadButtons* out) {
    xinput::State state{};
    if ((*static_cast<const xinput::GetState*>(context))(slot, &state) != xinput::kSuccess) return false;
    const xinput::Gamepad& g = state.gamepad;
    // The mask keeps stray bits out; the triggers then get bits above the 16 the controller
    // reports.
    PadButtons buttons = g.buttons & xinput::kButtonBits;
    if (g.left_trigger >= kTriggerHeld) buttons |= kPadLeftTrigger;
    if (g.right_trigger >= kTriggerHeld) buttons |= kPadRightTrigger;
    *out = buttons;
    return true;
}

}  // namespace

std::optional<PadButtons> poll_slots(PadSlots& slots, TimePoint now, SlotReader read, void* context) {
    bool asked_empty = false;
    for (uint32_t slot = 0; slot < xinput::kSlots; ++slot) {
        const bool current = int(slot) == slots.current;
        OptTime& empty = slots.found_empty[slot];
        // more_than is strict, so the limit is one nanosecond short: a slot found empty exactly
        // one second ago is asked again.
        if (!current && (asked_empty || (empty && !more_than(now, *empty, kEmptySlotPause - 1)))) continue;
        PadButtons buttons = 0;
        if (read(context, slot, &buttons)) {
            slots.current = int(slot);
            empty.reset();
            return buttons;
        }
        empty = now;
        // Losing the current slot does not use up the frame's one empty slot, so a later slot can
        // still be asked in this frame.
        if (current)
            slots.current = -1;
        else
            asked_empty = true;
    }
    return std::nullopt;
}

bool binding_down(const PadBinding& binding, PadButtons now, PadButtons before, bool was_down) {
    const bool button = (now & binding.button) != 0;
    if (binding.held == 0) return button;
    if (!button || (now & binding.held) == 0) return false;
    // With LT+DPAD_LEFT, LT held and then the D-pad pressed gives true, and was_down keeps it
    // true. D-pad first finds its bit in `before` and stays false.
    return was_down || (before & binding.button) == 0;
}

void feed_pad(const PadKeys& keys, TimePoint now, bool in_front) {
    if (!g_pad.loaded) load_library(keys.on);
    PadButtons buttons = 0;
    if (g_pad.get_state != nullptr && in_front) {
        std::optional<PadButtons> read = poll_slots(g_pad.slots, now, &read_slot, &g_pad.get_state);
        g_pad.connected = read.has_value();
        buttons = read.value_or(0);
    }
    // The usual frame: nothing held now or before, nothing waiting.
    if (buttons == 0 && g_pad.before == 0 && g_pad.resting) return;
    bool resting = true;
    for (size_t i = 0; i < kKeyActionCount; ++i) {
        PressMachine& m = g_pad.machine[i];
        // m.down still holds last frame's answer here, as feed overwrites it only afterwards.
        feed(m, PressFrame{binding_down(keys.binding[i], buttons, g_pad.before, m.down), false, false});
        resting = resting && at_rest(m);
    }
    g_pad.resting = resting;
    g_pad.before = buttons;
}

void read_pad_actions(PadReading* out, size_t n) {
    // A waiting press keeps `resting` false, so this shortcut cannot lose one. Taking presses
    // below leaves the flag alone; the next feed works it out again.
    if (g_pad.resting) {
        for (size_t i = 0; i < n; ++i) out[i] = PadReading{};
        return;
    }
    for (size_t i = 0; i < n && i < kKeyActionCount; ++i) {
        PressMachine& m = g_pad.machine[i];
        out[i].down = m.down;
        out[i].pressed = take_press(m);
    }
}

bool pad_connected() { return g_pad.connected; }

}  // namespace wk
