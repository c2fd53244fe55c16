// Any bytes as a report file: the reader gives a report or an error, never
// both and never neither, and a report's stream is no longer than a
// recorder holds. A report's snapshot of the module's state is checked as
// the replay tool loads it (and so are the bytes themselves): an error or a
// whole state, never a crash. Then the same bytes, and a report's stream, are replayed
// as a recorded stream through the doors' replay steps, driven by the bytes
// themselves: no step may read past the stream's end, and once a replay has
// stopped it stays stopped.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "src/lib/module_state.h"
#include "src/lib/recorder/native_door.h"
#include "src/lib/recorder/platform_door.h"
#include "src/lib/recorder/replay.h"
#include "src/lib/recorder/report_format.h"

using namespace wk;
using wk::fuzz::require;

namespace {

// Walks a stream with door steps chosen from the bytes: natives (with their
// out areas), platform calls with answers and items, frames, key events.
void walk(const uint8_t* data, size_t size) {
    // A copy whose end the sanitizer guards.
    std::vector<uint8_t> stream(data, data + size);
    rec::start_replay(stream.data(), stream.size());
    uint64_t block = 0;
    uint64_t slots[8] = {0, 0, 0, uint64_t(reinterpret_cast<uintptr_t>(&block)), 0, 0, 0, 0};
    uint8_t result[16];
    for (size_t step = 0; step < 4096 && rec::replay_going(); ++step) {
        const uint8_t tag = rec::peek_tag();
        if (uint8_t(tag & ~rec::kTagSameSum) < rec::kNativeRows) {
            // The out-area rows get real pointers where their areas are.
            uint8_t area[8][32] = {};
            for (int i = 0; i < 8; ++i) slots[i] = uint64_t(reinterpret_cast<uintptr_t>(area[i]));
            rec::replay_native(uint8_t(tag & ~rec::kTagSameSum), slots, 6, arg_sum(slots, 6), result);
        } else if (tag == rec::kTagPlatform && rec::g_replay.end - rec::g_replay.at >= 2) {
            uint32_t n = 0;
            uint8_t answer[16];
            if (rec::os_door::replay(rec::OsCall(rec::g_replay.at[1]), 0, answer, sizeof answer))
                while (rec::os_door::replay_item(&n) != nullptr) {
                }
            rec::os_door::replay_end();
        } else {
            rec::expect(tag, 0, 0);
        }
        const bool going = rec::replay_going();
        require(rec::g_replay.at <= rec::g_replay.end, "replay: the cursor stays inside the stream");
        if (!going) require(!rec::replay_going(), "replay: a stopped replay stays stopped");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rec::ReadReport read = rec::read_report(fuzz::as_text(data, size));
    require(read.report.has_value() != !read.error.empty(), "report: a report or an error, one of them");
    if (read.report) {
        require(read.report->stream.size() <= rec::kChunks * rec::kChunkBytes, "report: no more than a ring holds");
        require(read.report->head.chunks <= rec::kChunks, "report: no more chunks than a ring holds");
        const rec::Report& r = *read.report;
        if (r.snapshot_at != rec::kNoSnapshot) {
            require(r.after_snapshot() <= r.stream.size(), "report: the snapshot lies inside the stream");
            // A copy whose end the sanitizer guards.
            std::vector<uint8_t> state(r.snapshot(), r.snapshot() + r.snapshot_bytes());
            check_module_state(state.data(), state.size());
        }
        walk(read.report->stream.data(), read.report->stream.size());
    }
    walk(data, size);
    // The bytes as a module's state on their own too: a report's chunk check
    // keeps most changed states from reaching the loader through a report.
    check_module_state(data, size);
    return 0;
}
