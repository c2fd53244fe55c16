// One press of one input, whichever way it is seen. An input may have two
// sources: a level read once per frame (the asynchronous key state, a pad
// button) and presses reported by events between frames (the host's keyboard
// handler). They see one physical press at different frames: the level as the
// input arrives, the events when the game next pumps its messages. Fed both,
// the machine counts that press once.
//
// Pairing: a press seen by one source is the same press as the other
// source's report within kPairingFrames frames after it; later, that report
// is a press of its own. A further press of the leading source before the
// other catches up is one more press waiting to be paired, oldest first.
//
// A counted press waits in the machine until the frame's sampling takes it
// into the press queues (press_queue.h). Feed the machine once per frame,
// also in frames yielded inside a pass.
#pragma once

#include <cstdint>

namespace wk {

class StateWriter;
class StateReader;

inline constexpr uint8_t kPairingFrames = 5;
inline constexpr uint8_t kMostUnpaired = 4;        // presses of one source the other has not seen yet
inline constexpr uint8_t kMostWaitingPresses = 4;  // presses not yet taken by a pass

// What one frame shows of the input. A source the input does not have stays
// false (a pad button has no events).
struct PressFrame {
    bool level_down = false;      // the level source reads down now
    bool reported_press = false;  // the events reported it going down since the last frame
    bool reported_held = false;   // the events say it is down now
};

struct PressMachine {
    enum class State : uint8_t {
        settled,       // nothing seen by one source only within the last kPairingFrames frames
        level_ahead,   // `unpaired` presses seen in the level, not reported yet
        report_ahead,  // `unpaired` presses reported, not seen in the level yet
    };
    State state = State::settled;
    uint8_t unpaired = 0;
    uint8_t age[kMostUnpaired] = {};  // frames since each unpaired press, oldest first
    bool level_was_down = false;      // the level at the last frame
    bool down = false;                // either source said down at the last frame
    uint8_t presses = 0;              // counted presses that no pass has taken yet
    bool operator==(const PressMachine&) const = default;
};

// One frame of an input that may change (see feed).
void feed_busy(PressMachine& m, const PressFrame& frame);

// Up, settled and with no press waiting: a quiet frame leaves it so.
inline bool at_rest(const PressMachine& m) {
    return m.state == PressMachine::State::settled && !m.level_was_down && !m.down && m.presses == 0;
}

// A frame that would change nothing: settled (no unpaired press to age),
// no press reported, and both sources as at the last frame.
inline bool unchanged(const PressMachine& m, const PressFrame& f) {
    return m.state == PressMachine::State::settled && !f.reported_press && f.level_down == m.level_was_down &&
           (f.level_down || f.reported_held) == m.down;
}

// One frame of the input. The usual frame, an input at rest or held as it
// was, changes nothing and costs a few comparisons.
inline void feed(PressMachine& m, const PressFrame& frame) {
    if (unchanged(m, frame)) return;
    feed_busy(m, frame);
}

// Takes one waiting press for a pass: true when there was one.
inline bool take_press(PressMachine& m) {
    if (m.presses == 0) return false;
    --m.presses;
    return true;
}

// Whether a press waits, without taking it.
inline bool press_waiting(const PressMachine& m) { return m.presses > 0; }

// A machine as a snapshot holds it.
void save_state(StateWriter& w, const PressMachine& m);
void load_state(StateReader& r, PressMachine& m);

}  // namespace wk
