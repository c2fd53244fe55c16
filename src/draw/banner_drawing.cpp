// The start banner: shown for the first 6 s after the first live frame,
// fading out during the last of them.
#include "src/draw/draw.h"
#include "src/draw/screen.h"
#include "src/platform/platform.h"

namespace wk {

namespace {

constexpr float kBannerShown = 6.0f;  // seconds
constexpr float kFadeStart = 5.0f;    // seconds
constexpr float kBannerLeft = 48.0f;  // layout units
constexpr float kBannerTop = 48.0f;

// Whole seconds plus nanoseconds as a 32-bit float.
float seconds_f32(Duration d) { return float(d / seconds(1)) + float(d % seconds(1)) / 1e9f; }

}  // namespace

void draw_banner(DrawContext& context, OptTime first_frame) {
    if (!first_frame) return;
    const float t = seconds_f32(elapsed(platform::monotonic_now(), *first_frame));
    if (t > kBannerShown) return;
    const Screen screen = full_screen(window_size(context));
    std::optional<Picture> banner = lookup_banner(context);
    if (!banner) return;
    const float opacity = t < kFadeStart ? 1.0f : kBannerShown - t;
    draw_picture(screen, *banner, kBannerLeft * screen.unit, kBannerTop * screen.unit, opacity);
}

}  // namespace wk
