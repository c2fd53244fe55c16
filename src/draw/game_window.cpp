#include "src/draw/game_window.h"

#include "src/platform/platform.h"

namespace wk {

namespace {

struct WindowSearch {
    int32_t best_width = 0;
    int32_t best_height = 0;
    uint32_t own_process = 0;
};

// Sizes and areas are 32-bit integer arithmetic that wraps instead of
// overflowing on a nonsensical rectangle.
int32_t span(int32_t from, int32_t to) { return int32_t(uint32_t(to) - uint32_t(from)); }
int32_t area(int32_t width, int32_t height) { return int32_t(uint32_t(width) * uint32_t(height)); }

bool visit_window(platform::WindowHandle window, void* context) {
    WindowSearch& search = *static_cast<WindowSearch*>(context);
    if (platform::window_process_id(window) != search.own_process) return true;
    if (!platform::window_visible(window)) return true;
    char16_t units[64];
    size_t count = platform::window_class_name(window, units, 64);
    // Comparing the units is the same as comparing their UTF-8 text (an
    // ASCII name can only come from the same ASCII units), and it allocates
    // nothing.
    if (std::u16string_view(units, count) == kOverlayClass) return true;
    platform::Rect client;
    if (!platform::window_client_rect(window, &client)) return true;
    int32_t width = span(client.left, client.right);
    int32_t height = span(client.top, client.bottom);
    if (area(width, height) > area(search.best_width, search.best_height)) {
        search.best_width = width;
        search.best_height = height;
    }
    return true;
}

}  // namespace

WindowSize window_size(DrawContext& context) {
    TimePoint now = platform::monotonic_now();
    if (context.last_window_query && elapsed(now, *context.last_window_query) <= kWindowQueryPeriod)
        return {context.window_width, context.window_height};
    context.last_window_query = now;

    WindowSearch search;
    search.own_process = platform::current_process_id();
    platform::enum_windows(&visit_window, &search);
    if (search.best_width >= kMinWindowWidth && search.best_height >= kMinWindowHeight) {
        context.window_width = float(search.best_width);
        context.window_height = float(search.best_height);
    }
    return {context.window_width, context.window_height};
}

}  // namespace wk
