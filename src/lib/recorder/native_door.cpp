#include "src/lib/recorder/native_door.h"

#include "src/lib/recorder/replay.h"

namespace wk::rec {

namespace {

// The argument sum with the pointer slots left out.
uint32_t sum_without_pointers(const OutAreas& out, const uint64_t* slots, uint32_t count) {
    uint64_t copy[32];
    const uint32_t n = count < 32 ? count : 32;
    std::memcpy(copy, slots, n * 8);
    for (uint8_t i = 0; i < out.count; ++i)
        if (out.area[i].slot < n) copy[out.area[i].slot] = 0;
    return sum_slots(copy, n);
}

void* slot_pointer(const uint64_t* slots, uint32_t count, uint8_t slot) {
    if (slot >= count) return nullptr;
    return reinterpret_cast<void*>(static_cast<uintptr_t>(slots[slot]));
}

}  // namespace

void note_native_out(uint8_t row, const uint64_t* slots, uint32_t count, const uint8_t* result) {
    const OutAreas& out = kOutAreas[kOutIndex.of[row] - 1];
    // Always both words: these rows are few and the record stays simple.
    put_tag(uint8_t(row + kNativeRows * 2));
    put_value(sum_without_pointers(out, slots, count));
    put(result, 16);
    for (uint8_t i = 0; i < out.count; ++i) {
        uint8_t bytes[32] = {};
        if (void* p = slot_pointer(slots, count, out.area[i].slot)) std::memcpy(bytes, p, out.area[i].bytes);
        put(bytes, out.area[i].bytes);
    }
}

void replay_native(uint8_t row, const uint64_t* slots, uint32_t count, uint8_t* result) {
    const uint8_t index = kOutIndex.of[row];
    const uint32_t sum = index != 0 ? sum_without_pointers(kOutAreas[index - 1], slots, count) : sum_slots(slots, count);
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
