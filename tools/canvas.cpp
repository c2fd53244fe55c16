/*
 * Draws shapes and text into a float RGBA image with premultiplied alpha, then converts it to
 * 8-bit straight alpha. A shape is a function giving the signed distance from a point to its edge,
 * negative inside, so shapes combine by simple arithmetic and fill turns distance into
 * anti-aliased coverage. Callers work in units, and the canvas scale maps them to pixels at
 * drawing time. Colours stay unpremultiplied until blend applies them. Text needs open_fonts first
 * and uses FreeType faces whose state is shared between measuring and drawing.
 */
#include "tools/canvas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

namespace tools {

// ---------------------------------------------------------------- colours

Colour rgba(uint32_t v) {
    // The top byte is red and the lowest is alpha: 0xFF800040 gives r = 1, g = 0.502, b = 0, a =
    // 0.251.
    return {float((v >> 24) & 0xFF) / 255.0f, float((v >> 16) & 0xFF) / 255.0f, float((v >> 8) & 0xFF) / 255.0f,
            float(v & 0xFF) / 255.0f};
}

Colour faded(Colour c, float alpha_factor) { return {c.r, c.g, c.b, c.a * alpha_factor}; }

// t is not clamped here. The gradients below clamp it before they call.
Colour mix(Colour a, Colour b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// The size is given in units and stored in pixels. All-zero pixels are fully transparent, the
// right start for premultiplied blending.
Canvas make_canvas(int width_units, int height_units, int scale) {
    Canvas c;
    c.scale = float(scale);
    c.image.width = width_units * scale;
    c.image.height = height_units * scale;
    c.image.px.assign(size_t(c.image.width) * size_t(c.image.height) * 4, 0.0f);
    return c;
}

// Source-over in premultiplied form; `cover` scales the source's alpha.
static void blend(float* dst, Colour src, float cover) {
    // src is straight and dst premultiplied, so the source colour is multiplied by a here. Alpha
    // 0.5 at half coverage gives a = 0.25, which keeps 0.75 of what was there.
    float a = src.a * cover;
    if (a <= 0) return;
    dst[0] = src.r * a + dst[0] * (1 - a);
    dst[1] = src.g * a + dst[1] * (1 - a);
    dst[2] = src.b * a + dst[2] * (1 - a);
    dst[3] = a + dst[3] * (1 - a);
}

// ---------------------------------------------------------------- shapes

static float length(float x, float y) { return std::sqrt(x * x + y * y); }

Shape round_rect(float x0, float y0, float x1, float y1, float radius) {
    // hx and hy are the half sides of an inner box shrunk by the radius. The distance to that box
    // minus the radius gives the rounded edge, so the radius must not exceed half the shorter
    // side. For a 10 by 10 square at the origin with radius 2, the point (10, 5) has qx = 2 and qy
    // = -3, giving 2 - 2 = 0: on the edge.
    float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hx = (x1 - x0) / 2 - radius, hy = (y1 - y0) / 2 - radius;
    return [=](Point p) {
        float qx = std::fabs(p.x - cx) - hx, qy = std::fabs(p.y - cy) - hy;
        return length(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
    };
}

Shape circle(Point c, float radius) {
    return [=](Point p) { return length(p.x - c.x, p.y - c.y) - radius; };
}

// Not an exact distance, but close enough near the edge for anti-aliasing.
Shape ellipse(Point c, float rx, float ry) {
    return [=](Point p) {
        float dx = (p.x - c.x) / rx, dy = (p.y - c.y) / ry;
        float k = length(dx, dy);
        float gx = dx / rx, gy = dy / ry;  // gradient of k, up to the factor 1/k
        float g = length(gx, gy);
        // At the centre the gradient is zero and the division below would fail. The distance to
        // the nearest edge is the shorter radius.
        if (k == 0 || g == 0) return -std::min(rx, ry);
        // Divides k - 1 by the gradient's length g / k. With rx = 4, ry = 2 and a point 6 to the
        // right of the centre, k = 1.5 and g = 0.375, giving 0.5 * 1.5 / 0.375 = 2, the true
        // distance.
        return (k - 1) * k / g;
    };
}

Shape capsule(Point a, Point b, float radius) {
    return [=](Point p) {
        float px = p.x - a.x, py = p.y - a.y, ex = b.x - a.x, ey = b.y - a.y;
        // t is the place of the nearest point along the segment, and the clamp makes the ends
        // round. a and b must differ, since the squared length is the divisor.
        float t = std::clamp((px * ex + py * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
        return length(px - ex * t, py - ey * t) - radius;
    };
}

Shape polygon(std::vector<Point> v) {
    // d keeps the smallest squared distance to an edge, so one square root at the end is enough.
    // The first round pairs the last vertex with the first, which closes the outline without
    // repeating a point. The list must not be empty, and neighbouring points must differ.
    return [v = std::move(v)](Point p) {
        float d = (p.x - v[0].x) * (p.x - v[0].x) + (p.y - v[0].y) * (p.y - v[0].y);
        float s = 1;
        for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
            float ex = v[j].x - v[i].x, ey = v[j].y - v[i].y, wx = p.x - v[i].x, wy = p.y - v[i].y;
            float t = std::clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
            float bx = wx - ex * t, by = wy - ey * t;
            d = std::min(d, bx * bx + by * by);
            // Flips the sign for each edge that a horizontal ray from p crosses, so an odd number
            // of crossings means inside. Rising and falling edges are both handled, so the winding
            // direction does not matter. Pairing >= with < counts a vertex shared by two edges
            // once.
            bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = ex * wy> ey * wx;
            if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
        }
        return s * std::sqrt(d);
    };
}

// The nearer edge wins in a union. In these combinations the sign is exact, but away from the edge
// the value may differ from the true distance.
Shape unite(Shape a, Shape b) {
    return [=](Point p) { return std::min(a(p), b(p)); };
}
Shape intersect(Shape a, Shape b) {
    return [=](Point p) { return std::max(a(p), b(p)); };
}
// Negating b swaps its inside and outside, so this is the intersection of a with everything
// outside b.
Shape subtract(Shape a, Shape b) {
    return [=](Point p) { return std::max(a(p), -b(p)); };
}
Shape outline(Shape s, float width) {
    return [=](Point p) {
        float d = s(p);
        // Keeps a band that lies inside the edge. With width 2, d = -1 gives -1 and is kept, while
        // d = -3 gives 1 and is cut out.
        return std::max(d, -d - width);
    };
}
Shape grow(Shape s, float amount) {
    return [=](Point p) { return s(p) - amount; };
}

void fill(Canvas& canvas, const Shape& shape, const Paint& paint) {
    Image& im = canvas.image;
    for (int y = 0; y < im.height; ++y) {
        for (int x = 0; x < im.width; ++x) {
            // Samples at the pixel's centre, converted to units because shapes and paints work in
            // units.
            Point p{(float(x) + 0.5f) / canvas.scale, (float(y) + 0.5f) / canvas.scale};
            // Coverage falls from 1 to 0 over one pixel centred on the edge. At scale 4 a point
            // 0.0625 units outside is 0.25 pixels away and gets 0.25. The factor must be applied
            // to the distance first, or the soft edge would widen with the scale.
            float cover = std::clamp(0.5f - shape(p) * canvas.scale, 0.0f, 1.0f);
            if (cover > 0) blend(&im.px[(size_t(y) * size_t(im.width) + size_t(x)) * 4], paint(p), cover);
        }
    }
}

void fill(Canvas& canvas, const Shape& shape, Colour colour) {
    fill(canvas, shape, [colour](Point) { return colour; });
}

// Above y0 and below y1 the end colours continue. From 10 to 30, y = 15 gives t = 0.25. The two
// positions must differ.
Paint vertical_gradient(float y0, Colour top, float y1, Colour bottom) {
    return [=](Point p) { return mix(top, bottom, std::clamp((p.y - y0) / (y1 - y0), 0.0f, 1.0f)); };
}

Paint horizontal_gradient(float x0, Colour left, float x1, Colour right) {
    return [=](Point p) { return mix(left, right, std::clamp((p.x - x0) / (x1 - x0), 0.0f, 1.0f)); };
}

// ---------------------------------------------------------------- text

struct Font {
    FT_Face face = nullptr;
};

static FT_Library library() {
    // Started once on first use and shared by all faces. If it fails the handle stays null, which
    // open_fonts tests before loading anything.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        FT_Init_FreeType(&l);
        return l;
    }();
    return lib;
}

std::string open_fonts(const std::string& folder, Fonts& out) {
    if (!library()) return "FreeType did not start";
    // The slots are filled in order, so if the bold font fails the regular one is already open and
    // set.
    for (auto [file, slot] : {std::pair{"DejaVuSans.ttf", &out.regular}, {"DejaVuSans-Bold.ttf", &out.bold}}) {
        std::string path = folder + "/" + file;
        auto* font = new Font;
        if (FT_New_Face(library(), path.c_str(), 0, &font->face) != 0) {
            delete font;
            return "cannot open the font " + path;
        }
        *slot = font;
    }
    return {};
}

static std::vector<uint32_t> code_points(std::string_view s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        auto b = uint8_t(s[i]);
        // The lead byte tells how many bytes follow, and the mask keeps its payload bits. C3 A9
        // has one extra byte: 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9. Input should be valid
        // UTF-8, though a sequence cut off at the end does not read past the text.
        int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        uint32_t cp = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra && i + size_t(k) < s.size(); ++k)
            cp = (cp << 6) | (uint8_t(s[i + size_t(k)]) & 0x3F);
        out.push_back(cp);
        i += size_t(extra) + 1;
    }
    return out;
}

// Pen positions in units, from unscaled metrics, so that measuring and
// drawing agree exactly whatever the pixel size.
struct Placed {
    FT_UInt glyph;
    float x;
};
static std::vector<Placed> lay_out(const Font& font, std::string_view utf8, float size, float tracking, float* width) {
    FT_Face face = font.face;
    float per_unit = size / float(face->units_per_EM);
    std::vector<Placed> out;
    float pen = 0;
    FT_UInt prev = 0;
    for (uint32_t cp : code_points(utf8)) {
        FT_UInt g = FT_Get_Char_Index(face, cp);
        // Glyph 0 is the font's missing glyph, so no kerning is looked up after it or before the
        // first character.
        if (prev && FT_HAS_KERNING(face)) {
            FT_Vector k{};
            FT_Get_Kerning(face, prev, g, FT_KERNING_UNSCALED, &k);
            pen += float(k.x) * per_unit;
        }
        // Tracking goes between glyphs only, so the width has none after the last one.
        if (!out.empty()) pen += tracking;
        out.push_back({g, pen});
        // FT_LOAD_NO_SCALE gives the advance in font units. With 2048 units per em and size 16, an
        // advance of 1024 moves the pen by 8.
        FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE);
        pen += float(face->glyph->metrics.horiAdvance) * per_unit;
        prev = g;
    }
    if (width) *width = pen;
    return out;
}

float text_width(const Font& font, std::string_view utf8, float size, float tracking) {
    float w = 0;
    lay_out(font, utf8, size, tracking, &w);
    return w;
}

float cap_height(const Font& font, float size) {
    // Measures the outline of a capital H in font units, so the result does not depend on the
    // pixel size last set on the face.
    FT_Load_Glyph(font.face, FT_Get_Char_Index(font.face, 'H'), FT_LOAD_NO_SCALE);
    return float(font.face->glyph->metrics.height) * size / float(font.face->units_per_EM);
}

void draw_text(Canvas& canvas, const Font& font, std::string_view utf8, Point start, float size, Colour colour,
               float tracking) {
    FT_Face face = font.face;
    // FreeType takes sizes in 1/64 point, and at 72 dpi a point is one pixel. Size 16 at scale 2
    // gives 2048, which is 32 pixels. start is the pen position on the baseline.
    FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(size * canvas.scale * 64)), 72, 72);
    Image& im = canvas.image;
    float base_y = start.y * canvas.scale;
    float iy = std::floor(base_y);
    // The whole layout is computed before the first pass, so its glyph loads cannot overwrite the
    // slot being drawn.
    for (const Placed& g : lay_out(font, utf8, size, tracking, nullptr)) {
        float gx = (start.x + g.x) * canvas.scale;
        float ix = std::floor(gx);
        // The fraction of a pixel goes into the outline, so glyphs sit at
        // their exact positions.
        FT_Vector delta{FT_Pos(std::lround((gx - ix) * 64)), FT_Pos(-std::lround((base_y - iy) * 64))};
        FT_Set_Transform(face, nullptr, &delta);
        // Hinting would snap outlines to whole pixels and undo the fractional shift. A glyph that
        // fails to load is skipped, but the later ones keep their positions.
        if (FT_Load_Glyph(face, g.glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) continue;
        const FT_Bitmap& bm = face->glyph->bitmap;
        int left = int(ix) + face->glyph->bitmap_left, top = int(iy) - face->glyph->bitmap_top;
        for (unsigned r = 0; r < bm.rows; ++r) {
            for (unsigned c = 0; c < bm.width; ++c) {
                int x = left + int(c), y = top + int(r);
                if (x < 0 || y < 0 || x >= im.width || y >= im.height) continue;
                float cover = float(bm.buffer[r * unsigned(bm.pitch) + c]) / 255.0f;
                blend(&im.px[(size_t(y) * size_t(im.width) + size_t(x)) * 4], colour, cover);
            }
        }
    }
    // The transform stays on the face, so without this reset the last glyph's shift would carry
    // over to later loads.
    FT_Set_Transform(face, nullptr, nullptr);
}

// ---------------------------------------------------------------- scaling

void blit_scaled(Image& target, const Image& source, float x, float y, float w, float h, float opacity) {
    // Takes the pixels whose centres lie in the half-open span from x to x + w. With x = 2.3 and w
    // = 4 these are pixels 2 to 5, so images placed side by side do not draw a shared edge twice.
    int x0 = std::max(0, int(std::ceil(x - 0.5f))), x1 = std::min(target.width, int(std::ceil(x + w - 0.5f)));
    int y0 = std::max(0, int(std::ceil(y - 0.5f))), y1 = std::min(target.height, int(std::ceil(y + h - 0.5f)));
    // Repeats the border pixels outward, since the four samples below can reach one pixel outside.
    // The source must not be empty.
    auto at = [&](int sx, int sy) {
        sx = std::clamp(sx, 0, source.width - 1);
        sy = std::clamp(sy, 0, source.height - 1);
        return &source.px[(size_t(sy) * size_t(source.width) + size_t(sx)) * 4];
    };
    for (int ty = y0; ty < y1; ++ty) {
        // Maps the target pixel's centre into the source, where the -0.5 makes whole numbers fall
        // on pixel centres. Shrinking 8 rows to 4 puts target row 0 at 0.5, an even mix of rows 0
        // and 1.
        float v = (float(ty) + 0.5f - y) * float(source.height) / h - 0.5f;
        int sy = int(std::floor(v));
        float fy = v - float(sy);
        for (int tx = x0; tx < x1; ++tx) {
            float u = (float(tx) + 0.5f - x) * float(source.width) / w - 0.5f;
            int sx = int(std::floor(u));
            float fx = u - float(sx);
            float s[4];
            for (int k = 0; k < 4; ++k) {
                float top = at(sx, sy)[k] * (1 - fx) + at(sx + 1, sy)[k] * fx;
                float bottom = at(sx, sy + 1)[k] * (1 - fx) + at(sx + 1, sy + 1)[k] * fx;
                // Opacity scales all four channels because the pixels are premultiplied. Scaling
                // alpha alone would make the colours too bright.
                s[k] = (top * (1 - fy) + bottom * fy) * opacity;
            }
            float* d = &target.px[(size_t(ty) * size_t(target.width) + size_t(tx)) * 4];
            for (int k = 0; k < 4; ++k) d[k] = s[k] + d[k] * (1 - s[3]);
        }
    }
}

// ---------------------------------------------------------------- output

std::vector<uint8_t> to_rgba8(const Image& im) {
    size_t n = size_t(im.width) * size_t(im.height);
    std::vector<uint8_t> out(n * 4, 0);
    std::vector<float> colour(n * 3, 0.0f);
    std::vector<uint8_t> known(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const float* p = &im.px[i * 4];
        long a = std::lround(std::clamp(p[3], 0.0f, 1.0f) * 255.0f);
        out[i * 4 + 3] = uint8_t(a);
        // Alpha that rounds to 0 is treated as fully transparent, which also keeps the division
        // below away from zero.
        if (a == 0) continue;
        // Undoes the premultiplication: a stored 0.25 at alpha 0.5 becomes 0.5. The clamp catches
        // rounding slightly above 1.
        for (int k = 0; k < 3; ++k) colour[i * 3 + size_t(k)] = std::clamp(p[k] / p[3], 0.0f, 1.0f);
        known[i] = 1;
    }
    // Spread colours a few pixels into the transparent area, one ring per pass.
    const int w = im.width, h = im.height;
    for (int pass = 0; pass < 8; ++pass) {
        // New pixels are marked in a copy, so one filled in this pass is not a source until the
        // next. Marking known directly would smear colours along the scan direction.
        std::vector<uint8_t> next = known;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                size_t i = size_t(y) * size_t(w) + size_t(x);
                if (known[i]) continue;
                float sum[3] = {0, 0, 0};
                int count = 0;
                const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
                for (int k = 0; k < 4; ++k) {
                    if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h) continue;
                    size_t j = size_t(ny[k]) * size_t(w) + size_t(nx[k]);
                    if (!known[j]) continue;
                    for (int c = 0; c < 3; ++c) sum[c] += colour[j * 3 + size_t(c)];
                    ++count;
                }
                if (count == 0) continue;
                // Averages the known direct neighbours. Alpha stays 0, so the picture looks the
                // same, but filtering the straight-alpha result no longer mixes black into its
                // edges. Pixels more than 8 steps away stay black.
                for (int c = 0; c < 3; ++c) colour[i * 3 + size_t(c)] = sum[c] / float(count);
                next[i] = 1;
            }
        }
        known = std::move(next);
    }
    for (size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) out[i * 4 + size_t(k)] = uint8_t(std::lround(colour[i * 3 + size_t(k)] * 255.0f));
    return out;
}

}  // namespace tools
