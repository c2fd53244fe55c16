// The recorder at the native call path: after each call the result (and what
// the game wrote through pointer arguments) is noted; in a replay the noted
// answer is handed back instead of calling the game.
#pragma once

#include <cstdint>
#include <cstring>

#include "src/lib/recorder/recording.h"
#include "src/lib/recorder/sum_roles.h"
#include "src/mods/natives/native_call.h"
#include "src/mods/natives/native_table.h"

namespace wk::rec {

// Natives whose arguments point at memory the game writes: which slots, and
// how many bytes the game writes at each. Pointer values differ between runs
// and are left out of the argument sum (ArgLayout::addresses).
struct OutArea {
    uint8_t slot;
    uint8_t bytes;
};
struct OutAreas {
    Native native;
    uint8_t count;
    OutArea area[4];
};
inline constexpr OutAreas kOutAreas[] = {
    {Native::DELETE_PED, 1, {{0, 16}}},
    {Native::GET_PLAYER_TARGET_ENTITY, 1, {{1, 16}}},
    {Native::GET_ENTITY_PLAYER_IS_FREE_AIMING_AT, 1, {{1, 16}}},
    {Native::GET_PED_NEARBY_PEDS, 1, {{2, 8}}},
    {Native::GET_SHAPE_TEST_RESULT, 4, {{1, 8}, {2, 24}, {3, 24}, {4, 16}}},
    {Native::GET_PLAYER_INTERACTION_TARGET_ENTITY, 1, {{1, 16}}},
};

// The index into kOutAreas plus one for each row, 0 for rows without.
struct OutIndex {
    uint8_t of[kNativeRows] = {};
    constexpr OutIndex() {
        for (size_t i = 0; i < std::size(kOutAreas); ++i) of[size_t(kOutAreas[i].native)] = uint8_t(i + 1);
    }
};
inline constexpr OutIndex kOutIndex{};

// The slot of each row whose one out area is a 16-byte handle (the
// interaction target, asked every frame), kNoSlot for the others: those
// have a fast path of their own.
inline constexpr uint8_t kNoSlot = 0xFF;
struct HandleSlot {
    uint8_t of[kNativeRows] = {};
    constexpr HandleSlot() {
        for (uint8_t& s : of) s = kNoSlot;
        for (const OutAreas& a : kOutAreas)
            if (a.count == 1 && a.area[0].bytes == 16) of[size_t(a.native)] = a.area[0].slot;
    }
};
inline constexpr HandleSlot kHandleSlot{};

// Their sums are never left out: their calls' addresses are not summed.
constexpr bool out_rows_have_no_role() {
    for (const OutAreas& a : kOutAreas)
        if (kSumRoles.of[size_t(a.native)] != SumRole::none) return false;
    return true;
}
static_assert(out_rows_have_no_role(), "a native with out areas keeps no sum");

// How much of each native's result the module reads, by the result kind of
// its typed call (handle 16, vector 12, u64 8, u32 and f32 4, bool 1, none
// 0): that much is noted, whatever else the game left in the area.
namespace noted {
inline constexpr uint8_t kNone = 0, kBool = 1, kU32 = 4, kF32 = 4, kU64 = 8, kVector = 12, kHandle = 16;
}
inline constexpr uint8_t kResultNoted[kNativeRows] = {
    // clang-format off
    noted::kHandle, noted::kBool, noted::kHandle, noted::kNone, noted::kNone, noted::kBool, noted::kNone, noted::kNone,  // rows 0-7
    noted::kNone, noted::kNone, noted::kNone, noted::kNone, noted::kNone, noted::kHandle, noted::kNone, noted::kNone,  // rows 8-15
    noted::kNone, noted::kU32, noted::kNone, noted::kNone, noted::kNone, noted::kNone, noted::kNone, noted::kHandle,  // rows 16-23
    noted::kBool, noted::kNone, noted::kU32, noted::kBool, noted::kBool, noted::kNone, noted::kNone, noted::kBool,  // rows 24-31
    noted::kU32, noted::kNone, noted::kNone, noted::kBool, noted::kU32, noted::kNone, noted::kNone, noted::kBool,  // rows 32-39
    noted::kNone, noted::kBool, noted::kBool, noted::kBool, noted::kNone, noted::kNone, noted::kBool, noted::kNone,  // rows 40-47
    noted::kF32, noted::kVector, noted::kNone, noted::kNone, noted::kBool, noted::kNone, noted::kNone, noted::kNone,  // rows 48-55
    noted::kNone, noted::kNone, noted::kNone, noted::kNone, noted::kNone, noted::kNone, noted::kBool, noted::kVector,  // rows 56-63
    noted::kU32, noted::kU32, noted::kU32, noted::kVector, noted::kF32, noted::kNone, noted::kBool, noted::kNone,  // rows 64-71
    noted::kU32, noted::kNone, noted::kVector, noted::kBool, noted::kBool, noted::kNone, noted::kBool, noted::kNone,  // rows 72-79
    noted::kU64, noted::kBool, noted::kBool,  // rows 80-82
    // clang-format on
};

// A native's record: its row, the low 24 bits of its noted argument sum,
// the noted part of its result, then the bytes of its out areas. A native
// that follows (sum_roles.h) and has the sum kept from the one before it has
// kTagSameSum added to its row, and no sum. (A call with other arguments
// slips through with the same 24 bits once in 16 million; a replay that
// went another way differs at many calls.)
inline constexpr size_t kNativeHead = 1 + kNativeSumBytes;

void note_native_slow(uint8_t row, uint32_t sum, const uint8_t* result);
void note_native_out(uint8_t row, const uint64_t* slots, uint32_t count, uint64_t sum, const uint8_t* result);

// Writes a native's tag and sum at p, keeps its sum as its role says, and
// returns where its result goes.
template <SumRole Role>
inline uint8_t* put_native_head(Ring& r, uint8_t* p, uint8_t row, uint32_t noted) {
    if constexpr (Role == SumRole::follows) {
        const uint64_t kept = r.last_sum;
        r.last_sum = noted;
        if (noted == kept) {
            p[0] = uint8_t(row | kTagSameSum);
            return p + 1;
        }
    }
    if constexpr (Role == SumRole::leads) r.last_sum = noted;
    p[0] = row;
    std::memcpy(p + 1, &noted, 4);  // its high byte under the result
    return p + kNativeHead;
}
inline uint8_t* put_native_head(Ring& r, uint8_t* p, uint8_t row, uint32_t noted) {
    switch (kSumRoles.of[row]) {
        case SumRole::follows:
            return put_native_head<SumRole::follows>(r, p, row, noted);
        case SumRole::leads:
            return put_native_head<SumRole::leads>(r, p, row, noted);
        case SumRole::none:
            break;
    }
    return put_native_head<SumRole::none>(r, p, row, noted);
}

// A native without out areas, as it was called and answered: one bound test,
// the record written whole (the result's 16 bytes at once) and the unread
// part of the result given back.
inline void note_native(uint8_t row, uint64_t sum, const uint8_t* result) {
    Ring& r = g_recorder.ring;
    uint8_t* p = r.at;
    const uint32_t noted = arg_sum_noted(sum);
    if (size_t(r.limit - p) < kNativeHead + kResultBytes) return note_native_slow(row, noted, result);
    uint8_t* at = put_native_head(r, p, row, noted);
    std::memcpy(at, result, kResultBytes);
    r.at = at + kResultNoted[row];
    ++r.records;
}

// A native whose one out area is a handle: the record written whole, the
// result's 16 bytes first and the handle over their unread part.
inline void note_native_handle_out(uint8_t row, const uint64_t* slots, uint32_t count, uint64_t sum,
                                   const uint8_t* result) {
    const uint8_t slot = kHandleSlot.of[row];
    Ring& r = g_recorder.ring;
    uint8_t* p = r.at;
    if (slot >= count || uintptr_t(p) + kNativeHead + 2 * kResultBytes > uintptr_t(r.limit)) [[unlikely]]
        return note_native_out(row, slots, count, sum, result);
    const size_t size = kResultNoted[row];
    uint8_t* at = put_native_head<SumRole::none>(r, p, row, arg_sum_noted(sum));
    std::memcpy(at, result, kResultBytes);
    std::memcpy(at + size, reinterpret_cast<const void*>(static_cast<uintptr_t>(slots[slot])), 16);
    r.at = at + size + 16;
    ++r.records;
}

// In a replay: checks the call against the stream and writes the noted
// answer into result (and the out areas). Leaves zeroes when the replay is
// over.
void replay_native(uint8_t row, const uint64_t* slots, uint32_t count, uint64_t sum, uint8_t* result);

}  // namespace wk::rec
