// The recorder at the host's door: the table the module calls the host
// through notes every call and answer, the script main it registers starts
// the recording, and the keyboard handler it registers notes each key event
// for the frame that sees it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/lib/host_api.h"

namespace wk::rec {

// The table the module uses in place of the host's own (bound once).
const HostApi* host_door(const HostApi* real);

// The next script main the host runs replays this stream instead of
// recording (the replay tool; the stream must outlive the run). A stream
// that begins after a snapshot counts its frames and calls on from it.
void arm_replay(const uint8_t* data, size_t n, uint64_t frames = 0, uint64_t calls = 0);

// Whether the next script main records (the benchmarks measure the module
// without the recorder too). On by default.
void set_recording_wanted(bool wanted);

// Key events the handler had that no frame has noted yet. Past this many in
// one frame they still reach the key table but are not noted (a replay then
// differs there).
inline constexpr size_t kKeyQueue = 64;

}  // namespace wk::rec
