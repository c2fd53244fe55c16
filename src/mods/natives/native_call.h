// How a native is called: the block the game's handler receives, the set of
// verified (hash, offset) pairs, and the one shared call step. Typed calls are
// in natives.h.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "src/lib/compiler.h"
#include "src/lib/entity.h"
#include "src/lib/recorder/recording.h"
#include "src/lib/recorder/sum_roles.h"
#include "src/mods/natives/native_table.h"
#include "src/mods/natives/pair_scan.h"

#if WK_HAVE_SSE2
#include <emmintrin.h>
#endif

namespace wk {

class StateWriter;
class StateReader;

// What a handler receives the address of. The game reads arg_count as a
// signed 32-bit value at offset 16.
struct NativeCall {
    uint64_t* args;
    uint8_t* result;
    uint32_t arg_count;
    uint32_t zero0;
    uint64_t zero1;
};
static_assert(sizeof(NativeCall) == 32);
static_assert(offsetof(NativeCall, args) == 0);
static_assert(offsetof(NativeCall, result) == 8);
static_assert(offsetof(NativeCall, arg_count) == 16);
static_assert(offsetof(NativeCall, zero0) == 20);
static_assert(offsetof(NativeCall, zero1) == 24);

inline constexpr size_t kArgSlots = 32;
inline constexpr size_t kResultBytes = 16;  // what the result kinds read
inline constexpr size_t kResultRoom = 128;  // what a handler may write

// A native handler inside the game executable.
using NativeHandler = void(WK_WINAPI*)(NativeCall*);

// Set once by the game check; never changed afterwards.
struct VerifiedNatives {
    uint64_t base = 0;
    std::vector<VerifiedPair> pairs;  // in table order
    std::vector<ScanBlock> scan;      // the pairs' hash bytes for the scan
};

// The cell, or null before the game check stored it.
const VerifiedNatives* verified_natives();

// Stores the cell unless it is already set. Returns whether this call set it.
bool set_verified_natives(uint64_t base, std::vector<VerifiedPair> pairs);

// Whether a table row is among the verified pairs.
bool is_verified(Native n);

// The shared call step: calls the verified handler for (hash, offset) with the
// block, or does nothing when the pair is not verified.
void call_native(uint64_t hash, uint64_t offset, NativeCall* block);

// ---------------------------------------------------------------------------
// Slot encoding

// Zeroes N bytes at a 16-byte aligned address. With SSE2, sixteen bytes a
// store, written out: as a loop the compiler turns it into a string store
// that costs one step per eight bytes.
template <size_t N>
inline void zero_aligned(void* at) {
    static_assert(N % 16 == 0);
#if WK_HAVE_SSE2
    [at]<size_t... I>(std::index_sequence<I...>) {
        (_mm_store_si128(static_cast<__m128i*>(at) + I, _mm_setzero_si128()), ...);
    }
    (std::make_index_sequence<N / 16>{});
#else
    std::memset(at, 0, N);
#endif
}

// The argument area of one call, filled from slot 0 in order; the handler
// reads it in place.
struct alignas(16) NativeArgs {
    uint64_t slots[kArgSlots];
    uint32_t count = 0;

    NativeArgs() { zero_aligned<sizeof slots>(slots); }

    void put(uint64_t v) {
        if (count < kArgSlots) slots[count++] = v;
    }
    void add(EntityHandle h) {
        put(h.lo);
        put(h.hi);
    }
    void add(Vec3 v) {
        put(uint64_t(bits(v.x)) | (uint64_t(bits(v.y)) << 32));
        put(uint64_t(bits(v.z)));
    }
    void add(float f) { put(uint64_t(bits(f))); }
    void add(bool b) { put(b ? 1u : 0u); }
    void add(int32_t v) { put(uint64_t(uint32_t(v))); }
    void add(uint32_t v) { put(uint64_t(v)); }
    void add(uint64_t v) { put(v); }  // 64-bit model hashes
    void add(const void* p) { put(uint64_t(reinterpret_cast<uintptr_t>(p))); }

    static uint32_t bits(float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    }
};

// The 16-byte result area after a call.
struct NativeResult {
    alignas(16) uint8_t bytes[kResultBytes] = {};

    EntityHandle handle() const {
        EntityHandle h;
        std::memcpy(&h.lo, bytes, 8);
        std::memcpy(&h.hi, bytes + 8, 8);
        return h;
    }
    Vec3 vector() const {
        Vec3 v;
        std::memcpy(&v.x, bytes, 4);
        std::memcpy(&v.y, bytes + 4, 4);
        std::memcpy(&v.z, bytes + 8, 4);
        return v;
    }
    bool boolean() const { return bytes[0] != 0; }
    float f32() const {
        float f;
        std::memcpy(&f, bytes, 4);
        return f;
    }
    uint32_t u32() const {
        uint32_t v;
        std::memcpy(&v, bytes, 4);
        return v;
    }
    uint64_t u64() const {
        uint64_t v;
        std::memcpy(&v, bytes, 8);
        return v;
    }
};

// Fills a block with the arguments, runs the shared call step and returns the
// raw result area (all zero when nothing was called).
NativeResult invoke_native(Native n, NativeArgs& args);

// ---------------------------------------------------------------------------
// The flight recorder's door
//
// While the recorder runs, a call is noted with a sum of its arguments (or,
// in a replay, checked against the noted one and answered from it). The sum
// is taken only then, over the slots the call's layout fills, known when it
// is compiled: with the recorder off a call pays one test of its mode.

// The argument sum's steps are the recorder's (recording.h).
using rec::arg_sum_noted;
using rec::arg_sum_term;

// The slots of one argument, and whether it is the address of an out area
// (whose value differs from run to run: the sum takes its place only).
template <typename T>
inline constexpr uint32_t kSlotsOf = std::is_same_v<T, EntityHandle> || std::is_same_v<T, Vec3> ? 2 : 1;
template <typename T>
inline constexpr bool kIsAddress = std::is_same_v<T, const void*>;

template <typename... A>
struct ArgLayout {
    static constexpr uint32_t total = (0u + ... + kSlotsOf<A>);
    static constexpr uint32_t count = total < kArgSlots ? total : uint32_t(kArgSlots);
    static constexpr bool has_address = (false || ... || kIsAddress<A>);
    // One bit per slot that holds an address.
    static constexpr uint32_t addresses = [] {
        uint32_t mask = 0, at = 0;
        ((mask |= kIsAddress<A> && at < 32 ? 1u << at : 0u, at += kSlotsOf<A>), ...);
        return mask;
    }();
};

template <uint32_t Addresses, size_t... I>
inline uint64_t arg_sum(const uint64_t* slots, std::index_sequence<I...>) {
    return (uint64_t(0) ^ ... ^ ((Addresses >> I) & 1u ? 0 : arg_sum_term(slots[I], I)));
}

// The same sum over slots filled at run time (for callers without a layout).
inline uint64_t arg_sum(const uint64_t* slots, uint32_t count, uint32_t addresses = 0) {
    uint64_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) sum ^= (addresses >> i) & 1u ? 0 : arg_sum_term(slots[i], i);
    return sum;
}

// The call as the recorder notes it, or as a replay answers it, as the mode
// says (tested there, once the recorder runs).
NativeResult invoke_noted(Native n, NativeArgs& args, uint64_t sum);
NativeResult invoke_noted_out(Native n, NativeArgs& args, uint64_t sum);
// The same for the natives that keep their sum for the next one, or compare
// theirs with the kept one (rec::kSumRoles).
NativeResult invoke_noted_leads(Native n, NativeArgs& args, uint64_t sum);
NativeResult invoke_noted_follows(Native n, NativeArgs& args, uint64_t sum);


// A call with its sum's role known where it is compiled, whatever its row.
template <rec::SumRole Role, typename... A>
NativeResult invoke_with(Native n, A... a) {
    NativeArgs args;
    (args.add(a), ...);
    using L = ArgLayout<A...>;
    if (rec::g_recorder.mode == rec::Mode::off) [[likely]]
        return invoke_native(n, args);
    const uint64_t sum = arg_sum<L::addresses>(args.slots, std::make_index_sequence<L::count>{});
    if constexpr (L::has_address) return invoke_noted_out(n, args, sum);
    if constexpr (Role == rec::SumRole::leads) return invoke_noted_leads(n, args, sum);
    if constexpr (Role == rec::SumRole::follows) return invoke_noted_follows(n, args, sum);
    return invoke_noted(n, args, sum);
}

// A typed call: its row, and so the door its sum's role picks, is known
// where it is compiled.
template <Native N, typename... A>
[[gnu::always_inline]] inline NativeResult invoke(A... a) {
    return invoke_with<rec::kSumRoles.of[size_t(N)]>(N, a...);
}

// The same for a row known at run time only (tests that call every row).
template <typename... A>
NativeResult invoke(Native n, A... a) {
    NativeArgs args;
    (args.add(a), ...);
    using L = ArgLayout<A...>;
    if (rec::g_recorder.mode == rec::Mode::off) return invoke_native(n, args);
    const uint64_t sum = arg_sum<L::addresses>(args.slots, std::make_index_sequence<L::count>{});
    if constexpr (L::has_address) return invoke_noted_out(n, args, sum);
    switch (rec::kSumRoles.of[size_t(n)]) {
        case rec::SumRole::leads:
            return invoke_noted_leads(n, args, sum);
        case rec::SumRole::follows:
            return invoke_noted_follows(n, args, sum);
        case rec::SumRole::none:
            break;
    }
    return invoke_noted(n, args, sum);
}

// The game check's verified natives as a snapshot holds them.
void save_natives_state(StateWriter& w);
bool load_natives_state(StateReader& r);

}  // namespace wk
