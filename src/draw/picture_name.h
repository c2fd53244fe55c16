// Picture names built per frame ("cap-" + key name, "m-hire-on") in a fixed
// buffer, so drawing a frame allocates nothing.
#pragma once

#include <array>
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

// The caps that show an action's binding, left to right: the key's cap, or
// the pad button's, or a pad chord's two buttons with the plus between them
// (pad_prefix + "plus", left out when it is not listed). The caps' prefixes
// are "mcap-"/"mpad-" in the menu and "cap-"/"pad-" beside the order hints.
struct CapRow {
    std::array<Picture, 3> picture{};
    size_t count = 0;
    bool complete = true;  // every cap of the binding was found
    // Caps of one chord sit closer together than a cap and what follows it.
    static constexpr float kChordGap = 2.0f;
    float width() const;  // layout units, with the chord's gaps
};
CapRow lookup_binding_caps(DrawContext& context, KeyAction action, bool pad, std::string_view key_prefix,
                           std::string_view pad_prefix);

}  // namespace wk
