// Reading the words of a scenario line: tokens, numbers, names of keys,
// models, natives and layouts.
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

#include "sim/scenario_runner.h"
#include "src/keys/key_names.h"

namespace wk::sim::scn {

namespace {

// Reads a quoted run starting after its opening quote; returns the index after the closing one.
size_t read_quoted(std::string_view line, size_t i, std::string& out) {
    // Appends to out without clearing it, so a quoted run can continue a word already begun.
    while (i < line.size()) {
        char d = line[i++];
        if (d == '"') return i;
        // A backslash that ends the line is kept as a plain character; the loop then stops and the
        // missing quote is reported.
        if (d == '\\' && i < line.size()) {
            char e = line[i++];
            if (e == 'x') {
                // Any byte, for files that are not UTF-8 or start with a mark.
                auto digit = [&](size_t at) {
                    // An index past the end gives NUL instead of reading beyond the view, and NUL
                    // lies in none of the three ranges below.
                    char h = at < line.size() ? line[at] : '\0';
                    if (h >= '0' && h <= '9') return h - '0';
                    if (h >= 'a' && h <= 'f') return h - 'a' + 10;
                    if (h >= 'A' && h <= 'F') return h - 'A' + 10;
                    throw Unreadable("two hexadecimal digits after \\x", std::string(line.substr(at, 2)));
                };
                // Exactly two digits are used: \x41 gives 4 * 16 + 1 = 65, and in \x414 the last 4
                // is ordinary text.
                out.push_back(char(digit(i) * 16 + digit(i + 1)));
                i += 2;
                continue;
            }
            // Any other letter after a backslash is a slip (\r for \\r), not that letter.
            if (e != 'n' && e != 't' && e != '"' && e != '\\')
                throw Unreadable("one of the escapes \\\" \\\\ \\n \\t \\xHH", std::string("\\") + e);
            out.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e);
        } else {
            out.push_back(d);
        }
    }
    throw Unreadable("a closing double quote", "the end of the line");
}

}  // namespace

std::vector<Token> tokenize(std::string_view line) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        // Counting the carriage return as a blank keeps it out of the last word of a line with
        // Windows line ends.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // Tested only where a word would begin, so a#b stays one word.
        if (c == '#') break;
        Token t;
        // Tells only whether the word opens with a quote: name="a b" counts as unquoted, while ""
        // still yields a token, quoted and empty. Words::take relies on this flag.
        t.quoted = c == '"';
        // A word runs to the next blank; quoted runs inside it (name="a b") keep their blanks.
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
            if (line[i] == '"')
                i = read_quoted(line, i + 1, t.text);
            else
                t.text.push_back(line[i++]);
        }
        out.push_back(std::move(t));
    }
    return out;
}

int64_t read_int(const Token& t) {
    std::string_view s = t.text;
    // The sign comes off before the prefix test, so -0x10 works: 16 is parsed, then negated. A
    // second minus is refused, as from_chars takes no sign for an unsigned type.
    bool negative = !s.empty() && s[0] == '-';
    if (negative) s.remove_prefix(1);
    int base = 10;
    // from_chars does not accept the 0x prefix itself. A bare 0x keeps it, parses as 0 and is
    // refused below because the x is left over.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2), base = 16;
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) throw Unreadable("a number", t.text);
    return negative ? -int64_t(v) : int64_t(v);
}

uint64_t read_u64(const Token& t) {
    std::string_view s = t.text;
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2), base = 16;
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    // Refuses empty text, overflow and trailing characters. A minus sign fails too, instead of
    // wrapping round to a huge value.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) throw Unreadable("an unsigned number", t.text);
    return v;
}

float read_float(const Token& t) {
    try {
        size_t used = 0;
        float f = std::stof(t.text, &used);
        // stof stops quietly at the first character it cannot use, so 1.5x gives used = 3 against
        // a size of 4 and is refused. Its exceptions for no number or one out of range are
        // swallowed, to end in the same Unreadable.
        if (used == t.text.size()) return f;
    } catch (...) {
    }
    throw Unreadable("a number", t.text);
}

bool read_switch(const Token& t) {
    if (t.text == "on" || t.text == "yes" || t.text == "true") return true;
    if (t.text == "off" || t.text == "no" || t.text == "false") return false;
    throw Unreadable("on or off", t.text);
}

Duration read_duration(const Token& t) {
    std::string_view s = t.text;
    double scale = 0;
    // ms must be tested before s, since 300ms also ends in s and would leave 300m. The scale is
    // nanoseconds per unit.
    if (s.size() > 2 && s.substr(s.size() - 2) == "ms")
        scale = 1e6, s.remove_suffix(2);
    else if (s.size() > 1 && s.back() == 's')
        scale = 1e9, s.remove_suffix(1);
    else
        throw Unreadable("a time such as 2s, 2.5s or 300ms", t.text);
    try {
        size_t used = 0;
        double v = std::stod(std::string(s), &used);
        // Rounds to whole nanoseconds: 2.5s gives 2500000000 and 300ms gives 300000000. The v >= 0
        // test turns away negative times and NaN.
        if (used == s.size() && v >= 0) return Duration(std::llround(v * scale));
    } catch (...) {
    }
    throw Unreadable("a time such as 2s, 2.5s or 300ms", t.text);
}

uint8_t read_key(const Token& t) {
    std::string upper;
    // Upper case lets key names be written either way. The cast matters because toupper is
    // undefined for negative char values.
    for (char c : t.text) upper.push_back(char(std::toupper(static_cast<unsigned char>(c))));
    // Only the 0x form is read as a code; a plain number goes to key_code as a name. 0x70 gives
    // 112, while 0x100 is 256, too large for a byte, and reaches the throw.
    if (upper.size() > 2 && upper[0] == '0' && upper[1] == 'X') {
        uint64_t v = read_u64(t);
        if (v < 256) return uint8_t(v);
    } else if (std::optional<uint8_t> code = key_code(upper)) {
        return *code;
    }
    throw Unreadable("a key name or code", t.text);
}

uint64_t read_model(const Token& t) {
    const std::string& s = t.text;
    // hire3 picks entry 3. hire8 fails this test, falls through to read_u64 and is refused there.
    if (s.size() == 5 && s.compare(0, 4, "hire") == 0 && s[4] >= '0' && s[4] <= '7') return kGamePedModels[s[4] - '0'];
    if (s == "player") return kPlayerModel;
    if (s == "civilian") return kCivilianModel;
    if (s == "car") return kCarModel;
    try {
        return read_u64(t);
    } catch (const Unreadable&) {
        // Replaces the plain number error with one that lists the accepted names.
        throw Unreadable("a model (hire0..hire7, player, civilian, car or a hash)", s);
    }
}

Native read_native(const Token& t) {
    for (size_t i = 0; i < kNativeTable.size(); ++i)
        if (t.text == kNativeTable[i].name) return Native(i);
    throw Unreadable("a native's name", t.text);
}

uint32_t read_hash(const Token& t) {
    // A leading digit or minus decides for a number, so a name starting with a digit is refused,
    // not hashed. The cast keeps the low 32 bits, so a hash written as signed works: -1 gives
    // 0xffffffff.
    if (!t.text.empty() && (std::isdigit(static_cast<unsigned char>(t.text[0])) || t.text[0] == '-'))
        return uint32_t(read_int(t));
    return game_hash(t.text);
}

NearbyLayout read_layout(const Token& t) {
    struct Name {
        const char* name;
        NearbyLayout layout;
    };
    static const Name kNames[] = {
        {"normal", NearbyLayout::Normal},
        {"header-straddles", NearbyLayout::HeaderStraddles},
        {"header-straddles-bad", NearbyLayout::HeaderStraddlesBad},
        {"entries-guard-page", NearbyLayout::EntriesGuardPage},
        {"entries-unreadable", NearbyLayout::EntriesUnreadable},
        {"header-unreadable", NearbyLayout::HeaderUnreadable},
        {"empty-middle", NearbyLayout::EmptyMiddle},
        {"null", NearbyLayout::NullAddress},
        {"small", NearbyLayout::SmallAddress},
        {"no-write", NearbyLayout::NoWrite},
    };
    for (const Name& n : kNames)
        if (t.text == n.name) return n.layout;
    throw Unreadable("a nearby layout", t.text);
}

// what becomes the expected part of the error. The returned reference points into t_, so it must
// not outlive this Words.
const Token& Words::next(const char* what) {
    if (done()) throw Unreadable(what, "the end of the line");
    return t_[at_++];
}

bool Words::take(std::string_view word) {
    // A quoted word never matches, so quoting lets a value look like a keyword. On a mismatch at_
    // stays put and the caller can try another word.
    if (done() || t_[at_].quoted || t_[at_].text != word) return false;
    ++at_;
    return true;
}

void Words::finish() const {
    // Reports the first word left over, which catches surplus or misspelt words at the end of a
    // command.
    if (!done()) throw Unreadable("the end of the line", t_[at_].text);
}

Vec3 Words::vec3() {
    // Each coordinate is named in its own next(), so a line with only two numbers left fails
    // expecting z.
    float x = read_float(next("x"));
    float y = read_float(next("y"));
    float z = read_float(next("z"));
    return Vec3{x, y, z};
}

}  // namespace wk::sim::scn
