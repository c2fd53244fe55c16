/*
 * Appends records of finished native calls to the recording, and in a replay answers such calls
 * from the stream. Recording and replay must agree on one layout: tag, sum, the noted part of the
 * result, then the out areas in table order. The length of the areas depends on the row alone, so
 * neither side stores it.
 */
#include "src/lib/recorder/native_door.h"

#include "src/lib/recorder/replay.h"

namespace wk::rec {

namespace {

// Null both for a slot past the call's arguments and for a slot holding zero; the loops below skip
// the copy for either.
void* slot_pointer(const uint64_t* slots, uint32_t count, uint8_t slot) {
    if (slot >= count) return nullptr;
    return reinterpret_cast<void*>(static_cast<uintptr_t>(slots[slot]));
}

}  // namespace

// The slow paths note the whole sum: a record that opens a chunk has
// nothing before it to refer to.
void note_native_slow(uint8_t row, uint32_t sum, const uint8_t* result) {
    put_tag(row);
    put(&sum, kNativeSumBytes);
    // Leading and following rows both leave their sum here, so the next following row can be
    // compared with it.
    if (kSumRoles.of[row] != SumRole::none) g_recorder.ring.last_sum = sum;
    put(result, kResultNoted[row]);
}

void note_native_out(uint8_t row, const uint64_t* slots, uint32_t count, uint64_t running, const uint8_t* result) {
    const uint32_t sum = arg_sum_noted(running);
    const size_t size = kResultNoted[row];
    const uint8_t index = kOutIndex.of[row];
    // Gets the running sum, not the reduced one, since note_native reduces it itself.
    if (index == 0) return note_native(row, running, result);
    const OutAreas& out = kOutAreas[index - 1];
    if (out.count == 1 && out.area[0].slot < count) {
        // The usual shape (one area, the interaction target every frame): one piece.
        const uint8_t bytes = out.area[0].bytes;
        if (uint8_t* p = reserve(kNativeHead + size + bytes)) {
            uint8_t* at = put_native_head<SumRole::none>(g_recorder.ring, p, row, sum);
            copy_small(at, result, size);
            copy_small(at + size, slot_pointer(slots, count, out.area[0].slot), bytes);
            g_recorder.ring.at = at + size + bytes;
            return;
        }
    }
    put_tag(row);
    put(&sum, kNativeSumBytes);
    put(result, size);
    for (uint8_t i = 0; i < out.count; ++i) {
        // Stays zero when there is no pointer, yet is still written at full length.
        // GET_SHAPE_TEST_RESULT thus always adds 8 + 24 + 24 + 16 = 72 bytes. The buffer must hold
        // the largest area, now 24.
        uint8_t bytes[32] = {};
        if (void* p = slot_pointer(slots, count, out.area[i].slot)) std::memcpy(bytes, p, out.area[i].bytes);
        put(bytes, out.area[i].bytes);
    }
}

void replay_native(uint8_t row, const uint64_t* slots, uint32_t count, uint64_t running, uint8_t* result) {
    // On a mismatch result and the out areas stay as the caller passed them.
    if (!expect(kTagNativeAny, row, arg_sum_noted(running))) return;
    take(result, kResultNoted[row]);
    const uint8_t index = kOutIndex.of[row];
    if (index == 0) return;
    const OutAreas& out = kOutAreas[index - 1];
    for (uint8_t i = 0; i < out.count; ++i) {
        uint8_t bytes[32] = {};
        // Taken before the pointer is tested, so a missing one cannot shift the reads that follow.
        take(bytes, out.area[i].bytes);
        if (void* p = slot_pointer(slots, count, out.area[i].slot)) std::memcpy(p, bytes, out.area[i].bytes);
    }
}

}  // namespace wk::rec
