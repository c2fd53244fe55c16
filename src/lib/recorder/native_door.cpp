#include "src/lib/recorder/native_door.h"

#include "src/lib/recorder/replay.h"

namespace wk::rec {

namespace {

void* slot_pointer(const uint64_t* slots, uint32_t count, uint8_t slot) {
    if (slot >= count) return nullptr;
    return reinterpret_cast<void*>(static_cast<uintptr_t>(slots[slot]));
}

}  // namespace

void note_native_slow(uint8_t tag, uint32_t sum, const uint8_t* result) {
    put_tag(tag);
    put_value(sum);
    const uint8_t size = tag / kNativeRows;
    if (size != 0) put(result, size_t(size) * 8);
}

void note_native_out(uint8_t row, const uint64_t* slots, uint32_t count, uint64_t running, const uint8_t* result) {
    const OutAreas& out = kOutAreas[kOutIndex.of[row] - 1];
    // Always both words: these rows are few and the record stays simple.
    const uint32_t sum = fold_sum(running, count);
    if (out.count == 1 && out.area[0].slot < count) {
        // The usual shape (one area, the interaction target every frame): one piece.
        const uint8_t bytes = out.area[0].bytes;
        if (uint8_t* p = reserve(size_t(21) + bytes)) {
            p[0] = uint8_t(row + kNativeRows * 2);
            std::memcpy(p + 1, &sum, 4);
            std::memcpy(p + 5, result, 16);
            copy_small(p + 21, slot_pointer(slots, count, out.area[0].slot), bytes);
            return;
        }
    }
    put_tag(uint8_t(row + kNativeRows * 2));
    put_value(sum);
    put(result, 16);
    for (uint8_t i = 0; i < out.count; ++i) {
        uint8_t bytes[32] = {};
        if (void* p = slot_pointer(slots, count, out.area[i].slot)) std::memcpy(bytes, p, out.area[i].bytes);
        put(bytes, out.area[i].bytes);
    }
}

void replay_native(uint8_t row, const uint64_t* slots, uint32_t count, uint64_t running, uint8_t* result) {
    const uint8_t index = kOutIndex.of[row];
    const uint32_t sum = fold_sum(running, count);
    uint8_t size = 0;
    if (!expect(kTagNativeAny, row, sum, &size)) return;
    if (size != 0) take(result, size_t(size) * 8);
    if (index == 0) return;
    const OutAreas& out = kOutAreas[index - 1];
    for (uint8_t i = 0; i < out.count; ++i) {
        uint8_t bytes[32] = {};
        take(bytes, out.area[i].bytes);
        if (void* p = slot_pointer(slots, count, out.area[i].slot)) std::memcpy(p, bytes, out.area[i].bytes);
    }
}

}  // namespace wk::rec
