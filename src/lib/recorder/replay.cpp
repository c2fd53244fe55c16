/*
 * Feeds recorded answers back in order and stops at the first call that does not match. A caller
 * passes expect what the module asks now; when that returns true, the read position stands at the
 * recorded answer, and take or take_item reads it. g_replay holds the position, counters and
 * flags, and differ stores a replay's first mismatch there. Running out of stream ends the replay
 * without a difference. start_replay comes first, and the stream must outlive the replay because
 * item and snapshot pointers lead into it.
 */
#include "src/lib/recorder/replay.h"

#include <cstdio>

#include "src/lib/recorder/sum_roles.h"
#include "src/mods/natives/native_table.h"

namespace wk::rec {

ReplayState g_replay;

namespace {

// A call number no replay reaches, so nothing is altered until set_fault_at is called.
uint64_t g_fault_at = ~0ull;

constexpr const char* kHostNames[] = {"scriptWait",    "blockGameInput", "getPadState", "drawRect",    "drawText",
                                      "createTexture", "drawImage",      "logLine",     "getGameBase", "spawnPed"};
constexpr const char* kOsNames[] = {
    "read_own_memory",    "query_page",        "async_key_state",     "foreground_process_id", "current_process_id",
    "enum_windows",       "window_process_id", "window_visible",      "window_class_name",     "window_client_rect",
    "play_sound_memory",  "monotonic_now",     "read_file",           "read_file_pieces",      "write_file",
    "write_file_flushed", "replace_file",      "remove_file",         "last_write_time",       "is_file",
    "create_folders",     "pad_get_state",     "load_system_library", "module_export",         "wall_clock",
    "file_stamp",         "keys_down"};

// These two compare counts only; the names must be kept in the enums' order by hand.
static_assert(std::size(kHostNames) == size_t(HostCall::spawnPed) + 1, "a name for each host call");
static_assert(std::size(kOsNames) == size_t(OsCall::keys_down) + 1, "a name for each system call");

std::string hex32(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", v);
    return buf;
}

void differ(std::string recorded, std::string now) {
    if (!replay_going()) return;
    g_replay.differed = true;
    g_replay.difference = Difference{g_replay.frames, g_replay.calls, std::move(recorded), std::move(now)};
    // The doors stay in replay mode and answer zero from here on: the game
    // behind them may not be the recorded one (a replay from a snapshot has
    // no game image at all), so nothing reaches it.
    if (g_replay.on_difference) g_replay.on_difference();
}

}  // namespace

void start_replay(const uint8_t* data, size_t n, uint64_t frames, uint64_t calls) {
    g_replay.at = data;
    g_replay.end = data + n;
    g_replay.frames = frames;
    g_replay.calls = calls;
    g_recorder.ring.snapshot_frame = 0;
    // on_difference and the fault's call number are not reset and carry over into the next replay.
    g_replay.exhausted = g_replay.differed = g_replay.damaged = false;
    g_replay.last_sum = kNoSum;
    ++g_replay.started;
    // The natives' fast path tests the ring's bound only: with no room
    // there, a replayed native takes the slow path, which replays it.
    g_recorder.ring.limit = g_recorder.ring.at;
    g_recorder.mode = Mode::replaying;
}

void set_fault_at(uint64_t call) { g_fault_at = call; }

void stop_damaged(std::string recorded, std::string now) {
    if (!replay_going()) return;
    // Set before differ, so its callback can see it. replay_going does not test this flag, so the
    // difference is still stored.
    g_replay.damaged = true;
    differ(std::move(recorded), std::move(now));
}

std::string describe(uint8_t tag, uint8_t call, uint32_t sum) {
    std::string args = " (arguments " + hex32(sum) + ")";
    // kTagNativeAny and kTagSnapshot are both 255, so a snapshot's tag would be named as a native
    // here; expect deals with it before calling. A recorded tag loses its top bit: 0x85 is row 5
    // with its sum left out.
    if (tag == kTagNativeAny || uint8_t(tag & ~kTagSameSum) < kNativeRows) {
        uint8_t row = tag == kTagNativeAny ? call : uint8_t(tag & ~kTagSameSum);
        return std::string("native ") + kNativeTable[row].name + args;
    }
    switch (tag) {
        case kTagFrame:
            return "host scriptWait (the frame ends)";
        case kTagHost:
            return std::string("host ") + (call < std::size(kHostNames) ? kHostNames[call] : "?") + args;
        case kTagPlatform:
            return std::string("system ") + (call < std::size(kOsNames) ? kOsNames[call] : "?") + args;
        case kTagKey:
            return "a key event";
        case kTagItem:
            return "a piece of an answer";
        case kTagEnd:
            return "the end of an answer";
    }
    return "tag " + std::to_string(tag);
}

// On a match the read position is left just behind the record's tag, call and sum; on a mismatch
// it goes back to the tag, and the counters stay as they were.
bool expect(uint8_t tag, uint8_t call, uint32_t sum) {
    if (!replay_going()) return false;
    // The flipped bits reach into the low 24, so the sum still differs after the mask below.
    if (g_replay.calls == g_fault_at) sum ^= 0x5A5A5A5Au;
    // A record holds three bytes of a native's sum, so the fourth must go before comparing:
    // 0x12345678 becomes 0x345678.
    if (tag == kTagNativeAny) sum &= kNativeSumMask;
    ReplayState& r = g_replay;
    if (r.at == r.end) {
        // Ending between two records is a normal finish, not a difference.
        r.exhausted = true;
        return false;
    }
    const uint8_t* start = r.at;
    uint8_t got = *r.at++;
    if (got == kTagSnapshot) {
        // The recorded module was at its loop's top here; this one is not.
        r.at = start;
        differ("the script loop's top (a snapshot)", describe(tag, call, sum));
        return false;
    }
    uint8_t got_call = 0;
    uint32_t got_sum = 0;
    // The short form counts only for rows whose role is follows. On another row the tag keeps its
    // top bit, is no longer below kNativeRows, and fails as another kind.
    const bool same_sum = (got & ~kTagSameSum) < kNativeRows && (got & kTagSameSum) != 0 &&
                          kSumRoles.of[got & ~kTagSameSum] == SumRole::follows;
    if (same_sum) got = uint8_t(got & ~kTagSameSum);
    const bool native = got < kNativeRows;
    bool same_kind;
    if (tag == kTagNativeAny) {
        same_kind = native && got == call;
    } else {
        same_kind = got == tag;
    }
    // Other tags, such as a frame's end, carry neither call nor sum. Both stay 0 here, so the
    // caller must pass 0 for them.
    if (got == kTagHost || got == kTagPlatform) {
        take(&got_call, 1);
        take(&got_sum, 4);
    } else if (native && same_sum) {
        if (r.last_sum == kNoSum) {
            // Only a damaged stream refers back past its first native.
            r.at = start;
            stop_damaged("a native whose sum is the one before it, with none before it", describe(tag, call, sum));
            return false;
        }
        got_sum = uint32_t(r.last_sum);
        got_call = got;
    } else if (native) {
        take(&got_sum, kNativeSumBytes);
        got_call = got;
    }
    // take has already reported a cut record, and its zeroed fields must not be compared.
    if (r.damaged) return false;
    // Rows with role none leave the remembered sum alone, so a later native can still refer to the
    // one before them.
    if (native && kSumRoles.of[got] != SumRole::none) r.last_sum = got_sum;
    if (!same_kind || got_call != call || got_sum != sum) {
        r.at = start;
        differ(describe(got, got_call, got_sum), describe(tag, call, sum));
        return false;
    }
    ++r.calls;
    if (tag == kTagFrame) ++r.frames;
    return true;
}

// Does not ask replay_going, so an answer may be taken only after expect returned true. It gives
// all n bytes or none: with 3 left and 4 asked for, out is zeroed.
bool take(void* out, size_t n) {
    ReplayState& r = g_replay;
    if (size_t(r.end - r.at) < n) {
        std::memset(out, 0, n);
        if (!r.damaged) {
            r.damaged = true;
            differ("a record cut short", "the rest of it");
        }
        // From the end, later reads fail too instead of picking up the tail of a broken record.
        r.at = r.end;
        return false;
    }
    std::memcpy(out, r.at, n);
    r.at += n;
    return true;
}

namespace {

// A record of the tag with its length before its bytes: the bytes, or
// nothing when the next record is another or the rest is cut short.
const uint8_t* take_sized(uint8_t tag, uint32_t* len) {
    *len = 0;
    // At the end peek_tag gives 0, which is neither the item tag nor the snapshot tag, so that
    // case leaves here too.
    if (!replay_going() || peek_tag() != tag) return nullptr;
    ReplayState& r = g_replay;
    ++r.at;
    const uint32_t n = take_value<uint32_t>();
    if (r.damaged) return nullptr;
    if (size_t(r.end - r.at) < n) {
        r.damaged = true;
        differ("a record cut short", "the rest of it");
        r.at = r.end;
        return nullptr;
    }
    const uint8_t* bytes = r.at;
    r.at += n;
    *len = n;
    return bytes;
}

}  // namespace

const uint8_t* take_snapshot(uint32_t* len) {
    const uint8_t* bytes = take_sized(kTagSnapshot, len);
    if (bytes != nullptr) g_replay.last_sum = kNoSum;  // as the recorder forgot it here
    return bytes;
}

void snapshot_replayed() { ++g_replay.calls; }

void state_differs(const std::string& recorded, const std::string& now) { differ(recorded, now); }

// 0 is also the tag of native row 0, so a 0 alone does not prove that the stream has ended.
uint8_t peek_tag() { return g_replay.at < g_replay.end ? *g_replay.at : 0; }

const uint8_t* take_item(uint32_t* len) { return take_sized(kTagItem, len); }

}  // namespace wk::rec
