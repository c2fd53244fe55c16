#include "src/keys/press_machine.h"

#include "src/lib/state_io.h"

namespace wk {

namespace {

using State = PressMachine::State;

void count_press(PressMachine& m) {
    if (m.presses < kMostWaitingPresses) ++m.presses;
}

void drop_oldest(PressMachine& m) {
    for (uint8_t i = 1; i < m.unpaired; ++i) m.age[i - 1] = m.age[i];
    --m.unpaired;
    if (m.unpaired == 0) m.state = State::settled;
}

// Unpaired presses grow one frame older; those past the window are no longer
// waited for.
void age_unpaired(PressMachine& m) {
    for (uint8_t i = 0; i < m.unpaired; ++i) ++m.age[i];
    while (m.unpaired > 0 && m.age[0] > kPairingFrames) drop_oldest(m);
}

// One source saw the input go down. `ahead` is the state in which this
// source leads, `behind` the one in which the other source does.
void seen_down(PressMachine& m, State ahead, State behind) {
    if (m.state == behind) {
        drop_oldest(m);  // the other source's press, seen here too
        return;
    }
    count_press(m);
    if (m.unpaired == kMostUnpaired) drop_oldest(m);
    m.state = ahead;
    m.age[m.unpaired++] = 0;
}

}  // namespace

void feed_busy(PressMachine& m, const PressFrame& frame) {
    age_unpaired(m);
    if (frame.level_down && !m.level_was_down) seen_down(m, State::level_ahead, State::report_ahead);
    if (frame.reported_press) seen_down(m, State::report_ahead, State::level_ahead);
    m.level_was_down = frame.level_down;
    m.down = frame.level_down || frame.reported_held;
}

void save_state(StateWriter& w, const PressMachine& m) {
    w.value(uint8_t(m.state));
    w.value(m.unpaired);
    w.bytes(m.age, sizeof m.age);
    w.flag(m.level_was_down);
    w.flag(m.down);
    w.value(m.presses);
}

void load_state(StateReader& r, PressMachine& m) {
    m.state = PressMachine::State(r.below<uint8_t>(3));
    m.unpaired = r.below<uint8_t>(kMostUnpaired + 1);
    r.bytes(m.age, sizeof m.age);
    m.level_was_down = r.flag();
    m.down = r.flag();
    m.presses = r.value<uint8_t>();
}

}  // namespace wk
