// Any bytes as a text file read in pieces, the way every text file of the
// module comes off the disk: the lines handed out are exactly the lines of
// the whole text (split at LF, a CR before the end dropped, a byte order mark
// before the first line skipped, a UTF-16 file read as its UTF-8), each with
// its UTF-8 verdict, whether an LF ended it, and a kept part that starts the
// line and holds its first fields unchanged. Layout of the input:
//   byte 0   the piece size: 1 + byte % 64, or one piece for 224 and above
//   byte 1   the fields kept: byte % 7, all of them for 0
//   bytes 2… the file
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "src/lib/module_folder.h"  // is_utf8
#include "src/lib/text_fields.h"
#include "src/lib/text_file.h"
#include "src/lib/utf16_text.h"

using namespace wk;
using wk::fuzz::require;

namespace {

constexpr size_t kHeaderBytes = 2;

struct Line {
    std::string text;
    bool utf8;
    bool ended;
};

// The lines of the whole text the simple way. The mark is skipped but its
// line counts: a file of the mark alone has one empty line.
std::vector<Line> reference_lines(std::string_view text) {
    std::string decoded;
    if (decode_utf16_file(text, decoded)) text = decoded;
    std::vector<Line> out;
    bool first = true;
    while (!text.empty()) {
        size_t lf = text.find('\n');
        const bool ended = lf != std::string_view::npos;
        std::string_view line = text.substr(0, lf);
        if (first && line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(Line{std::string(line), is_utf8(line), ended});
        first = false;
        if (!ended) break;
        text.remove_prefix(lf + 1);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderBytes) return 0;
    const size_t piece = data[0] >= 224 ? SIZE_MAX : 1 + data[0] % 64;
    const size_t fields = data[1] % 7 == 0 ? SIZE_MAX : data[1] % 7;
    const std::string_view text = fuzz::as_text(data + kHeaderBytes, size - kHeaderBytes);

    std::vector<Line> read;
    read_text_pieces(text, piece, fields, [&](const TextLine& line) {
        read.push_back(Line{std::string(line.text), line.utf8, line.ended});
    });
    const std::vector<Line> want = reference_lines(text);
    require(read.size() == want.size(), "text file: one line per line of the text");

    for (size_t i = 0; i < read.size(); ++i) {
        const Line &got = read[i], &line = want[i];
        require(got.ended == line.ended, "text file: only a last line without LF is not ended");
        require(got.utf8 == line.utf8, "text file: a line is UTF-8 exactly when all of it is");
        if (fields == SIZE_MAX) {
            require(got.text == line.text, "text file: with every field kept, the whole line");
            continue;
        }
        require(std::string_view(line.text).starts_with(got.text), "text file: the kept part starts the line");
        if (!line.utf8) continue;
        std::string_view kept[6], whole[6];
        const size_t n = first_fields(got.text, kept, fields), m = first_fields(line.text, whole, fields);
        require(n == m, "text file: the kept part holds as many of the first fields as the line");
        for (size_t k = 0; k < n; ++k) require(kept[k] == whole[k], "text file: the kept fields are the line's");
    }
    return 0;
}
