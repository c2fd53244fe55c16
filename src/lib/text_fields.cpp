#include "src/lib/text_fields.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace wk {

namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the character at text[i] (text is valid UTF-8) and its length.
// Bytes that do not start a valid sequence count as one non-space character.
char32_t decode_at(std::string_view text, size_t i, size_t& len) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > text.size()) {
        len = 1;
        return 0xFFFD;
    }
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    len = n;
    return c;
}

// How many bytes the sequence that b starts claims (1 for a byte that starts none).
size_t lead_length(char b) {
    unsigned char u = static_cast<unsigned char>(b);
    return u < 0x80 ? 1 : (u >> 5) == 0x6 ? 2 : (u >> 4) == 0xE ? 3 : (u >> 3) == 0x1E ? 4 : 1;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

// Whether s (after its sign) is digits with an optional point and an optional
// exponent. Sets magnitude to the decimal exponent of the leading non-zero
// digit (clamped), which tells an overflow from an underflow.
bool is_decimal_float(std::string_view s, int64_t& magnitude) {
    size_t i = 0;
    size_t before = 0, after = 0;
    int64_t lead = std::numeric_limits<int64_t>::min();  // position of the first non-zero digit
    int64_t place = 0;                                   // digits before the point so far
    while (i < s.size() && is_digit(s[i])) {
        if (s[i] != '0' && lead == std::numeric_limits<int64_t>::min()) lead = place;
        ++place, ++before, ++i;
    }
    int64_t int_digits = place;
    if (i < s.size() && s[i] == '.') {
        ++i;
        int64_t frac = 0;
        while (i < s.size() && is_digit(s[i])) {
            ++frac;
            if (s[i] != '0' && lead == std::numeric_limits<int64_t>::min()) lead = int_digits + frac - 1;
            ++after, ++i;
        }
    }
    if (before + after == 0) return false;
    int64_t exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
        size_t digits = 0;
        while (i < s.size() && is_digit(s[i])) {
            if (exponent < 1000000) exponent = exponent * 10 + (s[i] - '0');
            ++digits, ++i;
        }
        if (digits == 0) return false;
        if (negative) exponent = -exponent;
    }
    if (i != s.size()) return false;
    magnitude = lead == std::numeric_limits<int64_t>::min() ? 0 : int_digits - 1 - lead + exponent;
    return true;
}

}  // namespace

namespace {

// Walks the fields of text. visit(start, end) gets each field; returning
// false stops the walk. A character cut off by the end of text counts as the
// end of the last field unless `open_end`, when the walk stops before it.
template <typename Visit>
void walk_fields(std::string_view text, bool open_end, Visit visit) {
    size_t start = std::string_view::npos;
    size_t i = 0;
    while (i < text.size()) {
        size_t len = 1;
        char32_t c = decode_at(text, i, len);
        if (open_end && len == 1 && c == 0xFFFD && lead_length(text[i]) > text.size() - i) return;
        if (is_white_space(c)) {
            if (start != std::string_view::npos && !visit(start, i)) return;
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = i;
        }
        i += len;
    }
    if (start != std::string_view::npos && !open_end) visit(start, text.size());
}

}  // namespace

std::vector<std::string_view> split_fields(std::string_view line) {
    std::vector<std::string_view> fields;
    walk_fields(line, false, [&](size_t a, size_t b) {
        fields.push_back(line.substr(a, b - a));
        return true;
    });
    return fields;
}

size_t first_fields(std::string_view line, std::string_view* out, size_t max) {
    size_t n = 0;
    if (max == 0) return 0;
    walk_fields(line, false, [&](size_t a, size_t b) {
        out[n++] = line.substr(a, b - a);
        return n < max;
    });
    return n;
}

size_t end_of_fields(std::string_view text, size_t n) {
    if (n == 0) return 0;
    size_t seen = 0, end = std::string_view::npos;
    walk_fields(text, true, [&](size_t, size_t b) {
        if (++seen < n) return true;
        end = b;
        return false;
    });
    return end;
}

std::optional<float> parse_f32(std::string_view field) {
    bool negative = false;
    std::string_view body = field;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    float sign = negative ? -1.0f : 1.0f;
    if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity"))
        return sign * std::numeric_limits<float>::infinity();
    if (equals_ignoring_case(body, "nan")) return std::copysign(std::numeric_limits<float>::quiet_NaN(), sign);
    int64_t magnitude = 0;
    if (!is_decimal_float(body, magnitude)) return std::nullopt;
    float value = 0.0f;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Rounding to the nearest float: too large is infinity, too small is zero.
        value = magnitude > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
    } else if (ec != std::errc() || end != body.data() + body.size()) {
        return std::nullopt;
    }
    return sign * value;
}

// --- UTF-8 checked piece by piece ---------------------------------------------

void utf8_feed(Utf8Check& check, std::string_view bytes) {
    for (char ch : bytes) {
        if (check.bad) return;
        unsigned char c = static_cast<unsigned char>(ch);
        if (check.needed == 0) {
            if (c < 0x80) continue;
            if (c >= 0xC2 && c <= 0xDF) {
                check.length = 2, check.code = c & 0x1F;
            } else if (c >= 0xE0 && c <= 0xEF) {
                check.length = 3, check.code = c & 0x0F;
            } else if (c >= 0xF0 && c <= 0xF4) {
                check.length = 4, check.code = c & 0x07;
            } else {
                check.bad = true;
                return;
            }
            check.needed = uint8_t(check.length - 1);
            continue;
        }
        if ((c & 0xC0) != 0x80) {
            check.bad = true;
            return;
        }
        check.code = (check.code << 6) | (c & 0x3F);
        if (--check.needed != 0) continue;
        uint32_t cp = check.code;
        if ((check.length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (check.length == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            check.bad = true;
    }
}

bool utf8_whole(const Utf8Check& check) { return !check.bad && check.needed == 0; }

// --- lines, piece by piece ------------------------------------------------------

namespace {

void drop_byte_order_mark(LineReader& r) {
    if (r.at_start && r.kept.starts_with(kByteOrderMark)) r.kept.erase(0, kByteOrderMark.size());
}

// Part of the current line, without any LF.
void take(LineReader& r, std::string_view bytes) {
    if (r.done) {
        r.kept.clear();
        r.rest = Utf8Check{};
        r.full = false;
        r.begun = false;
        r.done = false;
        r.at_start = false;
        r.next_look = 256;
    }
    if (!bytes.empty()) r.begun = true;
    if (r.full) {
        utf8_feed(r.rest, bytes);
        return;
    }
    r.kept.append(bytes);
    // The mark is looked for once three bytes are in, before any field is.
    if (r.at_start && r.kept.size() >= kByteOrderMark.size()) {
        drop_byte_order_mark(r);
        r.at_start = false;
    }
    if (r.kept.size() < r.next_look || r.fields == SIZE_MAX) return;
    // Looked at when kept has doubled, so a long line costs its length once.
    size_t end = end_of_fields(r.kept, r.fields);
    if (end == std::string_view::npos) {
        r.next_look = r.kept.size() * 2;
        return;
    }
    utf8_feed(r.rest, std::string_view(r.kept).substr(end));
    r.kept.resize(end);
    r.full = true;
}

void finish(LineReader& r, TextLine& line) {
    if (!r.full) {
        drop_byte_order_mark(r);
        if (!r.kept.empty() && r.kept.back() == '\r') r.kept.pop_back();
    }
    r.done = true;
    line.text = r.kept;
    Utf8Check kept;
    utf8_feed(kept, r.kept);
    line.utf8 = utf8_whole(r.rest) && utf8_whole(kept);
    line.ended = true;
}

}  // namespace

bool next_line(LineReader& r, std::string_view& piece, TextLine& line) {
    if (piece.empty()) return false;
    size_t lf = piece.find('\n');
    take(r, piece.substr(0, lf));
    if (lf == std::string_view::npos) {
        piece = {};
        return false;
    }
    piece.remove_prefix(lf + 1);
    r.begun = true;
    finish(r, line);
    return true;
}

bool last_line(LineReader& r, TextLine& line) {
    if (r.done || !r.begun) return false;
    finish(r, line);
    line.ended = false;
    return true;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (lf == std::string_view::npos) break;
        text.remove_prefix(lf + 1);
    }
    return lines;
}

}  // namespace wk
