// The pixel size of the game's drawing area: the largest visible client area
// among the own process's top-level windows, looked for at most once a second.
#pragma once

#include <cstdint>
#include <string_view>

#include "src/draw/draw_context.h"
#include "src/lib/entity.h"

namespace wk {

struct WindowSize {
    float width = 0.0f;   // pixels
    float height = 0.0f;  // pixels
};

// The host library's overlay covers the game window; it is never the game.
inline constexpr std::u16string_view kOverlayClass = u"ViceHookOverlay";
// Smaller windows (a minimised game) keep the previous size.
inline constexpr int32_t kMinWindowWidth = 320;
inline constexpr int32_t kMinWindowHeight = 200;
// A cached size younger than this (or exactly this old) is used as it is.
inline constexpr Duration kWindowQueryPeriod = seconds(1);

WindowSize window_size(DrawContext& context);

}  // namespace wk
