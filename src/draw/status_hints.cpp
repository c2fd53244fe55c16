// The order hints beside an addressed bodyguard: a key cap and an icon for
// each order that would change its state, stacked at the bottom right.
#include <array>

#include "src/draw/draw.h"
#include "src/draw/picture_name.h"
#include "src/draw/screen.h"

namespace wk {

namespace {

// Layout units inside the 16:9 box.
constexpr float kCapsRightInset = 37.5f;  // from the box's right edge to the caps' right edge
constexpr float kBottomLine = 153.0f;     // the bottom entry's centre sits kBottomLine + kSpacing up
constexpr float kSpacing = 48.0f;         // between entries' centre lines
constexpr float kIconGap = 13.0f;         // between an icon and its key cap

struct HintEntry {
    std::string_view icon;
    KeyAction key;
};

}  // namespace

void draw_status_hints(DrawContext& context, bool staying, bool weapon_out, bool off_post, bool pad) {
    WindowSize window = window_size(context);
    HintBox box = hint_box(window);
    const float s = box.unit;
    const float right = box.left + box.width - kCapsRightInset * s;
    const float bottom = box.top + box.height;
    const Screen screen{window.width, window.height, s};

    std::array<HintEntry, 3> entries;
    size_t n = 0;
    if (off_post) entries[n++] = {"p-post", KeyAction::post};
    entries[n++] = staying ? HintEntry{"p-follow", KeyAction::follow} : HintEntry{"p-stay", KeyAction::stay};
    entries[n++] = {weapon_out ? "p-holster" : "p-arm", KeyAction::weapon};

    for (size_t k = 0; k < n; ++k) {
        // A hint without its key cap (or one of a chord's two) would not say
        // which key to press.
        const CapRow caps = lookup_binding_caps(context, entries[k].key, pad, "cap-", "pad-");
        if (!caps.complete) continue;
        const float centre = bottom - (kBottomLine + kSpacing * float(n - k)) * s;
        const float cap_left = right - caps.width() * s;
        float x = cap_left;
        for (size_t i = 0; i < caps.count; ++i) {
            const Picture& cap = caps.picture[i];
            draw_picture(screen, cap, x, centre - cap.height * s / 2.0f);
            x += (cap.width + CapRow::kChordGap) * s;
        }
        if (std::optional<Picture> icon = lookup_texture(context, entries[k].icon)) {
            draw_picture(screen, *icon, cap_left - kIconGap * s - icon->width * s, centre - icon->height * s / 2.0f);
        }
    }
}

}  // namespace wk
