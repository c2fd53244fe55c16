// What the save files' fuzz targets hold the module's reading against: the
// records of a whole text read the simple way, line by line. (The file layer
// that hands the module those lines in pieces has a target of its own,
// text_file_fuzz.cpp.)
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "src/lib/module_folder.h"  // is_utf8
#include "src/lib/text_fields.h"
#include "src/lib/utf16_text.h"

namespace wk::fuzz {

// Split at LF, a CR before the LF dropped, a byte order mark before the first
// line skipped, lines that are not UTF-8 skipped; a text with a UTF-16 mark
// read as its UTF-8.
template <typename Record, typename ParseLine>
std::vector<Record> reference_records(std::string_view text, ParseLine parse) {
    std::string decoded;
    if (decode_utf16_file(text, decoded)) text = decoded;
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    std::vector<Record> out;
    while (!text.empty()) {
        size_t lf = text.find('\n');
        bool ended = lf != std::string_view::npos;
        std::string_view line = text.substr(0, lf);
        if (ended && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (is_utf8(line))
            if (auto record = parse(line)) out.push_back(*record);
        if (!ended) break;
        text.remove_prefix(lf + 1);
    }
    return out;
}

}  // namespace wk::fuzz
