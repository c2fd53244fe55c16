// The pad: the first connected controller, read once per frame through
// XInput (loaded on first use), and one press machine per key action, fed
// with what the action's pad binding shows. The keys' own machines are in
// keyboard_state.cpp; both are the one machine of press_machine.h.
//
// Script thread only: the frames that feed and the passes that read all run
// there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "src/keys/pad_buttons.h"
#include "src/lib/entity.h"

namespace wk {

// A trigger counts as held from this travel (of 255) on, the same point from
// which the left trigger counts as aiming.
inline constexpr uint8_t kTriggerHeld = 41;

// Which controller slots are asked in a frame. Asking an empty slot is slow,
// so an empty slot is asked again only after a second, and at most one empty
// slot per frame; the slot that answered last is asked every frame.
struct PadSlots {
    int current = -1;        // the slot that answered last, -1: none
    OptTime found_empty[4];  // when each slot last did not answer
};
// Reads one slot: true and its buttons when a controller is there.
using SlotReader = bool (*)(void* context, uint32_t slot, PadButtons* out);
// The buttons of the first slot that answers this frame, or empty.
std::optional<PadButtons> poll_slots(PadSlots& slots, TimePoint now, SlotReader read, void* context);

// Whether a binding is down in a frame: a plain button while it is down; a
// chord from the frame its second button goes down while the first is held,
// for as long as both stay down (pressing the first while the second is
// already down is no chord). `before` is last frame's buttons, `was_down`
// the binding's own answer then.
bool binding_down(const PadBinding& binding, PadButtons now, PadButtons before, bool was_down);

// One frame: reads the controller, unless a window of another process is in
// front (then nothing is down), and feeds the eleven machines. The first call
// loads XInput (not with `pad = off`) and logs which library it found.
void feed_pad(const PadKeys& keys, TimePoint now, bool in_front);

struct PadReading {
    bool down = false;     // the binding was down at the last frame fed
    bool pressed = false;  // a press waits that no reading took yet
};
// Takes one waiting press of each action, in KeyAction order.
void read_pad_actions(PadReading* out, size_t n);

// A controller answered at the last frame fed.
bool pad_connected();

}  // namespace wk
