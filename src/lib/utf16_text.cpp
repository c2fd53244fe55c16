/*
 * Converts UTF-16 to UTF-8 in steps: utf16_feed joins bytes into units, take_unit joins surrogates
 * into characters and append_utf8 encodes them. Half a unit or half a pair stays in the
 * Utf16Decoder between calls, so pieces may be cut anywhere, and utf16_end must follow the last
 * one.
 */
#include "src/lib/utf16_text.h"

namespace wk {

namespace {

// Never part of UTF-8.
constexpr char kNotUtf8 = '\xFF';

bool is_high(uint16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(uint16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void take_unit(Utf16Decoder& d, uint16_t u, std::string& out) {
    if (d.high != 0) {
        if (is_low(u)) {
            // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            append_utf8(out, 0x10000 + ((uint32_t(d.high) - 0xD800) << 10) + (uint32_t(u) - 0xDC00));
            d.high = 0;
            return;
        }
        out += kNotUtf8;
        // Only the waiting surrogate is spent; u goes on below and may itself start a new pair.
        d.high = 0;
    }
    if (is_high(u))
        d.high = u;
    else if (is_low(u))
        out += kNotUtf8;
    else
        append_utf8(out, u);
}

}  // namespace

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // For example, 0x20AC becomes E2 82 AC.
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

Utf16Order utf16_mark(std::string_view start) {
    if (start.size() < 2) return Utf16Order::none;
    if (start[0] == '\xFF' && start[1] == '\xFE') return Utf16Order::little;
    if (start[0] == '\xFE' && start[1] == '\xFF') return Utf16Order::big;
    return Utf16Order::none;
}

void utf16_feed(Utf16Decoder& d, std::string_view bytes, std::string& out) {
    for (char c : bytes) {
        const uint8_t b = uint8_t(c);
        if (!d.has_byte) {
            d.byte = b;
            d.has_byte = true;
            continue;
        }
        d.has_byte = false;
        // The bytes 3D D8 make 0xD83D in little-endian order and 0x3DD8 in big-endian.
        take_unit(d, d.big ? uint16_t(d.byte << 8 | b) : uint16_t(b << 8 | d.byte), out);
    }
}

void utf16_end(Utf16Decoder& d, std::string& out) {
    // One bad byte is enough, even when a high surrogate and an odd byte are both left.
    if (d.high != 0 || d.has_byte) out += kNotUtf8;
    d.high = 0;
    d.has_byte = false;
}

bool decode_utf16_file(std::string_view text, std::string& out) {
    const Utf16Order order = utf16_mark(text);
    if (order == Utf16Order::none) return false;
    Utf16Decoder d;
    d.big = order == Utf16Order::big;
    out.clear();
    out.reserve(text.size());
    utf16_feed(d, text.substr(2), out);
    utf16_end(d, out);
    return true;
}

}  // namespace wk
