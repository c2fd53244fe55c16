// Every picture the module's drawing can look up, with its layout size and
// how to draw it, in the order ui\sizes.txt lists them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/canvas.h"

namespace tools {

// Texture pixels per layout unit: at 1080p a unit is about 1.07 pixels, at
// 4K about 2.1, so two pixels per unit stays sharp everywhere without being
// sampled down too far on small screens.
inline constexpr int kPixelsPerUnit = 2;

struct Picture {
    std::string name;  // ui\<name>.png and the word in ui\sizes.txt
    int width = 0;     // layout units
    int height = 0;
    std::function<void(Canvas&)> draw;
};

// Everything listed in ui\sizes.txt, "banner" first.
std::vector<Picture> ui_pictures(const Fonts& fonts);

// One line per picture: name, width and height in layout units.
std::string sizes_text(const std::vector<Picture>& pictures);

// Names a player can bind that a picture name can carry; key codes without a
// name ("?") get no key cap, since "?" cannot stand in a Windows file name.
const std::vector<std::string>& key_names();

// Pad button names a binding can carry (mpad-<name>, pad-<name>).
const std::vector<std::string>& pad_button_names();

// Labels for the composite preview: row names, in menu order.
const std::vector<std::string>& row_names();

}  // namespace tools
