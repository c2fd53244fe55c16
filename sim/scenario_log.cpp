// Reading Wardkeep.log lines back into level, target, message and fields.
#include <cctype>

#include "sim/scenario_target.h"

namespace wk::sim {

namespace {

// The cast keeps bytes above 127 from reaching isalpha as negative values, which is undefined
// behaviour.
bool is_ident_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool is_ident(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Where a " name=" begins at or after from, or npos. Quoted values are skipped whole.
size_t next_field(std::string_view s, size_t from) {
    bool quoted = false;
    for (size_t i = from; i < s.size(); ++i) {
        char c = s[i];
        if (quoted) {
            // Skips the escaped character, so an escaped quote does not end the value.
            if (c == '\\')
                ++i;
            else if (c == '"')
                quoted = false;
            continue;
        }
        // A quote opens a value only right after an equals sign; one inside the message is an
        // ordinary character and hides no field.
        if (c == '"' && i > 0 && s[i - 1] == '=') {
            quoted = true;
            continue;
        }
        if (c != ' ' || i + 1 >= s.size() || !is_ident_start(s[i + 1])) continue;
        size_t j = i + 1;
        while (j < s.size() && is_ident(s[j])) ++j;
        // A word without an equals sign after it is message text, and the search goes on behind
        // its space. In "got it n=1" the result is 6, the space before n.
        if (j < s.size() && s[j] == '=') return i;
    }
    return std::string_view::npos;
}

}  // namespace

// The first of several fields with the same name wins. The pointer is good only while this LogLine
// lives unchanged.
const std::string* LogLine::field(std::string_view name) const {
    for (auto& [n, v] : fields)
        if (n == name) return &v;
    return nullptr;
}

std::vector<std::string> log_file_lines(const std::optional<std::string>& text) {
    std::vector<std::string> out;
    if (!text) return out;
    std::string_view rest = *text;
    // A line break at the end adds no empty line, but empty lines in between are kept: "a", break,
    // break, "b" gives three lines.
    while (!rest.empty()) {
        size_t nl = rest.find('\n');
        out.emplace_back(rest.substr(0, nl));
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    return out;
}

std::optional<LogLine> parse_log_line(std::string_view line) {
    LogLine out;
    size_t sp = line.find(' ');
    // The length test covers the read at sp + 6 and the cut at sp + 7. The level takes five
    // columns, padded on the left, so INFO arrives as " INFO".
    if (sp == std::string_view::npos || sp == 0 || line.size() < sp + 7) return std::nullopt;
    out.timestamp = std::string(line.substr(0, sp));
    std::string_view level = line.substr(sp + 1, 5);
    while (!level.empty() && level.front() == ' ') level.remove_prefix(1);
    out.level = std::string(level);
    if (line[sp + 6] != ' ') return std::nullopt;
    std::string_view rest = line.substr(sp + 7);
    // The colon needs a space after it, so the double colon in wardkeep::mods does not split the
    // target.
    size_t colon = rest.find(": ");
    if (colon == std::string_view::npos) return std::nullopt;
    out.target = std::string(rest.substr(0, colon));
    rest.remove_prefix(colon + 2);
    // The message never holds " name="; the first one starts the fields.
    size_t f = next_field(rest, 0);
    out.message = std::string(rest.substr(0, f));
    while (f != std::string_view::npos) {
        // An equals sign is sure to be found, as next_field() returns only places that have one.
        // Searching on from eq + 1 lets it see the opening quote of the value.
        size_t eq = rest.find('=', f);
        std::string name(rest.substr(f + 1, eq - f - 1));
        size_t next = next_field(rest, eq + 1);
        std::string_view value =
            rest.substr(eq + 1, next == std::string_view::npos ? std::string_view::npos : next - eq - 1);
        out.fields.emplace_back(std::move(name), std::string(value));
        f = next;
    }
    return out;
}

std::string unquote(std::string_view v) {
    if (v.size() < 2 || v.front() != '"' || v.back() != '"') return std::string(v);
    std::string out;
    for (size_t i = 1; i + 1 < v.size(); ++i) {
        char c = v[i];
        // The bound keeps the closing quote from being taken as an escaped character. An unknown
        // escape yields the character itself.
        if (c == '\\' && i + 2 < v.size()) {
            char e = v[++i];
            out.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace wk::sim
