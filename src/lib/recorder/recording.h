// The flight recorder's memory: every answer the module takes from outside,
// in the order it took them, kept in a fixed ring of chunks. The doors (the
// native call path, the host's table, the OS seam) note what they hand over
// here; nothing between the doors knows of it. In replay mode the same doors
// take their answers from a recorded stream instead and check that the
// module asks the same questions in the same order (replay.h).
//
// The stream is a run of records: one tag byte, then the record's fields.
// Tags below kNativeRows are natives, by their row (native_door.h); the same
// with kTagSameSum added, natives whose argument sum is the one of the native
// noted just before them (the next question about the same ped), which the
// record then leaves out.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "src/lib/compiler.h"

namespace wk::rec {

enum class Mode : uint8_t { off, recording, replaying };

inline constexpr uint8_t kNativeRows = 83;
inline constexpr uint8_t kTagSameSum = 0x80;
// How much of a native's argument sum its record holds.
inline constexpr size_t kNativeSumBytes = 3;
inline constexpr uint32_t kNativeSumMask = 0xFFFFFF;
inline constexpr uint8_t kTagFrame = 249;     // scriptWait: the end of a frame
inline constexpr uint8_t kTagHost = 250;      // u8 call, u32 args sum, the answer
inline constexpr uint8_t kTagPlatform = 251;  // u8 call, u32 args sum, the answer
inline constexpr uint8_t kTagKey = 252;       // u32 key, u8 up: a key event the handler had
inline constexpr uint8_t kTagItem = 253;      // u32 length, bytes: one piece of a longer answer
inline constexpr uint8_t kTagEnd = 254;       // u64: how a call with items ended
// u32 length, bytes: the module's own state at the top of the script loop,
// where a replay can begin (src/lib/module_state.h). No native's tag.
inline constexpr uint8_t kTagSnapshot = 255;
static_assert(kNativeRows <= kTagSameSum && kTagSameSum + kNativeRows <= kTagFrame, "native tags stay apart");

// What a record may refer back to (a native's sum, a memory read's bytes)
// lies in its own chunk, at or after the chunk's first record, so that a
// report whose ring dropped older chunks still reads from its first record.
inline constexpr uint64_t kNoSum = ~0ull;
// The host's entry points whose calls are noted, in HostApi order.
enum class HostCall : uint8_t {
    scriptWait,
    blockGameInput,
    getPadState,
    drawRect,
    drawText,
    createTexture,
    drawImage,
    logLine,
    getGameBase,
    spawnPed,
};

// The OS seam's calls whose answers are noted.
enum class OsCall : uint8_t {
    read_own_memory,
    query_page,
    async_key_state,
    foreground_process_id,
    current_process_id,
    enum_windows,
    window_process_id,
    window_visible,
    window_class_name,
    window_client_rect,
    play_sound_memory,
    monotonic_now,
    read_file,
    read_file_pieces,
    write_file,
    write_file_flushed,
    replace_file,
    remove_file,
    last_write_time,
    is_file,
    create_folders,
    pad_get_state,  // the controller library's XInputGetState
    load_system_library,
    module_export,
    wall_clock,  // the time a report's name is made of
    file_stamp,
    keys_down,  // a frame's key sample: which of its keys are down
};

// Memory: a ring of chunks, each starting where a record starts or inside
// one that began in the chunk before.
inline constexpr size_t kChunkBytes = 64 * 1024;
inline constexpr size_t kChunks = 240;  // 15 MB of the 16 MB the recorder may hold

// Snapshots: at the loop's first frame, then once the stream has moved on by
// this many chunks or frames (30 s at 60 frames a second), whichever comes
// first, so that the oldest chunks the ring holds have one near their start.
// Each is made in room of its own, made with the ring, then copied in.
inline constexpr uint64_t kSnapshotChunks = 16;
inline constexpr uint64_t kSnapshotFrames = 1800;
inline constexpr size_t kSnapshotBytes = 512 * 1024;

struct ChunkInfo {
    uint64_t seq = 0;    // which chunk of the stream this slot holds
    uint32_t first = 0;  // offset of the first record that starts here (kChunkBytes: none)
    uint32_t used = 0;   // bytes written so far
    uint64_t frame = 0;  // frames ended before `first`
    uint64_t call = 0;   // records before `first`
    // The first snapshot record that starts here (kChunkBytes: none), and
    // the frames and records before it.
    uint32_t snap = uint32_t(kChunkBytes);
    uint64_t snap_frame = 0;
    uint64_t snap_call = 0;
};

struct Ring {
    uint8_t* memory = nullptr;  // kChunks * kChunkBytes, made at start
    ChunkInfo info[kChunks];
    uint64_t seq = 0;        // the chunk being written
    uint8_t* at = nullptr;   // next byte of the current chunk
    uint8_t* end = nullptr;  // end of the current chunk
    // `end` once a record has started in the current chunk; until then `at`,
    // so that the fast paths, which look at this bound only, take the slow
    // one, which notes where the chunk's first record starts.
    uint8_t* limit = nullptr;
    uint64_t frames = 0;   // frames ended so far
    uint64_t records = 0;  // records started so far
    uint64_t oldest = 0;   // seq of the oldest chunk still held
    // The noted sum of the last native since the current chunk's first
    // record, kNoSum when there is none.
    uint64_t last_sum = kNoSum;
    uint64_t epoch = 0;  // counts the chunks' first records
    bool fresh = true;   // no record has started in the current chunk yet
    // Snapshots: the room one is made in (kSnapshotBytes, made with memory),
    // and the chunk or frame at which the next is due. The loop's top looks
    // at snapshot_frame only: a chunk that opens past snapshot_seq sets it
    // to 0, and off it is never reached (replaying, it is 0: the loop's top
    // looks for recorded snapshots in every frame).
    uint8_t* staging = nullptr;
    uint64_t snapshot_seq = 0;
    uint64_t snapshot_frame = UINT64_MAX;
};

// The process's one recorder state; the script thread's only.
struct Recorder {
    Mode mode = Mode::off;
    Ring ring;
};
extern Recorder g_recorder;

// What runs while one of these is alive is neither noted nor replayed: the
// host and the game behind a door, the recorder's own file work.
struct Unnoted {
    Mode saved = g_recorder.mode;
    Unnoted() { g_recorder.mode = Mode::off; }
    ~Unnoted() { g_recorder.mode = saved; }
    Unnoted(const Unnoted&) = delete;
    Unnoted& operator=(const Unnoted&) = delete;
};

inline bool recording() { return g_recorder.mode == Mode::recording; }
inline bool replaying() { return g_recorder.mode == Mode::replaying; }
inline bool active() { return g_recorder.mode != Mode::off; }

// Makes the ring (once) and starts recording from an empty stream. False
// when the memory cannot be had; the module then runs unrecorded.
bool start_recording();
// Stops recording; what was recorded stays for a report.
void stop_recording();

// What is noted after this refers to nothing noted before it (a ped's sum,
// a read's bytes), as after a chunk's first record: for a record that a
// replay may start at.
inline void forget_references() {
    Ring& r = g_recorder.ring;
    r.last_sum = kNoSum;
    ++r.epoch;
}

// Whether the loop's top has snapshot work: one due, or a replay's. The
// idle frame's one question, two loads and a comparison.
inline bool snapshot_point_due() { return g_recorder.ring.frames >= g_recorder.ring.snapshot_frame; }
// Whether the loop's top should take a snapshot now (recording only).
inline bool snapshot_due() {
    const Ring& r = g_recorder.ring;
    return recording() && (r.seq >= r.snapshot_seq || r.frames >= r.snapshot_frame);
}
// The room a snapshot is made in, kSnapshotBytes long.
inline uint8_t* snapshot_room() { return g_recorder.ring.staging; }
// Appends a snapshot record of n bytes made in snapshot_room(), notes where
// it starts and when the next is due; what follows it refers to nothing
// before it (a replay may start there).
void put_snapshot(size_t n);
// Puts the next snapshot off as if one had been taken now (one that did not
// fit its room).
void snapshot_skipped();

// Where a record starts (counted for call numbers and chunk starts).
void begin_slow();
inline void begin_record() {
    Ring& r = g_recorder.ring;
    ++r.records;
    if (r.at == r.limit) begin_slow();
}

// Appends bytes to the stream; the slow path moves to the next chunk.
void put_slow(const void* data, size_t n);
inline void put(const void* data, size_t n) {
    Ring& r = g_recorder.ring;
    if (size_t(r.limit - r.at) >= n) {
        std::memcpy(r.at, data, n);
        r.at += n;
    } else {
        put_slow(data, n);
    }
}
template <typename T>
inline void put_value(const T& v) {
    put(&v, sizeof v);
}
inline void put_tag(uint8_t tag) {
    begin_record();
    put_value(tag);
}

// The usual record: its n bytes in one piece of the current chunk, which
// has seen a record start already. Null (nothing counted) when the record
// must take the slow path of put_tag and put.
inline uint8_t* reserve(size_t n) {
    Ring& r = g_recorder.ring;
    if (size_t(r.limit - r.at) < n) return nullptr;
    uint8_t* p = r.at;
    // Inside the ring: the callers' tests of the pointer are of the bound only.
    WK_ASSUME(p != nullptr);
    r.at += n;
    ++r.records;
    return p;
}

// Copies a short answer with fixed-size moves for the usual sizes.
inline void copy_small(uint8_t* to, const void* from, size_t n) {
    switch (n) {
        case 0:
            return;
        case 1:
            std::memcpy(to, from, 1);
            return;
        case 2:
            std::memcpy(to, from, 2);
            return;
        case 4:
            std::memcpy(to, from, 4);
            return;
        case 8:
            std::memcpy(to, from, 8);
            return;
        case 12:
            std::memcpy(to, from, 12);
            return;
        case 16:
            std::memcpy(to, from, 16);
            return;
        default:
            std::memcpy(to, from, n);
            return;
    }
}

// A record of tag, call, argument sum and a short answer.
void put_call_slow(uint8_t tag, uint8_t call, uint32_t sum, const void* answer, size_t n);
inline void put_call(uint8_t tag, uint8_t call, uint32_t sum, const void* answer, size_t n) {
    if (uint8_t* p = reserve(6 + n)) {
        p[0] = tag;
        p[1] = call;
        std::memcpy(p + 2, &sum, 4);
        copy_small(p + 6, answer, n);
        return;
    }
    put_call_slow(tag, call, sum, answer, n);
}

// A sum of argument words (a native's slots, a drawing call's values): each
// word turned by its place, so that a fixed argument adds nothing at run
// time, and the whole multiplied so that every bit reaches the high half,
// where the noted 32 bits are taken from.
constexpr uint64_t arg_sum_term(uint64_t v, size_t slot) { return std::rotl(v, int(slot * 7 % 64)); }
constexpr uint32_t arg_sum_noted(uint64_t sum) { return uint32_t((sum * 0x9E3779B97F4A7C15ull) >> 32); }

// A running sum of argument words, to tell one call's arguments from another.
inline uint32_t mix(uint64_t h, uint64_t v) {
    h = (h ^ v) * 0x9E3779B97F4A7C15ull;
    return uint32_t(h >> 32) ^ uint32_t(h);
}
uint32_t sum_bytes(const void* data, size_t n, uint32_t seed = 0);

// The module folder: paths under it are summed relative to it, so that a
// replay in another folder asks the same questions.
void set_module_folder(const char* folder, size_t len);
uint32_t sum_path(const char* path, size_t len);

// What the recorder holds now, for a report: the oldest chunk and the
// current one.
struct Held {
    uint64_t first_seq = 0;
    uint64_t last_seq = 0;
    uint64_t frames = 0;
    uint64_t records = 0;
    bool from_start = false;  // the oldest chunk is the stream's first
};
Held held();
// Bytes recorded since the recording started (also those the ring dropped).
inline uint64_t stream_bytes() {
    const Ring& r = g_recorder.ring;
    if (r.memory == nullptr) return 0;
    return r.seq * kChunkBytes + uint64_t(r.at - (r.memory + (r.seq % kChunks) * kChunkBytes));
}
// One chunk of the ring as the report writer reads it, or null when its slot
// now holds another chunk.
const uint8_t* chunk_bytes(uint64_t seq, ChunkInfo* info);

}  // namespace wk::rec
