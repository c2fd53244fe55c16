// Replay mode: the doors take their answers from a recorded stream and check
// each call against it. The first call that differs (another native, other
// arguments, a frame ended early or late) stops the comparison; from there
// on every door answers zero and the replay is over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "src/lib/recorder/recording.h"

namespace wk::rec {

struct Difference {
    uint64_t frame = 0;  // frames ended before it
    uint64_t call = 0;   // records replayed before it
    std::string recorded;
    std::string now;
};

struct ReplayState {
    const uint8_t* at = nullptr;
    const uint8_t* end = nullptr;
    uint64_t frames = 0;
    uint64_t calls = 0;
    bool exhausted = false;  // the stream ended
    bool differed = false;
    bool damaged = false;  // a record ran past the end of the stream
    uint64_t last_sum = kNoSum;  // the last native's sum, as the recorder keeps it
    uint64_t started = 0;        // replays started in this process
    Difference difference;
    void (*on_difference)() = nullptr;  // told once, at the first difference
};
extern ReplayState g_replay;

// Replays the stream [data, data + n), which must stay alive until the end;
// frames and calls count on from those before it (a stream that begins at
// a snapshot).
void start_replay(const uint8_t* data, size_t n, uint64_t frames = 0, uint64_t calls = 0);
// Whether the replay still compares.
inline bool replay_going() { return !g_replay.exhausted && !g_replay.differed; }

// The next record must have this tag, call and argument sum; for natives the
// call is the row and `tag` is kTagNativeAny. False (and the replay stopped)
// otherwise.
inline constexpr uint8_t kTagNativeAny = 255;
bool expect(uint8_t tag, uint8_t call, uint32_t sum);
// The next bytes of the current record. False (zeroes in out) past the end.
bool take(void* out, size_t n);
template <typename T>
T take_value() {
    T v{};
    take(&v, sizeof v);
    return v;
}
// The tag of the next record without taking it; 0 at the end.
uint8_t peek_tag();
// Takes an item record; its length in *len and its bytes (valid until the
// replay ends). Null when the next record is no item.
const uint8_t* take_item(uint32_t* len);

// At the top of the script loop: the snapshot record there, taken (its
// state's bytes and length), or null when the next record is none.
const uint8_t* take_snapshot(uint32_t* len);
// Counts the snapshot record taken, once it was compared (a difference
// names the snapshot's own call).
void snapshot_replayed();
// The module's state differs from the snapshot's: the replay stops there.
void state_differs(const std::string& recorded, const std::string& now);
// Stops the replay at a record that refers to something the stream does not
// hold before it.
void stop_damaged(std::string recorded, std::string now);

// What a record names, for messages: "GET_PLAYER_PED", "host drawRect".
std::string describe(uint8_t tag, uint8_t call, uint32_t sum);

// The stand-in for the controller library's state function that a replay
// hands out (a loaded state whose library was found calls it).
void* replayed_pad_function();

// The test-only fault switch: replays make the module's call number `call`
// look as if it had other arguments, so that the first difference is known.
void set_fault_at(uint64_t call);

}  // namespace wk::rec
