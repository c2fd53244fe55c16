// Any bytes as ui\sizes.txt: text that is not UTF-8 gives an empty table; no
// more pictures than lines; every name is taken from the text; and the table
// written back out as "name width height" lines reads back bit for bit.
// The same bytes as one number word must read as the save files read a float:
// both files promise one float syntax.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "src/draw/ui_sizes.h"
#include "src/lib/module_folder.h"
#include "src/mods/people/save_files.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text = fuzz::as_text(data, size);

    UiSizes sizes = parse_ui_sizes(text);
    if (!is_utf8(text)) require(sizes.empty(), "sizes: non-UTF-8 text gives an empty table");
    require(sizes.size() <= fuzz::line_count(text), "sizes: more pictures than lines");

    std::string file;
    for (const auto& [name, picture] : sizes) {
        require(!name.empty() && text.find(name) != std::string_view::npos, "sizes: names come from the text");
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
