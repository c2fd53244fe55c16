// Small value types shared by every subsystem: entity handles, positions and
// time points of the one monotonic clock.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

namespace wk {

// The game's handle of a ped, vehicle or group: two words, compared as they
// are and never interpreted. All zero means "no entity".
struct EntityHandle {
    uint64_t lo = 0;
    uint64_t hi = 0;
    constexpr bool empty() const { return lo == 0 && hi == 0; }
    friend constexpr bool operator==(const EntityHandle&, const EntityHandle&) = default;
};

// A position in game world units, as GET_ENTITY_COORDS gives it.
struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    friend constexpr bool operator==(const Vec3&, const Vec3&) = default;
};

// Three-dimensional distance, computed in 32-bit float like the game does.
inline float distance(const Vec3& a, const Vec3& b) {
    float dx = a.x - b.x;
    float dy = a.y - b.y;
    float dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A reading of the monotonic clock in nanoseconds. Durations are plain
// nanosecond counts.
struct TimePoint {
    int64_t ns = 0;
    friend constexpr auto operator<=>(const TimePoint&, const TimePoint&) = default;
};

using Duration = int64_t;  // nanoseconds
constexpr Duration ms(int64_t v) { return v * 1000000; }
constexpr Duration seconds(int64_t v) { return v * 1000000000; }

constexpr TimePoint operator+(TimePoint t, Duration d) { return TimePoint{t.ns + d}; }
constexpr TimePoint operator-(TimePoint t, Duration d) { return TimePoint{t.ns - d}; }

using OptTime = std::optional<TimePoint>;

// now - then, never negative.
constexpr Duration elapsed(TimePoint now, TimePoint then) {
    return now.ns > then.ns ? now.ns - then.ns : 0;
}

// True when more than `limit` has passed since `then` (exactly `limit` is not enough).
constexpr bool more_than(TimePoint now, TimePoint then, Duration limit) {
    return elapsed(now, then) > limit;
}

}  // namespace wk
