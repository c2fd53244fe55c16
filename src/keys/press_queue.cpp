/*
 * Keeps two bounded queues of sampled presses and settles each press that sits in both. add_press
 * gives both copies one sequence number, by which the take functions find or erase the
 * counterpart. Saving and loading go through the same fields in the same order, so the two must
 * change together.
 */
#include "src/keys/press_queue.h"

#include "src/lib/state_io.h"

namespace wk {

bool PressQueue::push(const Press& p) {
    if (count == kQueuedPresses) return false;
    item[count++] = p;
    return true;
}

// Needs a non-empty queue: at count 0 the decrement would wrap to 255.
Press PressQueue::pop() {
    const Press p = item[0];
    for (uint8_t i = 1; i < count; ++i) item[i - 1] = item[i];
    --count;
    return p;
}

Press* PressQueue::find(uint32_t seq) {
    for (uint8_t i = 0; i < count; ++i)
        if (item[i].seq == seq) return &item[i];
    return nullptr;
}

void PressQueue::erase(uint32_t seq) {
    uint8_t to = 0;
    for (uint8_t i = 0; i < count; ++i)
        if (item[i].seq != seq) item[to++] = item[i];
    count = to;
}

void add_press(PressQueues& q, ActionSet actions, bool pad) {
    const bool menu = (actions & kMenuActions) != 0, order = (actions & kOrderActions) != 0;
    Press p{q.next_seq++, actions, pad, false};
    // Shared only while both copies wait: a full queue keeps the press out.
    const bool room = q.menu.count < kQueuedPresses && q.order.count < kQueuedPresses;
    // With the menu queue at 16 and the order queue at 3, the press lands among the orders alone,
    // unshared, so no copy is looked for later.
    p.shared = menu && order && room;
    if (menu) q.menu.push(p);
    if (order) q.order.push(p);
}

std::optional<Press> take_menu_press(PressQueues& q, bool menu_open) {
    if (q.menu.empty()) return std::nullopt;
    Press p = q.menu.pop();
    if (p.shared) {
        if (menu_open) {
            q.order.erase(p.seq);
        } else if (Press* copy = q.order.find(p.seq)) {
            // Unmarked, the copy is later popped by take_order_press without asking about the menu
            // again.
            copy->shared = false;
        }
        p.shared = false;
    }
    return p;
}

std::optional<Press> take_order_press(PressQueues& q, bool menu_open) {
    while (!q.order.empty()) {
        const Press& front = q.order.front();
        if (!front.shared) return q.order.pop();
        // Menu front 5 holds back shared order 7; a press's own menu copy has an equal number and
        // does not.
        if (!q.menu.empty() && q.menu.front().seq < front.seq) return std::nullopt;
        Press p = q.order.pop();
        if (menu_open) continue;  // the menu's: its copy there stays
        q.menu.erase(p.seq);
        p.shared = false;
        return p;
    }
    return std::nullopt;
}

KeyAction first_action(ActionSet set, ActionSet group) {
    const ActionSet in = set & group;
    for (size_t i = 0; i < kKeyActionCount; ++i)
        if ((in & action_bit(KeyAction(i))) != 0) return KeyAction(i);
    // Also the result when the sets share no action, so callers cannot tell that from a real menu
    // action.
    return KeyAction::menu;
}

namespace {

void save_queue(StateWriter& w, const PressQueue& q) {
    w.value(q.count);
    for (uint8_t i = 0; i < q.count; ++i) {
        const Press& p = q.item[i];
        w.value(p.seq);
        w.value(p.actions);
        w.flag(p.pad);
        w.flag(p.shared);
    }
}

void load_queue(StateReader& r, PressQueue& q) {
    q = PressQueue{};
    const uint8_t count = r.below<uint8_t>(kQueuedPresses + 1);
    for (uint8_t i = 0; i < count && !r.failed(); ++i) {
        Press& p = q.item[i];
        p.seq = r.value<uint32_t>();
        p.actions = r.value<ActionSet>();
        p.pad = r.flag();
        p.shared = r.flag();
    }
    // Set last, so a failed read leaves the queue empty, not half filled.
    q.count = r.failed() ? 0 : count;
}

}  // namespace

void save_state(StateWriter& w, const PressQueues& q) {
    save_queue(w, q.menu);
    save_queue(w, q.order);
    w.value(q.next_seq);
}

void load_state(StateReader& r, PressQueues& q) {
    load_queue(r, q.menu);
    load_queue(r, q.order);
    q.next_seq = r.value<uint32_t>();
}

}  // namespace wk
