#include "src/keys/key_file.h"

#include <array>
#include <optional>

#include "src/keys/key_names.h"
#include "src/lib/log.h"
#include "src/lib/module_folder.h"  // is_utf8
#include "src/lib/utf16_text.h"

namespace wk {

namespace {

constexpr std::string_view kComments =
    "; Keys. Use a letter, a digit, F1 to F12, or ENTER BKSP SPACE TAB ESC UP DOWN LEFT RIGHT INS DEL HOME END\n"
    "; PGUP PGDN NUM0 to NUM9 LMB RMB MMB M4 M5. Two actions on one key: both go back to their defaults.\n";
constexpr std::string_view kPadComment =
    "; Pad: A B X Y LB RB LT RT BACK START LS RS DPAD_UP DPAD_DOWN DPAD_LEFT DPAD_RIGHT, or two joined by + (hold "
    "the first, press the second).\n";
constexpr std::string_view kReportComment =
    "; Report: a key that writes a report of the last minutes for the developers; none unless you name one "
    "here (report = F9).\n";
constexpr std::string_view kPadPrefix = "pad_";
constexpr std::string_view kPadSwitch = "pad";

// Within a group a key may appear once. `menu` is in both, so the order keys
// cannot take the key that opens the menu.
constexpr KeyAction kMenuGroup[] = {KeyAction::menu,  KeyAction::up,     KeyAction::down, KeyAction::left,
                                    KeyAction::right, KeyAction::choose, KeyAction::back};
constexpr KeyAction kOrderGroup[] = {KeyAction::menu, KeyAction::stay, KeyAction::follow, KeyAction::weapon,
                                     KeyAction::post};

// White space beyond ASCII, as UTF-8: editors put non-breaking and other wide
// spaces into text the player types. Each starts with a lead byte, so a match
// at either end of valid UTF-8 is a whole character.
constexpr std::string_view kWideSpaces[] = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

size_t space_at_start(std::string_view s) {
    if (s.empty()) return 0;
    if (ascii_space(s.front())) return 1;
    // Most text is ASCII: no wide space starts below its lowest lead byte.
    if (uint8_t(s.front()) < 0xC2) return 0;
    for (std::string_view w : kWideSpaces)
        if (s.starts_with(w)) return w.size();
    return 0;
}

size_t space_at_end(std::string_view s) {
    if (s.empty()) return 0;
    if (ascii_space(s.back())) return 1;
    if (uint8_t(s.back()) < 0x80) return 0;  // no wide space ends in an ASCII byte
    for (std::string_view w : kWideSpaces)
        if (s.ends_with(w)) return w.size();
    return 0;
}

std::string_view trim(std::string_view s) {
    while (size_t n = space_at_start(s)) s.remove_prefix(n);
    while (size_t n = space_at_end(s)) s.remove_suffix(n);
    return s;
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    return true;
}

std::optional<size_t> find_action(std::string_view name) {
    for (size_t i = 0; i < kKeyActionCount; ++i)
        if (same_ignoring_case(name, kKeyActions[i].name)) return i;
    return std::nullopt;
}

bool starts_ignoring_case(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && same_ignoring_case(s.substr(0, prefix.size()), prefix);
}

// One button name, or two joined by "+" (blanks around either allowed); a
// chord of a button with itself names nothing.
std::optional<PadBinding> pad_binding(std::string_view upper) {
    size_t plus = upper.find('+');
    if (plus == std::string_view::npos) {
        std::optional<PadButtons> b = pad_button(upper);
        if (!b) return std::nullopt;
        return PadBinding{0, *b};
    }
    std::optional<PadButtons> held = pad_button(trim(upper.substr(0, plus)));
    std::optional<PadButtons> pressed = pad_button(trim(upper.substr(plus + 1)));
    if (!held || !pressed || *held == *pressed) return std::nullopt;
    return PadBinding{*held, *pressed};
}

// Past the listed ones a warning is only counted: a file of a million bad
// lines must not write a million log lines.
void add_warning(KeysResult& out, KeyWarning w) {
    if (out.warnings.size() < kListedWarnings)
        out.warnings.push_back(std::move(w));
    else
        ++out.more_warnings;
}

// One setting line; a key that names no key leaves the action as it was.
void read_line(std::string_view line, KeysResult& out) {
    line = line.substr(0, line.find(';'));
    line = trim(line);
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    std::string_view action = trim(line.substr(0, eq));
    std::string_view value = trim(line.substr(eq + 1));
    const bool pad = starts_ignoring_case(action, kPadPrefix);
    std::optional<size_t> index = find_action(pad ? action.substr(kPadPrefix.size()) : action);
    const bool pad_switch = same_ignoring_case(action, kPadSwitch);
    const bool report = same_ignoring_case(action, kReportAction);
    if (!index && !pad_switch && !report) return;

    std::string upper(value);
    for (char& c : upper) c = ascii_upper(c);
    if (pad_switch) {
        if (upper == "ON" || upper == "OFF") {
            out.pad.on = upper == "ON";
            return;
        }
    } else if (report) {
        // An empty value leaves it unbound, as the default file has it.
        if (upper.empty()) {
            out.report = 0;
            return;
        }
        if (std::optional<uint8_t> code = key_code(upper)) {
            out.report = *code;
            return;
        }
    } else if (pad) {
        if (std::optional<PadBinding> binding = pad_binding(upper)) {
            out.pad.binding[*index] = *binding;
            return;
        }
    } else if (std::optional<uint8_t> code = key_code(upper)) {
        out.keys.code[*index] = *code;
        return;
    }
    add_warning(out, KeyWarning{KeyWarning::Kind::not_a_key_name, std::string(action), std::string(value)});
}

// The warning for two actions found on one key, or on one pad binding.
KeyWarning clash_warning(KeyAction first, KeyAction second, uint8_t code) {
    return KeyWarning{KeyWarning::Kind::same_key_twice, {}, {}, first, second, code};
}
KeyWarning clash_warning(KeyAction first, KeyAction second, const PadBinding& binding) {
    KeyWarning w{KeyWarning::Kind::same_key_twice, {}, {}, first, second};
    w.pad = true;
    w.binding = binding;
    return w;
}

// Two keys clash when they are the same. Two pad bindings clash when they
// are the same, and when one is a plain button that the other holds as its
// chord's first: pressing the chord would press the plain binding first (a
// chord and its second button alone are no clash: while the first is held,
// the second's press is the chord's).
bool clash(uint8_t a, uint8_t b) { return a == b; }
bool clash(const PadBinding& a, const PadBinding& b) {
    if (a == b) return true;
    return (a.held == 0 && a.button == b.held) || (b.held == 0 && b.button == a.held);
}
// What the log names as the key both have: for a plain button and a chord
// that holds it, the button.
uint8_t shared(uint8_t a, uint8_t) { return a; }
PadBinding shared(const PadBinding& a, const PadBinding& b) { return b.held == 0 ? b : a; }

// Each clashing pair of a group goes back to its defaults at once; later
// pairs see the reset bindings. Returns whether any pair clashed.
template <size_t N, typename Binding>
bool undo_clashes(const KeyAction (&group)[N], std::array<Binding, kKeyActionCount>& binding,
                  const std::array<Binding, kKeyActionCount>& defaults, KeysResult& out) {
    bool any = false;
    for (size_t i = 0; i < N; ++i) {
        for (size_t j = i + 1; j < N; ++j) {
            size_t a = size_t(group[i]), b = size_t(group[j]);
            if (!clash(binding[a], binding[b])) continue;
            add_warning(out, clash_warning(group[i], group[j], shared(binding[a], binding[b])));
            binding[a] = defaults[a];
            binding[b] = defaults[b];
            any = true;
        }
    }
    return any;
}

// A reset can make a new clash with a pair already looked at (menu = T,
// stay = Y, weapon = Y sends stay back to T). Every reset puts actions on
// their defaults, which never clash with each other, so this ends.
template <typename Binding>
void undo_all_clashes(std::array<Binding, kKeyActionCount>& binding,
                      const std::array<Binding, kKeyActionCount>& defaults, KeysResult& out) {
    for (;;) {
        bool menu_clashed = undo_clashes(kMenuGroup, binding, defaults, out);
        bool order_clashed = undo_clashes(kOrderGroup, binding, defaults, out);
        if (!menu_clashed && !order_clashed) break;
    }
}

std::string action_name(KeyAction a, bool pad) {
    std::string name = pad ? std::string(kPadPrefix) : std::string();
    return name + kKeyActions[size_t(a)].name;
}

}  // namespace

Keys default_keys() {
    Keys k;
    for (size_t i = 0; i < kKeyActionCount; ++i) k.code[i] = kKeyActions[i].default_code;
    return k;
}

KeysResult parse_keys(std::string_view text) {
    KeysResult out;
    out.keys = default_keys();
    // Saved as "Unicode" by a Windows editor: read as its UTF-8.
    std::string decoded;
    if (decode_utf16_file(text, decoded)) text = decoded;
    // Some editors put a byte order mark before UTF-8 text; it would hide the
    // first line's action.
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A line in another encoding (an accented comment saved as ANSI)
        // spoils only itself.
        if (is_utf8(line))
            read_line(line, out);
        else
            ++out.not_utf8_lines;
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    // The keys first, then the pad: their warnings are logged in that order.
    undo_all_clashes(out.keys.code, default_keys().code, out);
    undo_all_clashes(out.pad.binding, kPadDefaults, out);
    // A report key on another action's key would write a report at every
    // use of that action.
    for (uint8_t code : out.keys.code)
        if (out.report != 0 && code == out.report) {
            out.report = 0;
            out.report_taken = true;
        }
    return out;
}

std::string default_keys_text() {
    std::string out(kComments);
    for (const KeyActionInfo& a : kKeyActions) {
        out += a.name;
        out += " = ";
        out += key_name(a.default_code);
        out += '\n';
    }
    out += kPadComment;
    for (size_t i = 0; i < kKeyActionCount; ++i) {
        out += kPadPrefix;
        out += kKeyActions[i].name;
        out += " = ";
        out += pad_binding_name(kPadDefaults[i]);
        out += '\n';
    }
    out += kReportComment;
    out += kReportAction;
    out += " =\n";
    return out;
}

std::string keys_display(const Keys& keys) {
    std::string out = "Keys { ";
    for (size_t i = 0; i < kKeyActionCount; ++i) {
        if (i != 0) out += ", ";
        out += kKeyActions[i].name;
        out += ": ";
        out += std::to_string(keys.code[i]);
    }
    out += " }";
    return out;
}

std::string pad_keys_display(const PadKeys& pad) {
    std::string out = "PadKeys { ";
    for (size_t i = 0; i < kKeyActionCount; ++i) {
        if (i != 0) out += ", ";
        out += kKeyActions[i].name;
        out += ": ";
        out += pad_binding_name(pad.binding[i]);
    }
    out += " }";
    return out;
}

void log_keys(const KeysResult& result) {
    // The count of skipped lines is one of the listed lines of the file.
    size_t listed = kListedWarnings;
    if (result.not_utf8_lines > 0) {
        log::warn(log::kKeys, kNotUtf8Lines, {log::uinteger("lines", result.not_utf8_lines)});
        --listed;
    }
    uint64_t more = result.more_warnings;
    for (size_t i = 0; i < result.warnings.size(); ++i) {
        const KeyWarning& w = result.warnings[i];
        if (i >= listed) {
            ++more;
            continue;
        }
        if (w.kind == KeyWarning::Kind::not_a_key_name) {
            log::warn(log::kKeys, kNotAKeyName, {log::text("key", w.key), log::text("value", w.value)});
        } else {
            const std::string shared = w.pad ? pad_binding_name(w.binding) : std::string(key_name(w.code));
            log::warn(log::kKeys, kSameKeyTwice,
                      {log::text("first", action_name(w.first, w.pad)),
                       log::text("second", action_name(w.second, w.pad)), log::text("key", shared)});
        }
    }
    if (more > 0) log::warn(log::kKeys, kMoreProblems, {log::uinteger("more", more)});
    if (result.report_taken) log::warn(log::kKeys, kReportKeyTaken);
    std::string shown = keys_display(result.keys);
    log::info(log::kKeys, "keys", {log::display("keys", shown)});
    std::string pad = pad_keys_display(result.pad);
    log::info(log::kKeys, "pad keys", {log::display("keys", pad)});
}

}  // namespace wk
