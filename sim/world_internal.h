// Shared helpers of the world's files: reading slots, writing results and
// out areas, and the little geometry the game's answers need.
#pragma once

#include <cmath>
#include <cstring>

#include "sim/native_dispatch.h"
#include "sim/world.h"

namespace wk::sim::detail {

inline constexpr float kPi = 3.14159265358979f;

inline int32_t slot_i32(const NativeCall& c, uint32_t slot) { return int32_t(uint32_t(c.args[slot])); }
inline uint64_t slot_u64(const NativeCall& c, uint32_t slot) { return c.args[slot]; }
inline void* slot_pointer(const NativeCall& c, uint32_t slot) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(c.args[slot]));
}

inline void put_bool(NativeCall& c, bool v) {
    uint32_t u = v ? 1 : 0;
    put_result(c, &u, 4);
}
inline void put_u32(NativeCall& c, uint32_t v) { put_result(c, &v, 4); }
inline void put_u64(NativeCall& c, uint64_t v) { put_result(c, &v, 8); }
inline void put_f32(NativeCall& c, float v) { put_result(c, &v, 4); }
inline void put_handle(NativeCall& c, EntityHandle h) {
    uint64_t w[2] = {h.lo, h.hi};
    put_result(c, w, 16);
}
inline void put_vector(NativeCall& c, Vec3 v) {
    float f[3] = {v.x, v.y, v.z};
    put_result(c, f, 12);
}

// Writes a handle into a caller's out area (nothing for a null address).
inline void write_handle(void* at, EntityHandle h) {
    if (at == nullptr) return;
    uint64_t w[2] = {h.lo, h.hi};
    std::memcpy(at, w, 16);
}

inline float radians(float degrees) { return degrees * kPi / 180.0f; }
inline Vec3 forward_of(float heading) { return Vec3{-std::sin(radians(heading)), std::cos(radians(heading)), 0.0f}; }
inline Vec3 right_of(float heading) { return Vec3{std::cos(radians(heading)), std::sin(radians(heading)), 0.0f}; }
inline Vec3 add(Vec3 a, Vec3 b) { return Vec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 sub(Vec3 a, Vec3 b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 scale(Vec3 a, float s) { return Vec3{a.x * s, a.y * s, a.z * s}; }
// The world point at (right, forward, up) from a position facing heading.
inline Vec3 offset_from(Vec3 pos, float heading, Vec3 off) {
    Vec3 r = right_of(heading), f = forward_of(heading);
    return Vec3{pos.x + r.x * off.x + f.x * off.y, pos.y + r.y * off.x + f.y * off.y, pos.z + off.z};
}
// The heading that faces from a to b.
inline float heading_towards(Vec3 a, Vec3 b) {
    float dx = b.x - a.x, dy = b.y - a.y;
    if (dx == 0.0f && dy == 0.0f) return 0.0f;
    float h = std::atan2(-dx, dy) * 180.0f / kPi;
    return h < 0.0f ? h + 360.0f : h;
}

// Walking speeds of the game's move speeds 1 (walk), 2 (run), 3 (sprint).
inline float walk_speed(float move_speed) {
    if (move_speed >= 2.5f) return 6.5f;
    if (move_speed >= 1.5f) return 4.0f;
    return 1.4f;
}

}  // namespace wk::sim::detail
