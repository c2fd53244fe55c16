// A small anti-aliased rasteriser for the shipped pictures: shapes are signed
// distance functions in layout units, text comes from FreeType outlines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// Straight (not premultiplied) colour, each channel 0..1.
struct Colour {
    float r = 0, g = 0, b = 0, a = 0;
};
Colour rgba(uint32_t rrggbbaa);
Colour faded(Colour c, float alpha_factor);
Colour mix(Colour a, Colour b, float t);

// Premultiplied RGBA pixels, row by row from the top.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<float> px;  // 4 floats per pixel
};

// A picture being drawn: coordinates are layout units, `scale` pixels each.
struct Canvas {
    Image image;
    float scale = 1;
};
Canvas make_canvas(int width_units, int height_units, int scale);

struct Point {
    float x = 0, y = 0;
};

// Signed distance in units at a point: negative inside, positive outside.
using Shape = std::function<float(Point)>;
using Paint = std::function<Colour(Point)>;

Shape round_rect(float x0, float y0, float x1, float y1, float radius);
Shape circle(Point centre, float radius);
Shape ellipse(Point centre, float rx, float ry);
Shape capsule(Point a, Point b, float radius);  // a thick line with round ends
Shape polygon(std::vector<Point> points);
Shape unite(Shape a, Shape b);
Shape intersect(Shape a, Shape b);
Shape subtract(Shape a, Shape b);
Shape outline(Shape s, float width);  // a band of `width` just inside the edge
Shape grow(Shape s, float amount);

// Composites a shape over the canvas, with coverage from the distance.
void fill(Canvas& canvas, const Shape& shape, Colour colour);
void fill(Canvas& canvas, const Shape& shape, const Paint& paint);
Paint vertical_gradient(float y0, Colour top, float y1, Colour bottom);
Paint horizontal_gradient(float x0, Colour left, float x1, Colour right);

// A FreeType face; text sizes are the em size in units.
struct Font;
struct Fonts {
    Font* regular = nullptr;
    Font* bold = nullptr;
};
// Opens DejaVuSans.ttf and DejaVuSans-Bold.ttf in the folder; empty text on
// success, else what went wrong.
std::string open_fonts(const std::string& folder, Fonts& out);

// Horizontal advance of the text in units (with kerning and extra spacing
// between letters).
float text_width(const Font& font, std::string_view utf8, float size, float tracking = 0);
// Height of a capital letter above the baseline, in units.
float cap_height(const Font& font, float size);
void draw_text(Canvas& canvas, const Font& font, std::string_view utf8, Point baseline_start, float size, Colour colour,
               float tracking = 0);

// Draws `source` over `target` with its top-left at (x, y) pixels, resized to
// w x h pixels with bilinear sampling (how the game scales a texture).
void blit_scaled(Image& target, const Image& source, float x, float y, float w, float h, float opacity = 1);

// Straight-alpha 8-bit RGBA; fully transparent pixels take the colour of
// their visible neighbours so that a filtered edge does not darken.
std::vector<uint8_t> to_rgba8(const Image& image);

}  // namespace tools
