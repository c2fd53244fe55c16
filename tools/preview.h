// A full-screen preview of the pictures as the module lays them out.
#pragma once

#include <map>
#include <string>

#include "tools/canvas.h"
#include "tools/pictures.h"

namespace tools {

// 1920 x 1080: open menu on the `who` row, a notice below it, and three order
// hints at the bottom right, over a stand-in game scene.
Image render_preview(const std::map<std::string, Image>& images, const std::vector<Picture>& pictures,
                     const Fonts& fonts);

// Every picture enlarged `zoom` times, on a dark and on a light stripe, for
// looking at the details.
Image render_sheet(const std::map<std::string, Image>& images, const std::vector<Picture>& pictures, int zoom);

}  // namespace tools
