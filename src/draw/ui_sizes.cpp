#include "src/draw/ui_sizes.h"

#include "src/lib/module_folder.h"
#include "src/lib/text_fields.h"

namespace wk {

UiSizes parse_ui_sizes(std::string_view text) {
    UiSizes sizes;
    if (!is_utf8(text)) return sizes;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        std::vector<std::string_view> words = split_fields(line);
        if (words.size() < 3) continue;
        std::optional<float> width = parse_f32(words[1]);
        std::optional<float> height = parse_f32(words[2]);
        if (!width || !height) continue;
        sizes.insert_or_assign(std::string(words[0]), PictureSize{*width, *height});
    }
    return sizes;
}

}  // namespace wk
