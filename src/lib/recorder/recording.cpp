/*
 * Writes the record stream into a fixed ring of chunks and hands chunks back for reading. Most
 * records go in through the header's inline paths; the slow functions here run when a write
 * reaches the ring's limit, and they close a full chunk, open the next and note where its first
 * record starts. All of it shares g_recorder without a lock. start_recording must have succeeded
 * before anything is put.
 */
#include "src/lib/recorder/recording.h"

#include <new>

namespace wk::rec {

Recorder g_recorder;

namespace {

struct Folder {
    char text[520];
    size_t len = 0;
};
Folder g_folder;

// Takes slot seq % 240 over from whichever chunk held it. Chunk 240 reuses slot 0, so oldest
// becomes 240 - 240 + 1 = 1.
void open_chunk(Ring& r, uint64_t seq) {
    r.seq = seq;
    ChunkInfo& c = r.info[seq % kChunks];
    c = ChunkInfo{seq, uint32_t(kChunkBytes), 0, r.frames, r.records, uint32_t(kChunkBytes), 0, 0};
    r.at = r.memory + (seq % kChunks) * kChunkBytes;
    r.end = r.at + kChunkBytes;
    r.limit = r.at;
    r.fresh = true;
    if (seq >= kChunks) r.oldest = seq - kChunks + 1;
    if (seq >= r.snapshot_seq) r.snapshot_frame = 0;
}

// May run many times on a chunk still being written, since used is worked out anew from the write
// position.
void close_chunk(Ring& r) {
    ChunkInfo& c = r.info[r.seq % kChunks];
    c.used = uint32_t(r.at - (r.memory + (r.seq % kChunks) * kChunkBytes));
}

}  // namespace

bool start_recording() {
    Ring& r = g_recorder.ring;
    if (r.memory == nullptr) {
        // Made once and kept: no frame allocates for the recorder after this.
        r.memory = new (std::nothrow) uint8_t[kChunks * kChunkBytes];
        if (r.memory == nullptr) return false;
        r.staging = new (std::nothrow) uint8_t[kSnapshotBytes];
        if (r.staging == nullptr) {
            // Both buffers exist or neither does, because later calls test memory alone.
            delete[] r.memory;
            r.memory = nullptr;
            return false;
        }
    }
    r.frames = 0;
    r.records = 0;
    r.oldest = 0;
    // Must be 0 before open_chunk runs, so that chunk 0 makes the first snapshot due at once.
    r.snapshot_seq = 0;
    r.last_sum = kNoSum;
    // No chunk is numbered ~0, so chunk_bytes refuses slots left from an earlier recording.
    for (ChunkInfo& c : r.info) c = ChunkInfo{~0ull, uint32_t(kChunkBytes), 0, 0, 0, uint32_t(kChunkBytes), 0, 0};
    open_chunk(r, 0);
    g_recorder.mode = Mode::recording;
    return true;
}

void stop_recording() {
    if (g_recorder.mode != Mode::recording) return;
    close_chunk(g_recorder.ring);
    g_recorder.ring.snapshot_frame = UINT64_MAX;
    g_recorder.mode = Mode::off;
}

void begin_slow() {
    Ring& r = g_recorder.ring;
    if (r.at == r.end) {
        close_chunk(r);
        open_chunk(r, r.seq + 1);
    }
    ChunkInfo& c = r.info[r.seq % kChunks];
    if (r.fresh) {
        c.first = uint32_t(r.at - (r.memory + (r.seq % kChunks) * kChunkBytes));
        c.frame = r.frames;
        c.call = r.records - 1;  // this record is counted already
        r.fresh = false;
        r.last_sum = kNoSum;  // nothing before this record may be referred to
        ++r.epoch;
        r.limit = r.end;
    }
}

void put_slow(const void* data, size_t n) {
    Ring& r = g_recorder.ring;
    auto* bytes = static_cast<const uint8_t*>(data);
    // A record may span chunks: with 3 bytes of room and 10 to write, 3 end this chunk and 7 begin
    // the next, where limit then stands at offset 7 and sends the next begin_record to begin_slow.
    while (n > 0) {
        if (r.at == r.end) {
            close_chunk(r);
            open_chunk(r, r.seq + 1);
        }
        size_t room = size_t(r.end - r.at);
        size_t take = n < room ? n : room;
        std::memcpy(r.at, bytes, take);
        r.at += take;
        if (r.fresh) r.limit = r.at;  // a record from the chunk before goes on
        bytes += take;
        n -= take;
    }
}

void put_call_slow(uint8_t tag, uint8_t call, uint32_t sum, const void* answer, size_t n) {
    uint8_t head[6] = {tag, call};
    std::memcpy(head + 2, &sum, 4);
    // reserve counted nothing when it refused, so the record is counted here, ahead of its head,
    // because this may open a new chunk.
    begin_record();
    put(head, sizeof head);
    if (n != 0) put(answer, n);
}

void snapshot_skipped() {
    Ring& r = g_recorder.ring;
    // From chunk 5 and frame 100, the next is due at chunk 21 or frame 1900.
    r.snapshot_seq = r.seq + kSnapshotChunks;
    r.snapshot_frame = r.frames + kSnapshotFrames;
}

void put_snapshot(size_t n) {
    Ring& r = g_recorder.ring;
    begin_record();
    // The record's start: where begin_record left the current chunk.
    ChunkInfo& c = r.info[r.seq % kChunks];
    if (c.snap == kChunkBytes) {
        c.snap = uint32_t(r.at - (r.memory + (r.seq % kChunks) * kChunkBytes));
        c.snap_frame = r.frames;
        c.snap_call = r.records - 1;
    }
    const uint8_t tag = kTagSnapshot;
    const uint32_t length = uint32_t(n);
    put(&tag, 1);
    put(&length, 4);
    put(r.staging, n);
    // A replay may start right after it.
    forget_references();
    // Has to follow the puts: a long snapshot opens chunks, and open_chunk may set snapshot_frame
    // back to 0.
    snapshot_skipped();
}

uint32_t sum_bytes(const void* data, size_t n, uint32_t seed) {
    // FNV-1a: argument texts are short.
    uint32_t h = 2166136261u ^ seed;
    auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
    return h;
}

void set_module_folder(const char* folder, size_t len) {
    // A folder that does not fit is dropped whole, and sum_path then sums full paths.
    if (len >= sizeof g_folder.text) len = 0;
    std::memcpy(g_folder.text, folder, len);
    g_folder.len = len;
}

uint32_t sum_path(const char* path, size_t len) {
    size_t skip = 0;
    if (g_folder.len > 0 && len >= g_folder.len && std::memcmp(path, g_folder.text, g_folder.len) == 0)
        skip = g_folder.len;
    return sum_bytes(path + skip, len - skip);
}

Held held() {
    Ring& r = g_recorder.ring;
    if (r.memory != nullptr) close_chunk(r);
    Held h;
    h.first_seq = r.oldest;
    h.last_seq = r.seq;
    h.frames = r.frames;
    h.records = r.records;
    h.from_start = r.oldest == 0;
    return h;
}

const uint8_t* chunk_bytes(uint64_t seq, ChunkInfo* info) {
    Ring& r = g_recorder.ring;
    if (r.memory == nullptr) return nullptr;
    const ChunkInfo& c = r.info[seq % kChunks];
    if (c.seq != seq) return nullptr;
    // c refers to the ring's own entry, so the copy below carries the byte count refreshed here.
    if (seq == r.seq) close_chunk(r);
    *info = c;
    return r.memory + (seq % kChunks) * kChunkBytes;
}

}  // namespace wk::rec
