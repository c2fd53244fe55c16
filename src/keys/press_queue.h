// Presses waiting for the passes, in the order they were made. Frames add
// the presses they sampled; a pass takes the oldest of each queue, one for
// the menu's keys and one for the orders, so that presses made while a pass
// waited act after it, each in its place.
//
// One key (or pad binding) may be bound both to a menu action and to an
// order: its press is one action, the menu's while the menu is open and the
// order's while it is closed, judged when the press comes up. Such a press
// sits in both queues, marked shared, until one of them settles it:
//   - the menu queue takes it: with the menu open the menu keeps it (its copy
//     among the orders goes); closed, the copy is the order's;
//   - the order queue reaches it first: with an older menu press still
//     waiting it waits too (that press may open or close the menu); else,
//     with the menu open, the menu's copy stays and the order's goes; closed,
//     the order takes it and the menu's copy goes.
//
// Script thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "src/keys/key_bindings.h"

namespace wk {

class StateWriter;
class StateReader;

inline constexpr size_t kQueuedPresses = 16;

struct Press {
    uint32_t seq = 0;       // order of making; ties within a frame in KeyAction order
    ActionSet actions = 0;  // every action bound to what was pressed
    bool pad = false;       // pressed on the pad
    bool shared = false;    // also waits in the other queue, not settled yet
};

// At most kQueuedPresses, oldest first; when full the newest is dropped.
struct PressQueue {
    Press item[kQueuedPresses];
    uint8_t count = 0;

    bool empty() const { return count == 0; }
    const Press& front() const { return item[0]; }
    bool push(const Press& p);
    Press pop();
    Press* find(uint32_t seq);
    void erase(uint32_t seq);
};

struct PressQueues {
    PressQueue menu;   // presses of the menu's keys
    PressQueue order;  // presses of the order keys
    uint32_t next_seq = 1;
};

// One press of something bound to `actions`, into the queues it belongs to.
void add_press(PressQueues& q, ActionSet actions, bool pad);

// The oldest menu press, taken out; `menu_open` as the pass finds the menu.
std::optional<Press> take_menu_press(PressQueues& q, bool menu_open);

// The oldest order press that is the order's, taken out; none when the
// queue is empty or its oldest waits for an older menu press.
std::optional<Press> take_order_press(PressQueues& q, bool menu_open);

// The first action of `set` within `group`.
KeyAction first_action(ActionSet set, ActionSet group);

// The queues as a snapshot holds them.
void save_state(StateWriter& w, const PressQueues& q);
void load_state(StateReader& r, PressQueues& q);

}  // namespace wk
