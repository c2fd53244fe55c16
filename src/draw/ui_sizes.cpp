#include "src/draw/ui_sizes.h"

#include <cmath>

#include "src/lib/text_fields.h"
#include "src/lib/text_file.h"

namespace wk {

namespace {

constexpr size_t kSizeFields = 3;

// A size the drawing can use: an infinite or negative one would move every
// later picture and notice off the screen.
std::optional<float> parse_size(std::string_view word) {
    std::optional<float> v = parse_f32(word);
    if (!v || !std::isfinite(*v) || *v < 0.0f) return std::nullopt;
    return v;
}

// One line into the table; false when the line is not UTF-8, which spoils
// the whole file.
bool take_line(UiSizes& sizes, const TextLine& line) {
    if (!line.utf8) return false;
    std::string_view words[kSizeFields];
    if (first_fields(line.text, words, kSizeFields) < kSizeFields) return true;
    std::optional<float> width = parse_size(words[1]);
    std::optional<float> height = parse_size(words[2]);
    if (width && height) sizes.insert_or_assign(std::string(words[0]), PictureSize{*width, *height});
    return true;
}

}  // namespace

UiSizes parse_ui_sizes(std::string_view text) {
    UiSizes sizes;
    bool utf8 = true;
    for_each_line(text, kSizeFields, [&](const TextLine& line) { utf8 = take_line(sizes, line) && utf8; });
    return utf8 ? sizes : UiSizes{};
}

UiSizes load_ui_sizes(const std::string& path) {
    UiSizes sizes;
    bool utf8 = true;
    platform::FileRead read =
        read_text_lines(path, kSizeFields, [&](const TextLine& line) { utf8 = take_line(sizes, line) && utf8; });
    return read == platform::FileRead::done && utf8 ? sizes : UiSizes{};
}

}  // namespace wk
