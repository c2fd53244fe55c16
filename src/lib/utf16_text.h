// Text files saved as UTF-16 ("Unicode" in common Windows editors), which
// start with a byte order mark, turned into the UTF-8 the module reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wk {

// One character (a code point below 0x110000) as UTF-8.
void append_utf8(std::string& out, char32_t c);

enum class Utf16Order : uint8_t { none, little, big };

// What the first two bytes announce: FF FE little-endian, FE FF big-endian;
// none for anything else, and for fewer than two bytes.
Utf16Order utf16_mark(std::string_view start);

// UTF-16 bytes after the mark, arriving in pieces, as UTF-8. A unit that is
// no character (a lone surrogate, a last odd byte) becomes a byte that is not
// UTF-8, so that its line is a bad line like any other; a mark further on is
// an ordinary character.
struct Utf16Decoder {
    bool big = false;
    bool has_byte = false;  // the first byte of a unit came at the end of the last piece
    uint8_t byte = 0;
    uint16_t high = 0;  // a high surrogate waiting for its low one
};
void utf16_feed(Utf16Decoder& decoder, std::string_view bytes, std::string& out);
// After the last piece: what is left over.
void utf16_end(Utf16Decoder& decoder, std::string& out);

// A whole text: when it starts with a UTF-16 mark, out is its UTF-8 without
// the mark and the result true; otherwise false and out untouched.
bool decode_utf16_file(std::string_view text, std::string& out);

}  // namespace wk
