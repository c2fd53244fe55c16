#include "src/draw/ui_sizes.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "src/lib/module_folder.h"

namespace wk {

namespace {

// One code point from valid UTF-8 at s[i]; advances i.
char32_t next_code_point(std::string_view s, size_t& i) {
    unsigned char c = s[i];
    size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (char32_t(s[i + k]) & 0x3F);
    i += len;
    return cp;
}

// Unicode White_Space: a player's editor may well put a no-break space
// between the columns.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Up to `max` words of a line; returns how many were found.
size_t split_words(std::string_view line, std::string_view* words, size_t max) {
    size_t count = 0, i = 0, start = 0;
    bool in_word = false;
    while (i < line.size() && count < max) {
        size_t at = i;
        bool space = is_white_space(next_code_point(line, i));
        if (space && in_word) {
            words[count++] = line.substr(start, at - start);
            in_word = false;
        } else if (!space && !in_word) {
            start = at;
            in_word = true;
        }
    }
    if (in_word && count < max) words[count++] = line.substr(start);
    return count;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Checks the decimal form (digits, optional fraction, optional exponent, at
// least one mantissa digit) and returns the number's decimal order: the value
// lies in [0.1, 1) * 10^order when the mantissa is not zero. The order only
// matters when the conversion runs out of range, to tell overflow from
// underflow.
std::optional<int64_t> decimal_order(std::string_view s) {
    size_t i = 0, digits = 0;
    int64_t order = 0;
    bool seen_nonzero = false;
    for (; i < s.size() && is_digit(s[i]); ++i, ++digits) {
        if (s[i] != '0') seen_nonzero = true;
        if (seen_nonzero) ++order;
    }
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && is_digit(s[i]); ++i, ++digits) {
            if (s[i] != '0') seen_nonzero = true;
            if (!seen_nonzero) --order;
        }
    }
    if (digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
        if (i == s.size()) return std::nullopt;
        int64_t exponent = 0;
        for (; i < s.size() && is_digit(s[i]); ++i)
            if (exponent < 1000000) exponent = exponent * 10 + (s[i] - '0');
        order += negative ? -exponent : exponent;
    }
    if (i != s.size()) return std::nullopt;
    return order;
}

}  // namespace

std::optional<float> parse_size_value(std::string_view word) {
    bool negative = false;
    if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
        negative = word[0] == '-';
        word.remove_prefix(1);
    }
    float value;
    if (equals_ignoring_case(word, "inf") || equals_ignoring_case(word, "infinity")) {
        value = std::numeric_limits<float>::infinity();
    } else if (equals_ignoring_case(word, "nan")) {
        value = std::numeric_limits<float>::quiet_NaN();
    } else {
        std::optional<int64_t> order = decimal_order(word);
        if (!order) return std::nullopt;
        auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, std::chars_format::general);
        if (error == std::errc::result_out_of_range) {
            value = *order > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
        } else if (error != std::errc() || end != word.data() + word.size()) {
            return std::nullopt;
        }
    }
    return negative ? -value : value;
}

UiSizes parse_ui_sizes(std::string_view text) {
    UiSizes sizes;
    if (!is_utf8(text)) return sizes;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        std::string_view words[3];
        if (split_words(line, words, 3) < 3) continue;
        std::optional<float> width = parse_size_value(words[1]);
        std::optional<float> height = parse_size_value(words[2]);
        if (!width || !height) continue;
        sizes.insert_or_assign(std::string(words[0]), PictureSize{*width, *height});
    }
    return sizes;
}

}  // namespace wk
