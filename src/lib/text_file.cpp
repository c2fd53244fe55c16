#include "src/lib/text_file.h"

namespace wk {

namespace {

struct Reading {
    LineReader reader;
    const std::function<void(const TextLine&)>* each;
};

void take_piece(void* context, std::string_view piece) {
    Reading& r = *static_cast<Reading*>(context);
    TextLine line;
    while (next_line(r.reader, piece, line)) (*r.each)(line);
}

}  // namespace

platform::FileRead read_text_lines(const std::string& path, size_t fields,
                                   const std::function<void(const TextLine&)>& each) {
    Reading r;
    r.reader.fields = fields;
    r.each = &each;
    platform::FileRead result = platform::read_file_pieces(path, take_piece, &r);
    TextLine line;
    if (result == platform::FileRead::done && last_line(r.reader, line)) each(line);
    return result;
}

}  // namespace wk
