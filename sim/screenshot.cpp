/*
 * Draws a list of calls in software onto an RGBA canvas, and moves such canvases in and out of PNG
 * files through libpng's simplified API. Call positions and sizes are fractions of the canvas,
 * scaled to pixels just before drawing. Rectangles, pictures and glyphs all end in the same
 * source-over blend, which keeps the canvas opaque. Calls are drawn in list order, so a later one
 * covers an earlier one; pictures and the font are loaded when a call first needs them and last
 * for that one frame.
 */
#include "sim/screenshot.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "sim/sim_platform.h"

namespace wk::sim {

namespace {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;  // 0..1, straight alpha
};

// 0xRRGGBBAA, as the host defines its colours.
Rgba unpack(uint32_t colour) {
    return {float((colour >> 24) & 0xFF) / 255.0f, float((colour >> 16) & 0xFF) / 255.0f,
            float((colour >> 8) & 0xFF) / 255.0f, float(colour & 0xFF) / 255.0f};
}

// Clamping comes first, because a value past 255 would wrap when narrowed to a byte. The result is
// rounded, not cut: 0.6 gives 153.
uint8_t to_byte(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// Source-over onto the (opaque) canvas.
void blend(Image& canvas, int x, int y, const Rgba& c) {
    // Clipping happens here for each pixel, so glyph drawing can pass coordinates that lie partly
    // or wholly off the canvas.
    if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height || c.a <= 0.0f) return;
    uint8_t* p = canvas.pixel(x, y);
    float a = std::min(c.a, 1.0f);
    // For example, white at alpha 0.5 over a channel of 51 (0.2) gives 0.5 + 0.2 * 0.5 = 0.6,
    // stored as 153.
    p[0] = to_byte(c.r * a + float(p[0]) / 255.0f * (1.0f - a));
    p[1] = to_byte(c.g * a + float(p[1]) / 255.0f * (1.0f - a));
    p[2] = to_byte(c.b * a + float(p[2]) / 255.0f * (1.0f - a));
    p[3] = 255;
}

// The pixels whose centres lie in [from, to): first and one past the last.
struct Span {
    int first = 0;
    int end = 0;
};
Span pixel_span(float from, float to, int limit) {
    // Pixel i has its centre at i + 0.5, so the first one inside is ceil(from - 0.5). The range
    // [1.5, 3.5) gives first 1 and end 3, that is pixels 1 and 2. Shapes that share an edge
    // therefore neither overlap nor leave a gap.
    int first = int(std::ceil(from - 0.5f));
    int end = int(std::ceil(to - 0.5f));
    // A range off the canvas or of negative length can leave end at or below first; the callers'
    // loops then run zero times.
    return {std::max(first, 0), std::min(end, limit)};
}

void draw_rect(Image& canvas, const DrawCall& call) {
    const float w = float(canvas.width), h = float(canvas.height);
    Span xs = pixel_span(call.x * w, (call.x + call.w) * w, canvas.width);
    Span ys = pixel_span(call.y * h, (call.y + call.h) * h, canvas.height);
    Rgba c = unpack(call.colour);
    for (int y = ys.first; y < ys.end; ++y)
        for (int x = xs.first; x < xs.end; ++x) blend(canvas, x, y, c);
}

// Premultiplied bilinear sample at source coordinates (u, v) in pixels,
// clamped to the picture's edge.
Rgba sample(const Image& src, float u, float v) {
    // Needs a picture at least one pixel wide and high, or the upper bound would fall below the
    // lower one; draw_image checks this.
    u = std::clamp(u, 0.0f, float(src.width - 1));
    v = std::clamp(v, 0.0f, float(src.height - 1));
    int x0 = int(u), y0 = int(v);
    // In the last column or row both neighbours are the same pixel, so nothing past the edge is
    // read.
    int x1 = std::min(x0 + 1, src.width - 1), y1 = std::min(y0 + 1, src.height - 1);
    float fx = u - float(x0), fy = v - float(y0);
    Rgba out;
    auto add = [&](int x, int y, float weight) {
        const uint8_t* p = src.pixel(x, y);
        // Colour is weighted by alpha before it is summed, so the hidden colour of transparent
        // pixels cannot bleed into the edges of a shape.
        float a = float(p[3]) / 255.0f * weight;
        out.r += float(p[0]) / 255.0f * a;
        out.g += float(p[1]) / 255.0f * a;
        out.b += float(p[2]) / 255.0f * a;
        out.a += a;
    };
    add(x0, y0, (1 - fx) * (1 - fy));
    add(x1, y0, fx * (1 - fy));
    add(x0, y1, (1 - fx) * fy);
    add(x1, y1, fx * fy);
    return out;
}

void draw_image(Image& canvas, const DrawCall& call, const Image& src) {
    // The sizes are divisors in the mapping below, so zero must not get past here.
    if (src.width == 0 || src.height == 0 || call.w <= 0.0f || call.h <= 0.0f) return;
    const float w = float(canvas.width), h = float(canvas.height);
    const float x0 = call.x * w, y0 = call.y * h, dw = call.w * w, dh = call.h * h;
    const float opacity = std::clamp(call.opacity, 0.0f, 1.0f);
    Span xs = pixel_span(x0, x0 + dw, canvas.width);
    Span ys = pixel_span(y0, y0 + dh, canvas.height);
    for (int y = ys.first; y < ys.end; ++y) {
        // Maps the centre of a canvas row to source rows. With 4 source rows drawn over 8 canvas
        // rows from y0 = 0, row 1 gives 1.5 / 8 * 4 - 0.5 = 0.25, a quarter of the way from source
        // row 0 to row 1.
        float v = (float(y) + 0.5f - y0) / dh * float(src.height) - 0.5f;
        for (int x = xs.first; x < xs.end; ++x) {
            float u = (float(x) + 0.5f - x0) / dw * float(src.width) - 0.5f;
            Rgba c = sample(src, u, v);
            // Also keeps the division below away from zero.
            if (c.a <= 0.0f) continue;
            // Undoes the premultiplication, since blend takes straight alpha; the call's opacity
            // scales the alpha alone.
            c = {c.r / c.a, c.g / c.a, c.b / c.a, c.a * opacity};
            blend(canvas, x, y, c);
        }
    }
}

// Code points of UTF-8 text; bad bytes become U+FFFD.
std::vector<char32_t> code_points(const std::string& text) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = text[i];
        // The top bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes. A stray
        // continuation byte such as 0xA9 matches no case and gets 0.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Only one byte is consumed here, so decoding picks up again at the very next byte.
        if (len == 0 || i + len > text.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The lead byte keeps only its payload bits, and each following byte adds six more: 0xC3
        // 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (char32_t(text[i + k]) & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

// Owns one FreeType library and one face. When either fails to load, face_ stays null and draw
// does nothing, so callers need no check. Copying is off because two owners would release the same
// handles.
class Font {
public:
    Font() {
        if (FT_Init_FreeType(&library_) != 0) return;
        if (FT_New_Face(library_, kScreenshotFont, 0, &face_) != 0) face_ = nullptr;
    }
    ~Font() {
        // The face goes first: closing the library releases the faces still open in it.
        if (face_ != nullptr) FT_Done_Face(face_);
        if (library_ != nullptr) FT_Done_FreeType(library_);
    }
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Text `pixels` high with its top at (left, top).
    void draw(Image& canvas, const std::string& text, float left, float top, float pixels, const Rgba& colour) {
        if (face_ == nullptr || pixels < 1.0f) return;
        if (FT_Set_Pixel_Sizes(face_, 0, FT_UInt(std::lround(pixels))) != 0) return;
        // FreeType gives these metrics in 1/64 pixel, so an ascender of 960 puts the baseline 15
        // pixels below the top.
        const float baseline = top + float(face_->size->metrics.ascender) / 64.0f;
        float pen = left;
        FT_UInt previous = 0;
        for (char32_t cp : code_points(text)) {
            FT_UInt glyph = FT_Get_Char_Index(face_, cp);
            // Index 0 means the font has no such character, so there is no pair to kern.
            if (previous != 0 && glyph != 0 && FT_HAS_KERNING(face_)) {
                FT_Vector kern;
                if (FT_Get_Kerning(face_, previous, glyph, FT_KERNING_DEFAULT, &kern) == 0)
                    pen += float(kern.x) / 64.0f;
            }
            previous = glyph;
            if (FT_Load_Glyph(face_, glyph, FT_LOAD_RENDER) != 0) continue;
            const FT_GlyphSlot slot = face_->glyph;
            const FT_Bitmap& bitmap = slot->bitmap;
            const int ox = int(std::lround(pen)) + slot->bitmap_left;
            // bitmap_top counts upwards from the baseline while canvas rows count downwards, hence
            // the subtraction.
            const int oy = int(std::lround(baseline)) - slot->bitmap_top;
            for (unsigned row = 0; row < bitmap.rows; ++row) {
                for (unsigned col = 0; col < bitmap.width; ++col) {
                    // Rows are pitch bytes apart, which can differ from the width. The cast keeps
                    // the product signed, as pitch may be negative.
                    uint8_t coverage = bitmap.buffer[int(row) * bitmap.pitch + int(col)];
                    if (coverage == 0) continue;
                    Rgba c = colour;
                    c.a *= float(coverage) / 255.0f;
                    blend(canvas, ox + int(col), oy + int(row), c);
                }
            }
            pen += float(slot->advance.x) / 64.0f;
        }
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

}  // namespace

std::array<uint8_t, 3> background_colour(int y, int height) {
    constexpr float kSky[3] = {52, 62, 88};
    constexpr float kStreet[3] = {18, 17, 22};
    // Runs from 0 on the top row to 1 on the bottom one; a single row takes the sky colour instead
    // of dividing by zero. Row 1 of 3 has t = 0.5 and red 52 - 17 = 35.
    const float t = height > 1 ? float(y) / float(height - 1) : 0.0f;
    std::array<uint8_t, 3> out;
    for (int i = 0; i < 3; ++i) out[i] = uint8_t(std::lround(kSky[i] + (kStreet[i] - kSky[i]) * t));
    return out;
}

Image render_frame(int width, int height, const std::vector<DrawCall>& draws,
                   const std::vector<std::string>& texture_paths) {
    Image canvas;
    canvas.width = std::max(width, 0);
    canvas.height = std::max(height, 0);
    // Widened before multiplying, so a large canvas does not overflow int.
    canvas.rgba.resize(size_t(canvas.width) * size_t(canvas.height) * 4);
    for (int y = 0; y < canvas.height; ++y) {
        std::array<uint8_t, 3> c = background_colour(y, canvas.height);
        for (int x = 0; x < canvas.width; ++x) {
            uint8_t* p = canvas.pixel(x, y);
            p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
        }
    }

    // A file that fails to decode is kept as an empty entry, so it is not tried again for later
    // calls of the frame.
    std::map<int32_t, std::optional<Image>> pictures;  // decoded once per frame
    std::optional<Font> font;
    for (const DrawCall& call : draws) {
        switch (call.kind) {
            case DrawCall::Kind::Rect:
                draw_rect(canvas, call);
                break;
            case DrawCall::Kind::Image: {
                if (call.texture < 0 || size_t(call.texture) >= texture_paths.size()) break;
                auto found = pictures.find(call.texture);
                if (found == pictures.end())
                    found =
                        pictures.emplace(call.texture, read_png(local_path(texture_paths[size_t(call.texture)]))).first;
                if (found->second) draw_image(canvas, call, *found->second);
                break;
            }
            case DrawCall::Kind::Text:
                if (!font) font.emplace();
                font->draw(canvas, call.text, call.x * float(canvas.width), call.y * float(canvas.height),
                           call.size * float(canvas.height), unpack(call.colour));
                break;
        }
    }
    return canvas;
}

bool write_screenshot(const std::string& png_path, int width, int height, const std::vector<DrawCall>& draws,
                      const std::vector<std::string>& texture_paths) {
    if (width <= 0 || height <= 0) return false;
    return write_png(png_path, render_frame(width, height, draws, texture_paths));
}

std::optional<Image> read_png(const std::string& path) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    // libpng wants the structure zeroed and the version set before the first call.
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) return std::nullopt;
    // Set after the header is read and before PNG_IMAGE_SIZE, which depends on it; libpng then
    // converts whatever the file holds to 8-bit RGBA.
    png.format = PNG_FORMAT_RGBA;
    Image image;
    image.width = int(png.width);
    image.height = int(png.height);
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) == 0) {
        png_image_free(&png);
        return std::nullopt;
    }
    return image;
}

bool write_png(const std::string& path, const Image& image) {
    if (image.width <= 0 || image.height <= 0) return false;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr) != 0;
}

}  // namespace wk::sim
