// The pad: every connected controller, read once per frame through XInput
// (loaded on first use) and combined, and one press machine per key action,
// fed with what the action's pad binding shows. The keys' own machines are in
// keyboard_state.cpp; both are the one machine of press_machine.h.
//
// Script thread only: the frames that feed and the passes that read all run
// there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/keys/pad_buttons.h"
#include "src/keys/xinput.h"
#include "src/lib/entity.h"

namespace wk {

class StateWriter;
class StateReader;

// A trigger is a button with hysteresis: down from this travel (of 255) on,
// the same point from which the left trigger counts as aiming...
inline constexpr uint8_t kTriggerHeld = 41;
// ...and up again only below this one, so that a trigger resting near the
// point does not chatter.
inline constexpr uint8_t kTriggerLetGo = 30;

// The buttons of one controller reading: the fourteen button bits and the
// two triggers, each trigger judged against whether it was down before.
PadButtons reading_buttons(const xinput::Gamepad& pad, PadButtons before);

// Which controller slots are asked in a frame. Asking an empty slot is slow,
// so an empty slot is asked again only after a second, and at most one empty
// slot per frame; a slot that answered last time is asked every frame.
struct PadSlots {
    bool connected[xinput::kSlots] = {};  // answered when last asked
    OptTime found_empty[xinput::kSlots];  // when each slot last did not answer
};
// Reads one slot: true and its state when a controller is there.
using SlotReader = bool (*)(void* context, uint32_t slot, xinput::Gamepad* out);
// Asks the slots due this frame; returns the set of slots that answered
// (bit per slot), their states in `out`.
uint32_t poll_slots(PadSlots& slots, TimePoint now, SlotReader read, void* context,
                    xinput::Gamepad (&out)[xinput::kSlots]);

// Whether a binding is down in a frame: a plain button while it is down; a
// chord from the frame its second button goes down while the first is held,
// for as long as both stay down (pressing the first while the second is
// already down is no chord). `before` is last frame's buttons, `was_down`
// the binding's own answer then.
bool binding_down(const PadBinding& binding, PadButtons now, PadButtons before, bool was_down);

// One frame: reads every controller, unless a window of another process is
// in front (then nothing is down), and feeds the eleven machines. What a
// controller holds at its first reading, and what the controllers hold in
// the first frame the game is back in front, counts as already held: it
// acts only after a release and a new press. The first call loads XInput
// (not with `pad = off`) and logs which library it found.
void feed_pad(const PadKeys& keys, TimePoint now, bool in_front);

// Takes the waiting presses, at most one of each action.
ActionSet take_pad_presses();
// The actions whose binding was down at the last frame fed.
ActionSet pad_bindings_down();

// The controller used last (or, before any was used, any controller) answered
// at the last frame fed.
bool pad_connected();
// A button or trigger of a controller went down at the last frame fed.
bool pad_touched();

// The pad's state as a snapshot holds it. A loaded state whose controller
// library was found calls `stand_in` for its states (a replay's).
void save_pad_state(StateWriter& w);
bool load_pad_state(StateReader& r, xinput::GetState stand_in);

}  // namespace wk
