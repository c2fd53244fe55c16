// Picture name -> host texture and drawn size, creating each texture once.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "src/draw/draw_context.h"

namespace wk {

struct Picture {
    int32_t texture = -1;
    float width = 0.0f;   // layout units
    float height = 0.0f;  // layout units
};

// The banner's size when it comes from the data folder's banner.png.
inline constexpr PictureSize kFallbackBannerSize{460.0f, 160.0f};

// Loads ui\sizes.txt on the first call of the run. Names not listed there give
// nothing without touching any file; a listed picture's texture is created
// from ui\<name>.png the first time it is asked for, and a missing file is
// remembered as missing.
std::optional<Picture> lookup_texture(DrawContext& context, std::string_view name);

// The listed "banner" picture, else the data folder's banner.png at the
// fallback size.
std::optional<Picture> lookup_banner(DrawContext& context);

}  // namespace wk
