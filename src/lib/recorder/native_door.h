// The recorder at the native call path: after each call the result (and what
// the game wrote through pointer arguments) is noted; in a replay the noted
// answer is handed back instead of calling the game.
#pragma once

#include <cstdint>
#include <cstring>

#include "src/lib/recorder/recording.h"
#include "src/mods/natives/native_call.h"
#include "src/mods/natives/native_table.h"

namespace wk::rec {

// Natives whose arguments point at memory the game writes: which slots, and
// how many bytes the game writes at each. Pointer values differ between runs
// and are left out of the argument sum (NativeArgs::add).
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
// interaction target, asked every frame), kNoSlot for the others: those are
// noted inline, the rest out of line.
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

// The running sum of NativeArgs over n slots (for callers without one).
inline uint64_t running_sum(const uint64_t* slots, uint32_t count) {
    uint64_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) sum = arg_sum_step(sum, slots[i]);
    return sum;
}

// The noted argument sum: the running sum's halves folded, with the slot
// count. (Each slot went in rotated, so its bits are spread already.)
inline uint32_t fold_sum(uint64_t sum, uint32_t count) { return uint32_t(sum ^ (sum >> 32)) ^ count; }

void note_native_out(uint8_t row, const uint64_t* slots, uint32_t count, uint64_t sum, const uint8_t* result);
void note_native_slow(uint8_t tag, uint32_t sum, const uint8_t* result);

// One native as it was called and answered: the tag, the argument sum and
// the result's words up to its last that is not zero.
inline void note_native(uint8_t row, const uint64_t* slots, uint32_t count, uint64_t sum, const uint8_t* result) {
    if (kOutIndex.of[row] != 0) {
        // The same record as note_native_out's: both result words, then the area.
        const uint8_t slot = kHandleSlot.of[row];
        Ring& r = g_recorder.ring;
        uint8_t* p = r.at;
        if (slot >= count || size_t(r.limit - p) < 37) return note_native_out(row, slots, count, sum, result);
        const uint32_t folded = fold_sum(sum, count);
        p[0] = uint8_t(row + kNativeRows * 2);
        std::memcpy(p + 1, &folded, 4);
        std::memcpy(p + 5, result, 16);
        std::memcpy(p + 21, reinterpret_cast<const void*>(static_cast<uintptr_t>(slots[slot])), 16);
        r.at = p + 37;
        ++r.records;
        return;
    }
    uint64_t w0, w1;
    std::memcpy(&w0, result, 8);
    std::memcpy(&w1, result + 8, 8);
    // Without a branch: 2 when the second word is not zero, else 1 when the
    // first is not.
    const uint32_t size = uint32_t(w1 != 0) + uint32_t((w0 | w1) != 0);
    const uint32_t folded = fold_sum(sum, count);
    const uint8_t tag = uint8_t(row + kNativeRows * size);
    Ring& r = g_recorder.ring;
    uint8_t* p = r.at;
    if (size_t(r.limit - p) < 21) return note_native_slow(tag, folded, result);
    // Written whole, then the unused words given back.
    p[0] = tag;
    std::memcpy(p + 1, &folded, 4);
    std::memcpy(p + 5, &w0, 8);
    std::memcpy(p + 13, &w1, 8);
    r.at = p + 5 + size * 8;
    ++r.records;
}

// In a replay: checks the call against the stream and writes the noted
// answer into result (and the out areas). Leaves zeroes when the replay is
// over.
void replay_native(uint8_t row, const uint64_t* slots, uint32_t count, uint64_t sum, uint8_t* result);

}  // namespace wk::rec
