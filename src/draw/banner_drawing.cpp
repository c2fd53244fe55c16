// The start banner: shown for the first 6 s after the first live frame,
// fading out during the last of them.
#include "src/draw/draw.h"
#include "src/draw/picture_name.h"
#include "src/draw/screen.h"
#include "src/lib/state_io.h"
#include "src/platform/platform.h"

namespace wk {

namespace {

constexpr float kBannerShown = 6.0f;  // seconds
constexpr float kFadeStart = 5.0f;    // seconds
constexpr float kBannerLeft = 48.0f;  // layout units
constexpr float kBannerTop = 48.0f;

// The line that says how to open the menu, in units from the banner's
// top-left corner: "b-open", the key's cap, and with a controller "b-or" and
// the pad's caps, each centred on one line.
constexpr float kOpenLeft = 114.0f;
constexpr float kOpenLine = 132.0f;
constexpr float kAfterLabel = 5.0f;
constexpr float kAfterCaps = 6.0f;

// Whole seconds plus nanoseconds as a 32-bit float.
float seconds_f32(Duration d) { return float(d / seconds(1)) + float(d % seconds(1)) / 1e9f; }

struct Pen {
    const Screen& screen;
    float opacity;
    float x;  // units from the screen's left edge
    float line;

    void draw(const Picture& p, float after) {
        draw_picture(screen, p, x * screen.unit, (line - p.height / 2.0f) * screen.unit, opacity);
        x += p.width + after;
    }
    void label(DrawContext& context, std::string_view name) {
        if (std::optional<Picture> p = lookup_texture(context, name)) draw(*p, kAfterLabel);
    }
    void caps(const CapRow& row) {
        for (size_t i = 0; i < row.count; ++i) draw(row.picture[i], i + 1 < row.count ? CapRow::kChordGap : kAfterCaps);
    }
};

// The first frame of the run whose banner has had its time: the frames after
// it need not ask the clock (script thread only).
OptTime g_shown_out;

}  // namespace

void draw_banner(DrawContext& context, OptTime first_frame, bool pad_connected) {
    if (!first_frame || first_frame == g_shown_out) return;
    const float t = seconds_f32(elapsed(platform::monotonic_now(), *first_frame));
    if (t > kBannerShown) {
        g_shown_out = first_frame;
        return;
    }
    const Screen screen = full_screen(window_size(context));
    std::optional<Picture> banner = lookup_banner(context);
    if (!banner) return;
    const float opacity = t < kFadeStart ? 1.0f : kBannerShown - t;
    draw_picture(screen, *banner, kBannerLeft * screen.unit, kBannerTop * screen.unit, opacity);

    Pen pen{screen, opacity, kBannerLeft + kOpenLeft, kBannerTop + kOpenLine};
    pen.label(context, "b-open");
    pen.caps(lookup_binding_caps(context, KeyAction::menu, false, "mcap-", "mpad-"));
    if (!pad_connected) return;
    const CapRow pad = lookup_binding_caps(context, KeyAction::menu, true, "mcap-", "mpad-");
    if (!pad.complete) return;  // "or" and half a chord would mislead
    pen.label(context, "b-or");
    pen.caps(pad);
}

constexpr uint16_t kBannerStateVersion = 1;

void save_banner_state(StateWriter& w) {
    w.begin(StateId::banner, kBannerStateVersion);
    w.optional(g_shown_out);
    w.end();
}

bool load_banner_state(StateReader& r) {
    if (!r.begin(StateId::banner, kBannerStateVersion)) return false;
    const OptTime shown_out = r.optional<TimePoint>();
    if (!r.end()) return false;
    if (!r.dry()) g_shown_out = shown_out;
    return true;
}

}  // namespace wk
