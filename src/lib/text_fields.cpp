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

std::vector<std::string_view> split_fields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = std::string_view::npos;
    size_t i = 0;
    while (i < line.size()) {
        size_t len = 1;
        char32_t c = decode_at(line, i, len);
        if (is_white_space(c)) {
            if (start != std::string_view::npos) fields.push_back(line.substr(start, i - start));
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = i;
        }
        i += len;
    }
    if (start != std::string_view::npos) fields.push_back(line.substr(start));
    return fields;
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

}  // namespace wk
