// The input of one frame, sampled once at its start by the script loop: the
// bound keys (the report key's too) (asynchronous state and the handler's reports, the mouse buttons
// bound to an action among them), the right mouse button, and every
// controller. What went down becomes presses in the queues of
// press_queue.h, oldest first; the passes take them from there and never
// read a device themselves.
//
// Script thread only.
#pragma once

#include <cstdint>

#include "src/keys/press_queue.h"

namespace wk {

class StateWriter;
class StateReader;

struct InputFrame {
    uint64_t frame = 0;         // the loop's frame this sample belongs to
    bool menu_pressed = false;  // the `menu` binding got a press in this frame
    bool right_button = false;  // the right mouse button is down (aiming)
    bool pad_caps = false;      // the device touched last is the pad
};

// A new frame of the loop: samples it, once the bindings are loaded (the
// frames before that have nothing to look for; they are not read for it).
void begin_input_frame();

// Samples the current frame if begin_input_frame could not, loading the
// bindings: the first pass that needs them.
void sample_missed_input_frame();

// The loop's frames begun so far (0 before the first).
uint64_t current_input_frame();

// The last sample.
const InputFrame& input_frame();

PressQueues& press_queues();

// Whether the report key (when one is bound) was pressed in a frame sampled
// since the last call: presses made while a pass waited count once.
bool take_report_press();

// The sampler's frames, last sample and queues as a snapshot holds them
// (what it works out from the bindings is worked out again).
void save_input_state(StateWriter& w);
bool load_input_state(StateReader& r);

}  // namespace wk
