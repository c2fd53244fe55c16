#include "src/draw/draw_context.h"

#include <algorithm>
#include <cstdint>

#include "src/draw/draw.h"
#include "src/lib/state_io.h"

namespace wk {

std::unique_ptr<DrawContext, void (*)(DrawContext*)> make_draw_context() {
    return {new DrawContext, [](DrawContext* c) { delete c; }};
}

namespace {

constexpr uint16_t kDrawingStateVersion = 1;

// A map's entries in one order, so that the same state gives the same bytes
// whatever order the map was filled in: by a hash of the name (the same in
// every build), then by the name. Sorted in fixed room: a snapshot
// allocates nothing, and comparing whole names took most of its time.
constexpr size_t kMostNames = 1024;
uint64_t order_hash(const std::string& name) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : name) h = (h ^ uint8_t(c)) * 0x100000001b3ull;
    return h;
}
template <typename Value>
size_t sorted_names(const NameMap<Value>& map, const std::pair<const std::string, Value>** out) {
    using Entry = std::pair<const std::string, Value>;
    static std::pair<uint64_t, const Entry*> keyed[kMostNames];
    if (map.size() > kMostNames) return SIZE_MAX;
    size_t n = 0;
    for (const Entry& e : map) keyed[n++] = {order_hash(e.first), &e};
    std::sort(keyed, keyed + n, [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second->first < b.second->first;
    });
    for (size_t i = 0; i < n; ++i) out[i] = keyed[i].second;
    return n;
}

}  // namespace

void save_state(StateWriter& w, const DrawContext& c) {
    static const std::pair<const std::string, PictureSize>* sizes[kMostNames];
    static const std::pair<const std::string, int32_t>* textures[kMostNames];
    w.begin(StateId::drawing, kDrawingStateVersion);
    w.flag(c.sizes.has_value());
    if (c.sizes) {
        const size_t n = sorted_names(*c.sizes, sizes);
        if (n == SIZE_MAX) return w.overflow();  // more than a snapshot takes
        w.count(n);
        for (size_t i = 0; i < n; ++i) {
            w.text(sizes[i]->first);
            w.value(sizes[i]->second.width);
            w.value(sizes[i]->second.height);
        }
    }
    const size_t n = sorted_names(c.textures, textures);
    if (n == SIZE_MAX) return w.overflow();
    w.count(n);
    for (size_t i = 0; i < n; ++i) {
        w.text(textures[i]->first);
        w.value(textures[i]->second);
    }
    w.value(c.window_width);
    w.value(c.window_height);
    w.optional(c.last_window_query);
    w.end();
}

bool load_state(StateReader& r, DrawContext& c) {
    if (!r.begin(StateId::drawing, kDrawingStateVersion)) return false;
    c.sizes.reset();
    if (r.flag()) {
        c.sizes.emplace();
        const size_t n = r.count(12);
        for (size_t i = 0; i < n && !r.failed(); ++i) {
            std::string name = r.text();
            PictureSize size;
            size.width = r.value<float>();
            size.height = r.value<float>();
            c.sizes->emplace(std::move(name), size);
        }
    }
    c.textures.clear();
    const size_t n = r.count(8);
    for (size_t i = 0; i < n && !r.failed(); ++i) {
        std::string name = r.text();
        c.textures.emplace(std::move(name), r.value<int32_t>());
    }
    c.window_width = r.value<float>();
    c.window_height = r.value<float>();
    c.last_window_query = r.optional<TimePoint>();
    return r.end();
}

}  // namespace wk
