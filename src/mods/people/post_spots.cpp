#include "src/mods/people/post_spots.h"

#include <algorithm>
#include <cmath>

namespace wk {

namespace {

bool cell_less(int64_t ax, int64_t ay, int64_t bx, int64_t by) { return ax != bx ? ax < bx : ay < by; }

// Far beyond any map, and far from int64's ends, so that a cell's
// neighbours never overflow.
constexpr double kFarthestCell = 1e15;

int64_t cell_index(float v, float size) {
    const double c = std::floor(double(v) / double(size));
    return int64_t(std::clamp(c, -kFarthestCell, kFarthestCell));
}

}  // namespace

SpotGrid::SpotGrid(std::vector<Spot> spots, float reach) : spots_(std::move(spots)), size_(reach * 1.25f) {
    cells_.reserve(spots_.size());
    for (size_t i = 0; i < spots_.size(); ++i)
        // A spot at no real place is nearest to nobody.
        if (std::isfinite(spots_[i].pos.x) && std::isfinite(spots_[i].pos.y))
            cells_.push_back({cell_of(spots_[i].pos), uint32_t(i)});
    std::sort(cells_.begin(), cells_.end(), [](const Entry& a, const Entry& b) {
        return a.cell == b.cell ? a.spot < b.spot : cell_less(a.cell.x, a.cell.y, b.cell.x, b.cell.y);
    });
}

SpotGrid::Cell SpotGrid::cell_of(Vec3 at) const { return Cell{cell_index(at.x, size_), cell_index(at.y, size_)}; }

const Spot* SpotGrid::nearest(Vec3 at, float within) const {
    if (cells_.empty() || !std::isfinite(at.x) || !std::isfinite(at.y)) return nullptr;
    // A few spots are looked at faster one by one than cell by cell.
    if (cells_.size() <= kFewSpots) {
        const Spot* best = nullptr;
        float best_d = 0.0f;
        for (const Entry& e : cells_) {
            const float d = distance(spots_[e.spot].pos, at);
            if (d <= within && (best == nullptr || d < best_d || (d == best_d && &spots_[e.spot] < best))) {
                best = &spots_[e.spot];
                best_d = d;
            }
        }
        return best;
    }
    // Cells are wider than the reach, so every spot within it lies in the
    // ped's cell or one of the eight around it.
    const Cell c = cell_of(at);
    const Spot* best = nullptr;
    size_t best_index = 0;
    float best_d = 0.0f;
    // Sorted by column, then row: a column's three cells lie side by side.
    for (int64_t dx = -1; dx <= 1; ++dx) {
        const int64_t x = c.x + dx;
        auto it = std::lower_bound(cells_.begin(), cells_.end(), 0, [&](const Entry& e, int) {
            return cell_less(e.cell.x, e.cell.y, x, c.y - 1);
        });
        for (; it != cells_.end() && it->cell.x == x && it->cell.y <= c.y + 1; ++it) {
            const float d = distance(spots_[it->spot].pos, at);
            if (!(d <= within)) continue;
            if (best == nullptr || d < best_d || (d == best_d && it->spot < best_index)) {
                best = &spots_[it->spot];
                best_index = it->spot;
                best_d = d;
            }
        }
    }
    return best;
}

}  // namespace wk
