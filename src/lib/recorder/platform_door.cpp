#include "src/lib/recorder/platform_door.h"

#include <bit>

#include "src/keys/xinput.h"
#include "src/lib/recorder/replay.h"

namespace wk::rec::os_door {

void note(OsCall call, uint32_t sum, const void* answer, size_t n) {
    put_call(kTagPlatform, uint8_t(call), sum, answer, n);
}

void note_two(OsCall call, uint32_t sum, const void* a, size_t na, const void* b, size_t nb) {
    if (uint8_t* p = reserve(6 + na + nb)) {
        p[0] = kTagPlatform;
        p[1] = uint8_t(call);
        std::memcpy(p + 2, &sum, 4);
        copy_small(p + 6, a, na);
        copy_small(p + 6 + na, b, nb);
        return;
    }
    put_call_slow(kTagPlatform, uint8_t(call), sum, a, na);
    put(b, nb);
}

template <size_t N>
void note_fixed(OsCall call, uint32_t sum, const void* answer) {
    if (uint8_t* p = reserve(6 + N)) {
        p[0] = kTagPlatform;
        p[1] = uint8_t(call);
        std::memcpy(p + 2, &sum, 4);
        std::memcpy(p + 6, answer, N);
        return;
    }
    put_call_slow(kTagPlatform, uint8_t(call), sum, answer, N);
}
template void note_fixed<1>(OsCall, uint32_t, const void*);
template void note_fixed<2>(OsCall, uint32_t, const void*);
template void note_fixed<4>(OsCall, uint32_t, const void*);
template void note_fixed<8>(OsCall, uint32_t, const void*);

bool replay(OsCall call, uint32_t sum, void* answer, size_t n) {
    if (n != 0) std::memset(answer, 0, n);
    if (!expect(kTagPlatform, uint8_t(call), sum)) return false;
    return n == 0 || take(answer, n);
}

void note_item(const void* bytes, size_t n) {
    put_tag(kTagItem);
    put_value(uint32_t(n));
    put(bytes, n);
}

void note_end(uint64_t value) {
    put_tag(kTagEnd);
    put_value(value);
}

namespace {

// The last reads noted, or replayed: a list's header and its entries, as a
// rule. Each one's place and length (by their sum), its value and bytes,
// and the chunk's first record it came after.
struct KeptRead {
    bool held = false;
    uint64_t epoch = 0;  // noted: the chunk's first record; replayed: the replay
    uint32_t sum = 0;
    uint64_t value = 0;
    size_t len = 0;
    uint8_t bytes[kReadKept];
};
// Where a read is kept goes by its length alone (a word, or a list), so
// that a replay, which starts at some chunk's first record, keeps it where
// the recording did.
struct KeptReads {
    KeptRead read[2];
    KeptRead& at(uint32_t sum, size_t len, bool* found) {
        KeptRead& k = read[len > 8 ? 1 : 0];
        *found = k.held && k.sum == sum;
        return k;
    }
    static void keep(KeptRead& k, uint64_t epoch, uint32_t sum, uint64_t value, const void* bytes, size_t len) {
        k.held = len <= kReadKept;
        if (!k.held) return;
        k.epoch = epoch;
        k.sum = sum;
        k.value = value;
        k.len = len;
        std::memcpy(k.bytes, bytes, len);
    }
};
KeptReads g_noted_reads, g_replayed_reads;

// A word (the read of every frame) compared in place, a list by memcmp.
bool same_bytes(const uint8_t* kept, const void* bytes, size_t len) {
    if (len == 8) {
        uint64_t a, b;
        std::memcpy(&a, kept, 8);
        std::memcpy(&b, bytes, 8);
        return a == b;
    }
    return std::memcmp(kept, bytes, len) == 0;
}

}  // namespace

// The answer: u64 the value, u8 whether the bytes are the kept ones, then
// the bytes unless they are.
void note_read(uint32_t sum, size_t value, const void* bytes, size_t len) {
    const Ring& r = g_recorder.ring;
    bool found = false;
    KeptRead& k = g_noted_reads.at(sum, len, &found);
    // A record that opens a chunk refers to nothing before it.
    const bool opens_chunk = r.fresh || r.at == r.end;
    const bool same = found && !opens_chunk && k.epoch == r.epoch && k.len == len && k.value == value &&
                      same_bytes(k.bytes, bytes, len);
    const struct {
        uint64_t value;
        uint8_t same;
    } head{value, same};
    note_two(OsCall::read_own_memory, sum, &head, 9, bytes, same ? 0 : len);
    // Kept with this record's chunk: the bump of its first record is done.
    if (!same) g_noted_reads.keep(k, r.epoch, sum, value, bytes, len);
}

size_t replay_read(uint32_t sum, void* out, size_t len) {
    if (len != 0) std::memset(out, 0, len);
    uint8_t head[9] = {};
    if (!replay(OsCall::read_own_memory, sum, head, sizeof head)) return 0;
    uint64_t value;
    std::memcpy(&value, head, 8);
    bool found = false;
    KeptRead& k = g_replayed_reads.at(sum, len, &found);
    if (head[8] == 0) {
        if (!take(out, len)) return 0;
        g_replayed_reads.keep(k, g_replay.started, sum, value, out, len);
        return size_t(value);
    }
    if (!found || k.epoch != g_replay.started || k.len != len) {
        stop_damaged("a read of the bytes read before, with none such before it", "a read of memory");
        return 0;
    }
    std::memcpy(out, k.bytes, len);
    return size_t(value);
}

uint32_t sum_codes(const uint8_t* codes, size_t n) {
    // Whole words, as native arguments are summed, the last one overlapping
    // the one before it: every code is in the sum, with no tail taken a byte
    // at a time (a frame asks for a dozen: two steps).
    const auto step = [](uint64_t sum, uint64_t word) { return std::rotl(sum, 7) ^ word; };
    uint64_t sum = n;
    if (n >= 8) {
        uint64_t word;
        for (size_t i = 0; i + 8 < n; i += 8) {
            std::memcpy(&word, codes + i, 8);
            sum = step(sum, word);
        }
        std::memcpy(&word, codes + n - 8, 8);
        sum = step(sum, word);
    } else if (n >= 4) {
        uint32_t first, last;
        std::memcpy(&first, codes, 4);
        std::memcpy(&last, codes + n - 4, 4);
        sum = step(step(sum, first), last);
    } else {
        for (size_t i = 0; i < n; ++i) sum = step(sum, codes[i]);
    }
    return uint32_t(sum ^ (sum >> 32));
}

const uint8_t* replay_item(uint32_t* len) { return take_item(len); }

void replay_bytes(void* out, size_t n) { take(out, n); }

uint64_t replay_end() {
    if (!replay_going() || peek_tag() != kTagEnd) return 0;
    ++g_replay.at;
    return take_value<uint64_t>();
}

}  // namespace wk::rec::os_door

namespace wk::rec {

namespace {

struct Visit {
    WindowVisit visit;
    void* context;
};

bool noted_visit(void* window, void* context) {
    auto* v = static_cast<Visit*>(context);
    const uint64_t handle = uint64_t(reinterpret_cast<uintptr_t>(window));
    os_door::note_item(&handle, sizeof handle);
    return v->visit(window, v->context);
}

xinput::GetState g_pad_real = nullptr;

// One record of the answer, with the state only when the slot answered
// (the module reads no state of an empty slot).
uint32_t WK_WINAPI pad_get_state(uint32_t slot, xinput::State* state) {
    if (recording()) {
        const uint32_t r = g_pad_real != nullptr ? g_pad_real(slot, state) : 1167;  // not connected
        os_door::note_two(OsCall::pad_get_state, slot, &r, sizeof r, state, r == xinput::kSuccess ? sizeof *state : 0);
        return r;
    }
    if (replaying()) {
        uint32_t r = 0;
        if (os_door::replay(OsCall::pad_get_state, slot, &r, sizeof r) && r == xinput::kSuccess)
            take(state, sizeof *state);
        return r;
    }
    return g_pad_real != nullptr ? g_pad_real(slot, state) : 1167;
}

}  // namespace

void enumerate_recorded(void (*real)(WindowVisit, void*), WindowVisit visit, void* context) {
    if (recording()) {
        os_door::note(OsCall::enum_windows, 0, nullptr, 0);
        Visit v{visit, context};
        real(&noted_visit, &v);
        os_door::note_end(0);
        return;
    }
    if (!os_door::replay(OsCall::enum_windows, 0, nullptr, 0)) return;
    for (;;) {
        uint32_t len = 0;
        const uint8_t* bytes = os_door::replay_item(&len);
        if (bytes == nullptr || len != 8) break;
        uint64_t handle;
        std::memcpy(&handle, bytes, 8);
        if (!visit(reinterpret_cast<void*>(static_cast<uintptr_t>(handle)), context)) break;
    }
    os_door::replay_end();
}

void* pad_function(void* real) {
    if (real != nullptr) g_pad_real = reinterpret_cast<xinput::GetState>(real);
    return reinterpret_cast<void*>(&pad_get_state);
}

void* replayed_pad_function() { return pad_function(nullptr); }

}  // namespace wk::rec
