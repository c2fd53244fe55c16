#include "src/keys/pad_state.h"

#include "src/keys/press_machine.h"
#include "src/lib/log.h"
#include "src/lib/state_io.h"
#include "src/platform/platform.h"

namespace wk {

namespace {

constexpr Duration kEmptySlotPause = seconds(1);

// One controller slot between frames.
struct SlotState {
    bool present = false;  // answered at the last frame fed
    PadButtons buttons = 0;
    PadButtons ignored = 0;  // held at the first reading: not down until let go
    PadButtons live = 0;     // buttons & ~ignored
};

// Everything the pad keeps between frames; the script thread's only.
struct Pad {
    bool loaded = false;  // the library was looked for (once per run)
    xinput::GetState get_state = nullptr;
    PadSlots slots;
    SlotState slot[xinput::kSlots];
    bool was_in_front = true;
    int last_used = -1;     // the slot whose button went down last
    PadButtons before = 0;  // last frame's buttons, every controller's together
    // Second buttons of chords pressed while the chord's first was held: no
    // plain binding of them is down until they are let go.
    PadButtons shadowed = 0;
    bool connected = false;
    bool touched = false;
    bool waiting = false;  // a machine may hold a press no reading took yet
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

bool read_slot(void* context, uint32_t slot, xinput::Gamepad* out) {
    xinput::State state{};
    if ((*static_cast<const xinput::GetState*>(context))(slot, &state) != xinput::kSuccess) return false;
    *out = state.gamepad;
    return true;
}

bool trigger_down(uint8_t travel, bool was_down) {
    return travel >= kTriggerHeld || (was_down && travel >= kTriggerLetGo);
}

// Reads the controllers into the slots; returns every controller's live
// buttons together.
PadButtons read_controllers(TimePoint now, bool came_back) {
    xinput::Gamepad pads[xinput::kSlots];
    const uint32_t answered = poll_slots(g_pad.slots, now, &read_slot, &g_pad.get_state, pads);
    PadButtons all = 0;
    bool any = false;
    for (uint32_t i = 0; i < xinput::kSlots; ++i) {
        SlotState& s = g_pad.slot[i];
        if ((answered & (1u << i)) == 0) {
            s = SlotState{};
            continue;
        }
        const PadButtons buttons = reading_buttons(pads[i], s.buttons);
        // A controller that appears (plugged in, or in another slot) and
        // one the game comes back to: what they hold now is already held.
        if (!s.present || came_back) s.ignored = buttons;
        s.ignored &= buttons;
        const PadButtons live = buttons & ~s.ignored;
        if ((live & ~s.live) != 0) {
            g_pad.last_used = int(i);
            g_pad.touched = true;
        }
        s.present = true;
        s.buttons = buttons;
        s.live = live;
        all |= live;
        any = true;
    }
    g_pad.connected = g_pad.last_used >= 0 ? g_pad.slot[g_pad.last_used].present : any;
    return all;
}

// The chords' claims on their second buttons, for the frame `now`.
void update_shadows(const PadKeys& keys, PadButtons now, PadButtons before) {
    const PadButtons went_down = now & ~before;
    for (const PadBinding& b : keys.binding)
        if (b.held != 0 && (went_down & b.button) != 0 && (now & b.held) != 0) g_pad.shadowed |= b.button;
    g_pad.shadowed &= now;
}

}  // namespace

PadButtons reading_buttons(const xinput::Gamepad& pad, PadButtons before) {
    PadButtons buttons = pad.buttons & xinput::kButtonBits;
    if (trigger_down(pad.left_trigger, (before & kPadLeftTrigger) != 0)) buttons |= kPadLeftTrigger;
    if (trigger_down(pad.right_trigger, (before & kPadRightTrigger) != 0)) buttons |= kPadRightTrigger;
    return buttons;
}

uint32_t poll_slots(PadSlots& slots, TimePoint now, SlotReader read, void* context,
                    xinput::Gamepad (&out)[xinput::kSlots]) {
    uint32_t answered = 0;
    bool asked_empty = false;
    for (uint32_t slot = 0; slot < xinput::kSlots; ++slot) {
        const bool connected = slots.connected[slot];
        OptTime& empty = slots.found_empty[slot];
        if (!connected && (asked_empty || (empty && !more_than(now, *empty, kEmptySlotPause - 1)))) continue;
        if (read(context, slot, &out[slot])) {
            slots.connected[slot] = true;
            empty.reset();
            answered |= 1u << slot;
            continue;
        }
        empty = now;
        slots.connected[slot] = false;
        if (!connected) asked_empty = true;
    }
    return answered;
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
    g_pad.touched = false;
    PadButtons buttons = 0;
    if (g_pad.get_state != nullptr && in_front) buttons = read_controllers(now, !g_pad.was_in_front);
    g_pad.was_in_front = in_front;
    // The usual frame, nothing held or the same held as before: no binding
    // changes.
    if (buttons == g_pad.before) return;
    update_shadows(keys, buttons, g_pad.before);
    for (size_t i = 0; i < kKeyActionCount; ++i) {
        const PadBinding& b = keys.binding[i];
        PressMachine& m = g_pad.machine[i];
        bool down = binding_down(b, buttons, g_pad.before, m.down);
        if (b.held == 0 && (g_pad.shadowed & b.button) != 0) down = false;
        feed(m, PressFrame{down, false, false});
        g_pad.waiting = g_pad.waiting || press_waiting(m);
    }
    g_pad.before = buttons;
}

ActionSet take_pad_presses() {
    if (!g_pad.waiting) return 0;
    ActionSet pressed = 0;
    bool waiting = false;
    for (size_t i = 0; i < kKeyActionCount; ++i) {
        PressMachine& m = g_pad.machine[i];
        if (take_press(m)) pressed |= action_bit(KeyAction(i));
        waiting = waiting || press_waiting(m);
    }
    g_pad.waiting = waiting;
    return pressed;
}

ActionSet pad_bindings_down() {
    ActionSet down = 0;
    for (size_t i = 0; i < kKeyActionCount; ++i)
        if (g_pad.machine[i].down) down |= action_bit(KeyAction(i));
    return down;
}

bool pad_connected() { return g_pad.connected; }
bool pad_touched() { return g_pad.touched; }

constexpr uint16_t kPadStateVersion = 1;

void save_pad_state(StateWriter& w) {
    const Pad& p = g_pad;
    w.begin(StateId::pad, kPadStateVersion);
    w.flag(p.loaded);
    w.flag(p.get_state != nullptr);
    for (uint32_t i = 0; i < xinput::kSlots; ++i) {
        w.flag(p.slots.connected[i]);
        w.optional(p.slots.found_empty[i]);
        const SlotState& s = p.slot[i];
        w.flag(s.present);
        w.value(s.buttons);
        w.value(s.ignored);
        w.value(s.live);
    }
    w.flag(p.was_in_front);
    w.value(int32_t(p.last_used));
    w.value(p.before);
    w.value(p.shadowed);
    w.flag(p.connected);
    w.flag(p.touched);
    w.flag(p.waiting);
    for (const PressMachine& m : p.machine) save_state(w, m);
    w.end();
}

bool load_pad_state(StateReader& r, xinput::GetState stand_in) {
    if (!r.begin(StateId::pad, kPadStateVersion)) return false;
    Pad p;
    p.loaded = r.flag();
    p.get_state = r.flag() ? stand_in : nullptr;
    for (uint32_t i = 0; i < xinput::kSlots; ++i) {
        p.slots.connected[i] = r.flag();
        p.slots.found_empty[i] = r.optional<TimePoint>();
        SlotState& s = p.slot[i];
        s.present = r.flag();
        s.buttons = r.value<PadButtons>();
        s.ignored = r.value<PadButtons>();
        s.live = r.value<PadButtons>();
    }
    p.was_in_front = r.flag();
    p.last_used = int(r.value<int32_t>());
    if (p.last_used < -1 || p.last_used >= int(xinput::kSlots)) r.fail("a controller slot out of its range");
    p.before = r.value<PadButtons>();
    p.shadowed = r.value<PadButtons>();
    p.connected = r.flag();
    p.touched = r.flag();
    p.waiting = r.flag();
    for (PressMachine& m : p.machine) load_state(r, m);
    if (!r.end()) return false;
    if (!r.dry()) g_pad = p;
    return true;
}

}  // namespace wk
