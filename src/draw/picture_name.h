// Picture names built per frame ("cap-" + key name, "m-hire-on") in a fixed
// buffer, so drawing a frame allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "src/draw/texture_cache.h"
#include "src/keys/key_bindings.h"

namespace wk {

struct PictureName {
    static constexpr size_t kCapacity = 32;
    char text[kCapacity];
    size_t size = 0;
    bool overflow = false;  // a name that does not fit names no picture

    PictureName& add(std::string_view part);
    PictureName& add(uint64_t number);  // in decimal
    std::string_view view() const { return overflow ? std::string_view() : std::string_view(text, size); }
};

// The picture of the key bound to an action: prefix + key name.
std::optional<Picture> lookup_key_picture(DrawContext& context, std::string_view prefix, KeyAction action);

}  // namespace wk
