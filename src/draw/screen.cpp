/*
 * Converts between window pixels, layout units and the window fractions the host draws in. Callers
 * get a scale from the window size, then pass pixel positions to the drawing functions. Without a
 * host, nothing is drawn.
 */
#include "src/draw/screen.h"

#include "src/lib/host_api.h"

namespace wk {

Screen full_screen(WindowSize window) { return {window.width, window.height, window.height / kLayoutHeight}; }

HintBox hint_box(WindowSize window) {
    HintBox box;
    // Cross-multiplied width/height > 16/9: 2560x1080 gives a 1920x1080 box with left 320, and
    // 1280x1024 gives 1280x720 with top 152.
    if (9.0f * window.width > 16.0f * window.height) {
        box.width = 16.0f * window.height / 9.0f;
        box.height = window.height;
    } else {
        box.width = window.width;
        box.height = 9.0f * window.width / 16.0f;
    }
    box.left = (window.width - box.width) / 2.0f;
    box.top = (window.height - box.height) / 2.0f;
    box.unit = box.height / kLayoutHeight;
    return box;
}

void draw_picture(const Screen& screen, const Picture& picture, float left, float top, float opacity) {
    const HostApi* host = host_api();
    if (host == nullptr) return;
    // left and top are already pixels; only the picture's size still needs scaling by unit.
    host->drawImage(picture.texture, left / screen.width, top / screen.height,
                    picture.width * screen.unit / screen.width, picture.height * screen.unit / screen.height, opacity);
}

void draw_rect(const Screen& screen, float left, float top, float width, float height, uint32_t colour) {
    const HostApi* host = host_api();
    if (host == nullptr) return;
    host->drawRect(left / screen.width, top / screen.height, width / screen.width, height / screen.height, colour);
}

}  // namespace wk
