// Reading the fields of a line of the module's text files (the save files
// and the picture sizes file): white-space separated words and 32-bit floats,
// and the line reader that takes a file piece by piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/lib/utf16_text.h"

namespace wk {

// Some editors put this before UTF-8 text; it is not part of the first line.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The fields of a line: runs of non-white-space characters (ASCII and Unicode
// white space both separate). Bytes that start no valid UTF-8 sequence count
// as one non-space character each.
std::vector<std::string_view> split_fields(std::string_view line);

// The first fields of a line, as split_fields finds them, into out[0..max).
// Returns how many were found; fields after the max-th cost nothing.
size_t first_fields(std::string_view line, std::string_view* out, size_t max);

// Where the n-th field of text ends, when text already shows it whole (white
// space follows it); npos while text could still make it longer.
size_t end_of_fields(std::string_view text, size_t n);

// An optional sign, then decimal digits with an optional point (a digit on at
// least one side) and an optional exponent, or inf, infinity or nan in any
// letter case; rounded to the nearest 32-bit float. Empty for anything else.
std::optional<float> parse_f32(std::string_view field);

// --- UTF-8 checked piece by piece ---------------------------------------------

// Whether bytes are valid UTF-8, over bytes that may arrive in pieces (the
// one check of the module: is_utf8 runs it over a whole text).
struct Utf8Check {
    uint32_t code = 0;   // the character read so far
    uint8_t needed = 0;  // continuation bytes still to come
    uint8_t length = 0;  // bytes of the current character
    bool bad = false;
};
void utf8_feed(Utf8Check& check, std::string_view bytes);
// Valid so far and not inside a character.
bool utf8_whole(const Utf8Check& check);

// --- lines, piece by piece ------------------------------------------------------

// Splits text handed over in pieces into lines (at LF; a CR right before the
// LF dropped; a last line without LF counted; a byte order mark at the very
// start skipped). Of each line it keeps only the part that holds the first
// `fields` fields, so neither the count of lines nor the length of a line
// beyond those fields costs memory; the rest is only checked for UTF-8.
struct LineReader {
    size_t fields = SIZE_MAX;  // fields kept per line
    std::string kept;          // the current line, as far as it is kept
    Utf8Check rest;            // the part of the line that is not kept
    bool full = false;         // kept holds all its fields; later bytes go to rest
    bool begun = false;        // the current line has a byte (or its LF came)
    bool done = false;         // the current line was handed out; start the next
    bool at_start = true;      // no line has ended yet
    size_t next_look = 256;    // kept's size at which its fields are looked at again
};

struct TextLine {
    std::string_view text;  // the kept part: all of the line, or up to its last kept field
    bool utf8 = true;       // the whole line is valid UTF-8
    bool ended = true;      // an LF ended it (false for a last line without one)
};

// Takes bytes from the front of `piece` until a line ends; then sets `line`
// (valid until the next call) and returns true. False when the piece is used
// up without a line end.
bool next_line(LineReader& reader, std::string_view& piece, TextLine& line);
// After the last piece: the last line if it had no LF.
bool last_line(LineReader& reader, TextLine& line);

// Each line of a whole text already in memory, as the reader hands them out.
// A text that starts with a UTF-16 byte order mark is read as its UTF-8.
template <typename Each>
void for_each_line(std::string_view text, size_t fields, Each each) {
    std::string decoded;
    if (decode_utf16_file(text, decoded)) text = decoded;
    LineReader reader;
    reader.fields = fields;
    TextLine line;
    while (next_line(reader, text, line)) each(line);
    if (last_line(reader, line)) each(line);
}

// All lines of a whole text, with the same rules (for texts already in memory).
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace wk
