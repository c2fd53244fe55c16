#include "src/draw/picture_name.h"

#include <charconv>
#include <cstring>

namespace wk {

PictureName& PictureName::add(std::string_view part) {
    if (overflow || part.size() > kCapacity - size) {
        overflow = true;
        return *this;
    }
    std::memcpy(text + size, part.data(), part.size());
    size += part.size();
    return *this;
}

PictureName& PictureName::add(uint64_t number) {
    char digits[20];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
    return add(std::string_view(digits, size_t(end - digits)));
}

std::optional<Picture> lookup_key_picture(DrawContext& context, std::string_view prefix, KeyAction action) {
    PictureName name;
    name.add(prefix).add(key_name(bound_keys()[action]));
    return lookup_texture(context, name.view());
}

}  // namespace wk
