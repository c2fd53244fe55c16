// Screenshots: rectangles in the host's 0xRRGGBBAA colours, pictures scaled
// and faded, text set in a real font, and the PNG written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>

#include "sim/screenshot.h"

using namespace wk::sim;

namespace {

// The position and size are fractions of the frame, not pixels: x and w of its width, y and h of
// its height. So 0.1f for x in a frame 100 pixels wide is column 10, and 0.1f for y in one 50 high
// is row 5.
DrawCall rect(float x, float y, float w, float h, uint32_t colour) {
    DrawCall c;
    c.kind = DrawCall::Kind::Rect;
    c.x = x, c.y = y, c.w = w, c.h = h, c.colour = colour;
    return c;
}

// Drops the fourth byte, alpha, so the checks compare visible colour only. x and y must lie inside
// the image.
std::array<int, 3> rgb(const Image& image, int x, int y) {
    const uint8_t* p = image.pixel(x, y);
    return {p[0], p[1], p[2]};
}

// The colour depends on the row alone, so one expected value serves every column of that row.
std::array<int, 3> background(int y, int height) {
    auto c = background_colour(y, height);
    return {c[0], c[1], c[2]};
}

// a over the background at row y, rounded like the renderer.
std::array<int, 3> over_background(std::array<int, 3> colour, double alpha, int y, int height) {
    std::array<int, 3> bg = background(y, height), out;
    // For example, a channel of 255 at alpha 128/255 over a background of 20 gives 128 + 9.96,
    // rounded to 138.
    for (int i = 0; i < 3; ++i) out[i] = int(std::lround(colour[i] * alpha + bg[i] * (1 - alpha)));
    return out;
}

void expect_near(std::array<int, 3> got, std::array<int, 3> want, int tolerance, const char* what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << what << " channel " << i;
}

// A folder of its own for each test, removed afterwards.
struct TempDir {
    std::string path;
    TempDir() {
        // mkdtemp overwrites the X's in this buffer, so it has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/wk-shot-XXXXXX";
        path = mkdtemp(tmpl);
    }
    // Being a destructor, this also runs when an ASSERT leaves the test early.
    ~TempDir() { std::filesystem::remove_all(path); }
};

}  // namespace

TEST(Screenshot, BackgroundIsADarkGradient) {
    Image image = render_frame(40, 100, {}, {});
    EXPECT_EQ(rgb(image, 0, 0), background(0, 100));
    EXPECT_EQ(rgb(image, 39, 99), background(99, 100));
    EXPECT_NE(background(0, 100), background(99, 100));
    for (int v : background(50, 100)) EXPECT_LT(v, 100);
}

TEST(Screenshot, RectanglesUseRedInTheTopByteAndAlphaInTheLow) {
    // Opaque red over [10, 30) x [5, 15), half-transparent blue over [50, 60) x [20, 40).
    std::vector<DrawCall> draws = {rect(0.1f, 0.1f, 0.2f, 0.2f, 0xFF0000FF), rect(0.5f, 0.4f, 0.1f, 0.4f, 0x0000FF80)};
    Image image = render_frame(100, 50, draws, {});
    // These pixels sit on the rectangle's edges: 10 and 29 are the first and last columns inside,
    // while 9, 30 and row 15 are just outside. A rectangle one pixel too wide or shifted by one
    // fails here.
    EXPECT_EQ(rgb(image, 10, 5), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(rgb(image, 29, 14), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(rgb(image, 9, 5), background(5, 50));
    EXPECT_EQ(rgb(image, 30, 14), background(14, 50));
    EXPECT_EQ(rgb(image, 10, 15), background(15, 50));
    // The low byte 0x80 is 128 of 255, about half. The tolerance of 1 leaves room for a different
    // rounding of the blend.
    expect_near(rgb(image, 55, 30), over_background({0, 0, 255}, 128 / 255.0, 30, 50), 1, "blue");
    EXPECT_EQ(rgb(image, 55, 19), background(19, 50));
}

TEST(Screenshot, PicturesAreScaledBilinearlyAndFadedByOpacity) {
    TempDir temp;
    const std::string& dir = temp.path;
    Image two{2, 1, {255, 0, 0, 255, 0, 0, 255, 255}};  // red | blue
    ASSERT_TRUE(write_png(dir + "/two.png", two));
    // Green with alpha 0: if the picture's own alpha were ignored, green would cover the
    // background at column 55.
    Image clear{1, 1, {0, 255, 0, 0}};
    ASSERT_TRUE(write_png(dir + "/clear.png", clear));

    DrawCall picture;
    picture.kind = DrawCall::Kind::Image;
    picture.texture = 0;
    picture.x = 0.0f, picture.y = 0.0f, picture.w = 0.2f, picture.h = 0.5f, picture.opacity = 1.0f;  // 20 x 10 px
    DrawCall faded = picture;
    faded.y = 0.5f, faded.opacity = 0.5f;
    DrawCall invisible = picture;
    invisible.texture = 1, invisible.x = 0.5f;
    DrawCall unknown = picture;
    // Index 7 is past the end of the two paths given below, so this draw must be skipped without
    // disturbing the others.
    unknown.texture = 7, unknown.x = 0.8f;

    // A draw names its picture by position in this list: 0 is two.png and 1 is clear.png.
    Image image = render_frame(100, 20, {picture, faded, invisible, unknown}, {dir + "/two.png", dir + "\\clear.png"});
    // The two source pixels are stretched over 20 columns. The outermost columns must stay pure,
    // so sampling at the border has to hold the edge colour.
    EXPECT_EQ(rgb(image, 0, 5), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(rgb(image, 19, 5), (std::array<int, 3>{0, 0, 255}));
    std::array<int, 3> middle = rgb(image, 10, 5);  // halfway: a mix of both
    // Nearest-pixel sampling would give pure red or pure blue here, leaving one of these two
    // channels at 0.
    EXPECT_GT(middle[0], 60);
    EXPECT_GT(middle[2], 60);
    EXPECT_EQ(middle[1], 0);
    EXPECT_EQ(rgb(image, 20, 5), background(5, 20));
    // The faded copy starts at 0.5 of 20 rows, so row 15 is in its middle.
    expect_near(rgb(image, 0, 15), over_background({255, 0, 0}, 0.5, 15, 20), 1, "faded red");
    EXPECT_EQ(rgb(image, 55, 5), background(5, 20));
    EXPECT_EQ(rgb(image, 85, 5), background(5, 20));
}

TEST(Screenshot, TextIsSetInTheFontBelowItsTop) {
    DrawCall text;
    text.kind = DrawCall::Kind::Text;
    text.text = "Wardkeep";
    text.x = 0.1f, text.y = 0.25f, text.size = 0.5f, text.colour = 0xFFFFFFFF;  // 50 px high from row 25
    Image image = render_frame(400, 100, {text}, {});
    int lit = 0, above = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 400; ++x) {
            // White text counts only where it is nearly solid; the dark background and faint glyph
            // edges stay below the limit.
            bool bright = rgb(image, x, y)[0] > 200;
            if (bright && y < 25) ++above;
            if (bright && y >= 25 && y < 75 && x >= 40) ++lit;
        }
    EXPECT_GT(lit, 200);
    // y names the top of the text. Were it taken as the baseline, the letters would stand above
    // row 25.
    EXPECT_EQ(above, 0);
}

TEST(Screenshot, WritesAPngOfTheWindowSize) {
    TempDir temp;
    const std::string path = temp.path + "/frame.png";
    std::vector<DrawCall> draws = {rect(0.25f, 0.25f, 0.5f, 0.5f, 0x20C040FF)};
    ASSERT_TRUE(write_screenshot(path, 64, 48, draws, {}));
    std::optional<Image> read = read_png(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->width, 64);
    EXPECT_EQ(read->height, 48);
    // PNG is lossless, so the file must give back the rendered bytes exactly, alpha included.
    EXPECT_EQ(read->rgba, render_frame(64, 48, draws, {}).rgba);
    EXPECT_EQ(rgb(*read, 32, 24), (std::array<int, 3>{0x20, 0xC0, 0x40}));
    // A frame without width is refused with false, and a missing file reads as an empty optional.
    EXPECT_FALSE(write_screenshot(path, 0, 48, draws, {}));
    EXPECT_FALSE(read_png(path + ".missing"));
}
