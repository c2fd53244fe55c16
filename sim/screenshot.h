// Renders one frame's drawing calls into a PNG picture of the window, as a
// player would see them over a dark game scene: rectangles, pictures from the
// PNG files their textures were made from, and text in a real font.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/host.h"

namespace wk::sim {

// Straight (not premultiplied) 8-bit RGBA, rows top to bottom.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    uint8_t* pixel(int x, int y) { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    const uint8_t* pixel(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

// The font text is set in.
inline constexpr const char* kScreenshotFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The opaque background of row y of a picture `height` rows high: a dusk
// sky fading into a dark street.
std::array<uint8_t, 3> background_colour(int y, int height);

// Draws the calls in order over the background. texture_paths maps a texture
// id to the file it was created from (SimHost::textures()); paths are module
// paths (backslashes allowed). Unknown ids and unreadable files are skipped,
// and so is text when the font cannot be loaded.
Image render_frame(int width, int height, const std::vector<DrawCall>& draws,
                   const std::vector<std::string>& texture_paths);

// render_frame written as a PNG file; false when it could not be written.
bool write_screenshot(const std::string& png_path, int width, int height, const std::vector<DrawCall>& draws,
                      const std::vector<std::string>& texture_paths);

// PNG files in and out (local paths).
std::optional<Image> read_png(const std::string& path);
bool write_png(const std::string& path, const Image& image);

}  // namespace wk::sim
