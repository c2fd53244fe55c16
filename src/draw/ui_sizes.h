// Picture sizes in layout units, read from ui\sizes.txt: one line per picture,
// "name width height", later lines winning.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace wk {

// Lets the picture maps be searched with a string_view, so a lookup by a name
// built in a stack buffer allocates nothing.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};
template <typename Value>
using NameMap = std::unordered_map<std::string, Value, NameHash, std::equal_to<>>;

struct PictureSize {
    float width = 0.0f;   // layout units
    float height = 0.0f;  // layout units
};

// Picture name (exact, case-sensitive) -> drawn size.
using UiSizes = NameMap<PictureSize>;

// The sizes file's place below the data folder.
inline constexpr std::string_view kSizesFile = "\\ui\\sizes.txt";

// Parses the whole file. Text that is not UTF-8 gives an empty table; a byte
// order mark at the start is skipped; lines with fewer than three words
// (split_fields), or a width or height that is not a number (parse_f32), not
// finite or below zero, are skipped; words after the third are ignored.
UiSizes parse_ui_sizes(std::string_view text);

// Reads the file at path line by line; missing or unreadable gives an empty
// table.
UiSizes load_ui_sizes(const std::string& path);

}  // namespace wk
