/*
 * Turns an action's current binding into pictures, building each name in a fixed buffer before the
 * texture lookup. A key gives one cap, a pad chord up to three in drawing order. A missing key or
 * button marks the row incomplete, and the order hints then skip it.
 */
#include "src/draw/picture_name.h"

#include <charconv>
#include <cstring>

#include "src/keys/pad_buttons.h"

namespace wk {

PictureName& PictureName::add(std::string_view part) {
    // size never exceeds kCapacity, so the subtraction cannot wrap; with 30 bytes held, a 3-byte
    // part overflows, and later parts are refused too.
    if (overflow || part.size() > kCapacity - size) {
        overflow = true;
        return *this;
    }
    std::memcpy(text + size, part.data(), part.size());
    size += part.size();
    return *this;
}

PictureName& PictureName::add(uint64_t number) {
    // The largest uint64_t has 20 digits, so to_chars always has room.
    char digits[20];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
    return add(std::string_view(digits, size_t(end - digits)));
}

std::optional<Picture> lookup_key_picture(DrawContext& context, std::string_view prefix, KeyAction action) {
    PictureName name;
    name.add(prefix).add(key_name(bound_keys()[action]));
    return lookup_texture(context, name.view());
}

namespace {

void add_cap(CapRow& row, std::optional<Picture> cap, bool needed) {
    if (cap)
        row.picture[row.count++] = *cap;
    else if (needed)
        row.complete = false;
}

std::optional<Picture> pad_picture(DrawContext& context, std::string_view prefix, std::string_view name) {
    PictureName picture;
    picture.add(prefix).add(name);
    return lookup_texture(context, picture.view());
}

}  // namespace

float CapRow::width() const {
    float w = 0.0f;
    // No gap after the last cap: widths 20, 10, 20 give 54.
    for (size_t i = 0; i < count; ++i) w += picture[i].width + (i + 1 < count ? kChordGap : 0.0f);
    return w;
}

CapRow lookup_binding_caps(DrawContext& context, KeyAction action, bool pad, std::string_view key_prefix,
                           std::string_view pad_prefix) {
    CapRow row;
    if (!pad) {
        add_cap(row, lookup_key_picture(context, key_prefix, action), true);
        return row;
    }
    const PadBinding& binding = bound_pad_keys()[action];
    if (binding.held != 0) {
        add_cap(row, pad_picture(context, pad_prefix, pad_button_name(binding.held)), true);
        // Optional: a chord without its plus still counts as complete.
        add_cap(row, pad_picture(context, pad_prefix, "plus"), false);
    }
    add_cap(row, pad_picture(context, pad_prefix, pad_button_name(binding.button)), true);
    return row;
}

}  // namespace wk
