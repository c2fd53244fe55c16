/*
 * Composes two pictures for looking at by eye: a mock game screen with the pictures laid out on
 * it, and a zoomed contact sheet. The screen path gathers every layout size into a Screen, paints
 * an opaque backdrop, then draws menu, notice and hints over it, so the backdrop has to come
 * first. The sheet path skips layout units and works from each image's own pixel size.
 */
#include "tools/preview.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace tools {

namespace {

constexpr float kWidth = 1920, kHeight = 1080;

// Puts pictures on the screen by layout units, the way the module does.
struct Screen {
    // The images are held by reference, so the caller's map must outlive the Screen.
    Canvas canvas;
    const std::map<std::string, Image>& images;
    // Layout sizes are kept apart from the images because an image's pixel size doesn't decide how
    // large it appears.
    std::map<std::string, std::pair<float, float>> sizes;
    float unit;  // pixels per layout unit

    const std::pair<float, float>* size(const std::string& name) const {
        auto it = sizes.find(name);
        return it == sizes.end() ? nullptr : &it->second;
    }
    // Takes layout units and scales them to pixels here. A name missing from either map draws
    // nothing.
    void put(const std::string& name, float left, float top) {
        const auto* s = size(name);
        auto it = images.find(name);
        if (!s || it == images.end()) return;
        blit_scaled(canvas.image, it->second, left * unit, top * unit, s->first * unit, s->second * unit);
    }
};

// Works in plain pixels, unlike the menu, with the ground starting at y = 640.
void scene(Canvas& c) {
    fill(c, round_rect(0, 0, kWidth, kHeight, 0), vertical_gradient(0, rgba(0x5F8FC0FF), 640, rgba(0xF2C38FFF)));
    fill(c, circle({330, 300}, 260), [](Point p) {
        float d = std::hypot(p.x - 330, p.y - 300);
        // Opacity falls linearly from 0.85 at the centre to 0 at 260 pixels, so it is 0.425 at
        // 130.
        return faded(rgba(0xFFF4DCFF), 0.85f * std::max(0.0f, 1 - d / 260));
    });
    // Left edge, width and height: the first block spans x 700 to 870 and rises from 640 to 260.
    const float blocks[][3] = {{700, 170, 380},  {880, 120, 300},  {1010, 210, 430}, {1230, 150, 340},
                               {1390, 260, 470}, {1660, 180, 360}, {1820, 120, 410}, {40, 160, 290}};
    for (const auto& b : blocks)
        fill(c, round_rect(b[0], 640 - b[2], b[0] + b[1], 640, 2),
             vertical_gradient(640 - b[2], rgba(0x3E4656FF), 640, rgba(0x262A33FF)));
    fill(c, round_rect(0, 640, kWidth, kHeight, 0),
         vertical_gradient(640, rgba(0x55504AFF), kHeight, rgba(0x2A2724FF)));
    fill(c, round_rect(0, 820, kWidth, 860, 0), rgba(0xD9D2C2FF));
}

void draw_menu(Screen& s, int row, int hire_index) {
    const auto* logo = s.size("logo");
    // draw_notice repeats this sum to find the card's top, so change both together.
    float top = logo ? 48 + logo->second + 6 : 48;
    if (logo) s.put("logo", 236 - logo->first / 2, 48);
    if (!s.size("menu-card")) return;
    s.put("menu-card", 56, top);
    const auto& rows = row_names();
    for (int i = 0; i < int(rows.size()); ++i) {
        float g = top + 10 + 40 * float(i);
        std::string state = i == row ? "on" : "off";
        // Goes down before the caption so that the text lies on top of it.
        if (i == row) s.put("pick", 68, g + 3);
        std::string caption = "m-" + rows[size_t(i)] + "-" + state;
        if (const auto* z = s.size(caption)) s.put(caption, 80, g + 20 - z->second / 2);
        if (rows[size_t(i)] == "who") {
            std::string name = "w-" + std::to_string(hire_index) + "-" + state;
            // Right-aligned: names of any width end at 394.
            if (const auto* z = s.size(name)) s.put(name, 394 - z->first, g + 20 - z->second / 2);
        }
    }
    // c is the centre line of the key hints and x a cursor that moves only past pictures that
    // exist.
    float c = top + 238, x = 76;
    const std::pair<std::vector<std::string>, std::string> groups[] = {
        {{"UP", "DOWN"}, "f-move"}, {{"ENTER"}, "f-choose"}, {{"F3"}, "f-close"}};
    for (const auto& [keys, label] : groups) {
        for (const std::string& k : keys) {
            if (const auto* z = s.size("mcap-" + k)) {
                s.put("mcap-" + k, x, c - z->second / 2);
                x += z->first + 4;
            }
        }
        if (const auto* z = s.size(label)) {
            s.put(label, x + 1, c - z->second / 2);
            // With a 20-unit cap and a 60-unit label, x runs 76, 100, 178.
            x += z->first + 18;
        }
    }
}

void draw_notice(Screen& s, const Fonts& f, std::string_view text) {
    const auto* logo = s.size("logo");
    const auto* card = s.size("menu-card");
    float base = logo ? 48 + logo->second + 6 : 48;
    float y = base + (card ? card->second : 0) + 24;
    float n = 0;
    // Counts characters, not bytes, by skipping UTF-8 continuation bytes (10xxxxxx).
    for (char ch : text) n += (uint8_t(ch) & 0xC0) != 0x80;
    float u = s.unit;
    // The box width is estimated at 10.08 units per character, not measured: 35 characters give 28
    // + 352.8 = 380.8 units.
    fill(s.canvas, round_rect(56 * u, (y - 16) * u, (56 + 28 + n * 18 * 0.56f) * u, (y + 16) * u, 0), rgba(0x120F18E0));
    fill(s.canvas, round_rect(56 * u, (y - 16) * u, 59 * u, (y + 16) * u, 0), rgba(0xF670D2FF));
    // The host's own font and placement are unknown here; centred DejaVu stands in.
    draw_text(s.canvas, *f.regular, text, {70 * u, (y + 0.36f * 18) * u}, 18 * u, rgba(0xF2F2F6FF));
}

void draw_status_hints(Screen& s) {
    const float right = kWidth - 37.5f * s.unit, bottom = kHeight;
    const std::pair<const char*, const char*> hints[] = {{"p-post", "H"}, {"p-follow", "G"}, {"p-holster", "Y"}};
    const int n = 3;
    for (int k = 0; k < n; ++k) {
        // The first hint sits highest: centres are 297, 249 and 201 units above the bottom edge.
        float yc = bottom - (153 + 48 * float(n - k)) * s.unit;
        std::string cap = std::string("cap-") + hints[k].second;
        const auto* z = s.size(cap);
        // A missing cap drops its icon too, but the other hints keep their places.
        if (!z) continue;
        float cap_left = right - z->first * s.unit;
        // Positions here are in pixels, so they are divided by the unit that put multiplies back
        // in.
        s.put(cap, cap_left / s.unit, (yc - z->second * s.unit / 2) / s.unit);
        if (const auto* i = s.size(hints[k].first))
            s.put(hints[k].first, (cap_left - 13 * s.unit - i->first * s.unit) / s.unit,
                  (yc - i->second * s.unit / 2) / s.unit);
    }
}

}  // namespace

Image render_preview(const std::map<std::string, Image>& images, const std::vector<Picture>& pictures,
                     const Fonts& fonts) {
    // The screen is 1013 layout units high, which makes a unit about 1.066 pixels.
    Screen s{make_canvas(int(kWidth), int(kHeight), 1), images, {}, kHeight / 1013};
    // Must be filled before any drawing, since a picture without a size is skipped.
    for (const Picture& p : pictures) s.sizes[p.name] = {float(p.width), float(p.height)};
    scene(s.canvas);
    draw_menu(s, 1, 6);
    draw_notice(s, fonts, "Next to hire: Valentina's bodyguard");
    draw_status_hints(s);
    return s.canvas.image;
}

Image render_sheet(const std::map<std::string, Image>& images, const std::vector<Picture>& pictures, int zoom) {
    // Rows of pictures, wrapped at a fixed width; each row is drawn twice.
    const float gap = 12;
    float width = gap;
    // Unlike the preview, the sheet needs an image for every picture: at() throws if one is
    // missing.
    for (const Picture& p : pictures) width += float(images.at(p.name).width * zoom) + gap;
    width = std::min(width, 2400.0f);
    struct Spot {
        const Image* image;
        float x, y;
    };
    // Places are worked out first because the canvas height is known only after the last row
    // wraps.
    std::vector<Spot> spots;
    float x = gap, y = gap, row_height = 0;
    for (const Picture& p : pictures) {
        const Image& im = images.at(p.name);
        float w = float(im.width * zoom), h = float(im.height * zoom);
        // The second test stops a picture too wide for the sheet from wrapping away from an empty
        // row.
        if (x + w + gap > width && x > gap) {
            x = gap;
            // Room for both copies, the gap between them and two gaps below: a row 100 high moves
            // y by 236.
            y += 2 * row_height + 3 * gap;
            row_height = 0;
        }
        spots.push_back({&im, x, y});
        x += w + gap;
        row_height = std::max(row_height, h);
    }
    float height = y + 2 * row_height + 3 * gap;
    Canvas c = make_canvas(int(width), int(height), 1);
    fill(c, round_rect(0, 0, width, height, 0), rgba(0x808080FF));
    for (const Spot& s : spots) {
        float w = float(s.image->width * zoom), h = float(s.image->height * zoom);
        // Each stripe reaches 4 pixels past its picture, leaving 4 of the 12-pixel gap between the
        // dark and the light one.
        fill(c, round_rect(s.x - 4, s.y - 4, s.x + w + 4, s.y + h + 4, 0), rgba(0x2B3A4AFF));
        fill(c, round_rect(s.x - 4, s.y + h + gap - 4, s.x + w + 4, s.y + 2 * h + gap + 4, 0), rgba(0xF3D9B5FF));
        blit_scaled(c.image, *s.image, s.x, s.y, w, h);
        blit_scaled(c.image, *s.image, s.x, s.y + h + gap, w, h);
    }
    return c.image;
}

}  // namespace tools
