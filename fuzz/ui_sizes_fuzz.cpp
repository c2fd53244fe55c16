// Any bytes as ui\sizes.txt: exactly the pictures of its valid lines (later
// ones winning) and only sizes the drawing can use; text that is not UTF-8
// gives an empty table; no more pictures than lines; every name is taken from
// the text; and the table written back out as "name width height" lines reads
// back bit for bit. Built twice: fuzz_ui_sizes for short files, and
// fuzz_ui_sizes_long from seeds of many kilobytes (fuzz/run.sh gives each
// target's length limit).
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "src/draw/ui_sizes.h"
#include "src/lib/module_folder.h"
#include "src/lib/text_fields.h"
#include "src/lib/utf16_text.h"

using namespace wk;
using wk::fuzz::require;

namespace {

bool same_float(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

void append_float(std::string& out, float v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);  // shortest form that reads back exactly
    require(ec == std::errc(), "sizes: float formats");
    out.append(buf, end);
}

// The table the simple way: the whole text split at LF, a byte order mark
// and a CR before the LF dropped, three words, two finite sizes not below 0.
UiSizes reference_sizes(std::string_view text, bool utf8) {
    if (!utf8) return {};
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    UiSizes out;
    for (std::string_view line : split_lines(text)) {
        std::vector<std::string_view> words = split_fields(line);
        if (words.size() < 3) continue;
        std::optional<float> w = parse_f32(words[1]), h = parse_f32(words[2]);
        if (!w || !h || !std::isfinite(*w) || !std::isfinite(*h) || *w < 0 || *h < 0) continue;
        out.insert_or_assign(std::string(words[0]), PictureSize{*w, *h});
    }
    return out;
}

bool same_table(const UiSizes& a, const UiSizes& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [name, picture] : a) {
        auto it = b.find(name);
        if (it == b.end() || !same_float(it->second.width, picture.width) ||
            !same_float(it->second.height, picture.height))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text = fuzz::as_text(data, size);

    // A file saved as UTF-16 reads as its UTF-8.
    std::string decoded;
    const std::string_view as_read = decode_utf16_file(text, decoded) ? std::string_view(decoded) : text;
    const UiSizes sizes = parse_ui_sizes(text);
    const bool utf8 = is_utf8(as_read);
    if (!utf8) require(sizes.empty(), "sizes: non-UTF-8 text gives an empty table");
    require(same_table(sizes, reference_sizes(as_read, utf8)), "sizes: every valid line is read, later ones winning");
    for (const auto& [name, picture] : sizes)
        require(
            std::isfinite(picture.width) && std::isfinite(picture.height) && picture.width >= 0 && picture.height >= 0,
            "sizes: only finite sizes not below zero");

    require(sizes.size() <= fuzz::line_count(as_read), "sizes: more pictures than lines");

    // An empty first line: a name that starts with a byte order mark is not
    // at the start of the file.
    std::string file = "\n";
    for (const auto& [name, picture] : sizes) {
        require(!name.empty() && as_read.find(name) != std::string_view::npos, "sizes: names come from the text");
        file += name;
        file += ' ';
        append_float(file, picture.width);
        file += '\t';
        append_float(file, picture.height);
        file += "\r\n";
    }
    UiSizes again = parse_ui_sizes(file);
    require(again.size() == sizes.size(), "sizes: written table keeps every picture");
    for (const auto& [name, picture] : sizes) {
        auto it = again.find(name);
        require(it != again.end(), "sizes: written name reads back");
        require(same_float(it->second.width, picture.width) && same_float(it->second.height, picture.height),
                "sizes: written sizes read back exactly");
    }
    return 0;
}
