// Layout units and screen fractions: the host's drawing calls take fractions
// of the window, the layout is written in units of 1/1013 of a height.
#pragma once

#include <cstdint>

#include "src/draw/game_window.h"
#include "src/draw/texture_cache.h"

namespace wk {

// The layout is drawn for this many units of height.
inline constexpr float kLayoutHeight = 1013.0f;

struct Screen {
    float width = 0.0f;   // window pixels
    float height = 0.0f;  // window pixels
    float unit = 0.0f;    // pixels per layout unit
};

// The whole window, one unit = height / 1013.
Screen full_screen(WindowSize window);

// The largest centred 16:9 box of the window, in pixels; the order hints are
// laid out in it so that they sit where they would on a 16:9 screen.
struct HintBox {
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float unit = 0.0f;  // box height / 1013
};
HintBox hint_box(WindowSize window);

// A picture with its top-left corner `left`, `top` pixels from the window's
// corner, drawn width x height units.
void draw_picture(const Screen& screen, const Picture& picture, float left, float top, float opacity = 1.0f);

// A plain rectangle; position and size in pixels.
void draw_rect(const Screen& screen, float left, float top, float width, float height, uint32_t colour);

}  // namespace wk
