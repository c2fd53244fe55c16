// Where the simulated game's native handlers land: every handler in the game
// image jumps here with the block and its own hash. Calls are recorded with
// their raw slots, then answered by whoever plays the game world.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "src/lib/compiler.h"
#include "src/mods/natives/native_call.h"

namespace wk::sim {

struct RecordedCall {
    Native native;
    uint64_t hash;
    int32_t arg_count;
    std::array<uint64_t, kArgSlots> slots;  // as the handler saw them
};

// The jump target of every handler (64-bit Windows calling convention).
extern "C" void WK_WINAPI wk_sim_dispatch(NativeCall* call, uint64_t hash);

// The world's answer to one call; it writes the result area.
using NativeAnswer = void (*)(Native native, NativeCall& call, void* context);
void set_native_answer(NativeAnswer answer, void* context);

// Every call so far, in order.
std::vector<RecordedCall> recorded_calls();
void clear_recorded_calls();
size_t recorded_call_count();
// The calls of one native, in order.
std::vector<RecordedCall> recorded_calls_of(Native native);

// The row whose hash this is.
std::optional<Native> native_of_hash(uint64_t hash);

// Slot helpers for answerers and tests.
EntityHandle slot_handle(const NativeCall& call, uint32_t first);
Vec3 slot_vector(const NativeCall& call, uint32_t first);
float slot_f32(const NativeCall& call, uint32_t slot);
uint32_t slot_u32(const NativeCall& call, uint32_t slot);
void put_result(NativeCall& call, const void* bytes, size_t len);

}  // namespace wk::sim
