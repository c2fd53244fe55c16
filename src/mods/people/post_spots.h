// The spots of the manned posts, found by place: which post's spot lies
// nearest to a ped, within a reach. The spots are sorted once into square
// cells as wide as the reach and more, so that a question looks at the few
// spots of nine cells and not at every spot.
#pragma once

#include <cstdint>
#include <vector>

#include "src/mods/people/people.h"

namespace wk {

// One manned post's spot: its guard and where the guard stands.
struct Spot {
    EntityHandle guard;
    Vec3 pos;
    uint64_t post;     // index into posts
    size_t bodyguard;  // index of the guard in bodyguards
};

class SpotGrid {
public:
    // `reach` is the farthest any question asks.
    SpotGrid(std::vector<Spot> spots, float reach);

    bool empty() const { return spots_.empty(); }
    const std::vector<Spot>& spots() const { return spots_; }

    // The spot nearest to `at` no farther than `within` (at most the reach),
    // the earlier spot among equal distances; null if none.
    const Spot* nearest(Vec3 at, float within) const;

private:
    struct Cell {
        int64_t x, y;
        friend bool operator==(const Cell&, const Cell&) = default;
    };
    struct Entry {
        Cell cell;
        uint32_t spot;
    };
    Cell cell_of(Vec3 at) const;
    static constexpr size_t kFewSpots = 8;

    std::vector<Spot> spots_;
    std::vector<Entry> cells_;  // by cell, then by spot
    float size_;
};

}  // namespace wk
