// Any bytes as Wardkeep.ini: parsing never fails, every action ends on a key
// and a pad binding the file could name, no group holds a key or a pad
// binding twice, every action that no clash sent back keeps the key of its
// last valid line (no valid line is dropped, lines that are not UTF-8 are
// counted), at most 20 warnings are kept, warnings come in reading order
// (names, then the keys' clashes, then the pad's), the report key is unbound
// or on a nameable key no action has (its last valid line's, unless that key
// is an action's), and a result that needed no clash undone is a fixed
// point: written back as "action = name", "pad_action = name", "pad = on|off"
// and "report = name" lines it reads back to the same keys, pad and report
// key without a warning.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "fuzz/fuzz_support.h"
#include "src/keys/key_file.h"
#include "src/keys/key_names.h"
#include "src/keys/pad_buttons.h"
#include "src/lib/module_folder.h"
#include "src/lib/utf16_text.h"

using namespace wk;
using wk::fuzz::require;

namespace {

// A binding of one or two buttons the file can name.
bool nameable(const PadBinding& b) {
    return pad_button_name(b.button) != "?" && (b.held == 0 || pad_button_name(b.held) != "?");
}

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// ASCII blanks only: the reference leaves wider spaces to the unit tests.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool plain_ascii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80 || (c < 0x20 && c != '\t' && c != '\r')) return false;
    return true;
}

bool same_name(std::string_view a, std::string_view b) {
    bool same = a.size() == b.size();
    for (size_t k = 0; same && k < a.size(); ++k) same = upper(a[k]) == upper(b[k]);
    return same;
}

// What the last valid line of each action binds, and whether the pad is
// read, for files whose setting lines are plain ASCII; the count of lines
// that are not UTF-8.
struct Reference {
    std::optional<uint8_t> last[kKeyActionCount];
    bool pad_on = true;
    std::optional<uint8_t> report;  // 0: an empty value unbinds it
    uint64_t not_utf8 = 0;
    bool plain = true;
};

// `text` is the file as read: a UTF-16 file already as its UTF-8.
Reference reference(std::string_view text) {
    Reference ref;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    while (true) {
        size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (!is_utf8(line)) {
            ++ref.not_utf8;
        } else {
            std::string_view setting = line.substr(0, line.find(';'));
            if (!plain_ascii(setting)) ref.plain = false;
            size_t eq = setting.find('=');
            if (eq != std::string_view::npos) {
                std::string_view action = trim(setting.substr(0, eq));
                std::string value(trim(setting.substr(eq + 1)));
                for (char& c : value) c = upper(c);
                if (same_name(action, "pad") && (value == "ON" || value == "OFF")) ref.pad_on = value == "ON";
                if (same_name(action, "report")) {
                    if (value.empty())
                        ref.report = 0;
                    else if (std::optional<uint8_t> code = key_code(value))
                        ref.report = code;
                }
                for (size_t i = 0; i < kKeyActionCount; ++i) {
                    if (!same_name(action, kKeyActions[i].name)) continue;
                    if (std::optional<uint8_t> code = key_code(value)) ref.last[i] = code;
                }
            }
        }
        if (lf == std::string_view::npos) break;
        text.remove_prefix(lf + 1);
    }
    return ref;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text = fuzz::as_text(data, size);
    KeysResult r = parse_keys(text);
    // A file saved as UTF-16 is read as its UTF-8, up to half as long again.
    std::string decoded;
    const std::string_view as_read = decode_utf16_file(text, decoded) ? std::string_view(decoded) : text;
    const size_t read_size = as_read.size();
    require(r.warnings.size() <= kListedWarnings, "keys: at most 20 warnings are kept");

    // No group holds a key twice.
    const KeyAction menu_group[] = {KeyAction::menu,  KeyAction::up,     KeyAction::down, KeyAction::left,
                                    KeyAction::right, KeyAction::choose, KeyAction::back};
    const KeyAction order_group[] = {KeyAction::menu, KeyAction::stay, KeyAction::follow, KeyAction::weapon,
                                     KeyAction::post};
    for (size_t i = 0; i < 7; ++i)
        for (size_t j = i + 1; j < 7; ++j) {
            const size_t a = size_t(menu_group[i]), b = size_t(menu_group[j]);
            require(r.keys.code[a] != r.keys.code[b], "keys: no menu key twice");
            require(r.pad.binding[a] != r.pad.binding[b], "keys: no menu pad binding twice");
        }
    for (size_t i = 0; i < 5; ++i)
        for (size_t j = i + 1; j < 5; ++j) {
            const size_t a = size_t(order_group[i]), b = size_t(order_group[j]);
            require(r.keys.code[a] != r.keys.code[b], "keys: no order key twice");
            require(r.pad.binding[a] != r.pad.binding[b], "keys: no order pad binding twice");
        }

    // An action on its default was either never set or sent back by a clash;
    // one off its default holds exactly what its last valid line said.
    Reference ref = reference(as_read);
    require(r.not_utf8_lines == ref.not_utf8, "keys: every line that is not UTF-8 is counted");
    if (ref.plain) require(r.pad.on == ref.pad_on, "keys: the last pad on or off line decides");
    if (ref.plain && r.more_warnings == 0) {
        for (size_t i = 0; i < kKeyActionCount; ++i) {
            uint8_t code = r.keys.code[i];
            if (code != kKeyActions[i].default_code)
                require(ref.last[i] == code, "keys: an action holds the key of its last valid line");
            else if (ref.last[i] && *ref.last[i] != code)
                require(std::any_of(r.warnings.begin(), r.warnings.end(),
                                    [&](const KeyWarning& w) {
                                        return w.kind == KeyWarning::Kind::same_key_twice && !w.pad &&
                                               (size_t(w.first) == i || size_t(w.second) == i);
                                    }),
                        "keys: a valid line is only undone by a clash it is part of");
        }
    }

    bool clashed = false, pad_clashed = false;
    for (const KeyWarning& w : r.warnings) {
        if (w.kind == KeyWarning::Kind::not_a_key_name) {
            require(!clashed, "keys: name warnings come before clash warnings");
            require(w.key.size() <= read_size && w.value.size() <= read_size, "keys: warning texts come from the file");
            continue;
        }
        clashed = true;
        require(w.first < w.second, "keys: a clash names the earlier action first");
        if (w.pad) {
            pad_clashed = true;
            require(nameable(w.binding), "keys: a pad clash is on a nameable binding");
        } else {
            require(!pad_clashed, "keys: the keys' clashes come before the pad's");
            require(key_name(w.code) != "?", "keys: a clash is on a nameable key");
        }
    }
    for (uint8_t code : r.keys.code) require(key_name(code) != "?", "keys: only nameable keys are bound");
    const bool report_on_action = std::find(r.keys.code.begin(), r.keys.code.end(), r.report) != r.keys.code.end();
    if (r.report != 0) {
        require(key_name(r.report) != "?", "keys: the report key is nameable");
        require(!report_on_action, "keys: no action has the report key");
    }
    if (r.report_taken) require(r.report == 0, "keys: a taken report key is left unbound");
    if (ref.plain) {
        const uint8_t named = ref.report.value_or(0);
        if (named == 0)
            require(r.report == 0 && !r.report_taken, "keys: no report key unless a line names one");
        else if (r.report_taken)
            require(std::find(r.keys.code.begin(), r.keys.code.end(), named) != r.keys.code.end(),
                    "keys: the report key is only taken by an action that has it");
        else
            require(r.report == named, "keys: the report key is its last valid line's");
    }
    for (const PadBinding& b : r.pad.binding) require(nameable(b), "keys: only nameable pad bindings are bound");
    if (clashed) return 0;

    // Most inputs bind what an earlier one bound (the defaults, mostly): the
    // same bindings write the same file, which reads back alike.
    static std::optional<std::pair<Keys, PadKeys>> written;
    static uint8_t written_report = 0;
    if (written && written->first.code == r.keys.code && written->second.binding == r.pad.binding &&
        written->second.on == r.pad.on && written_report == r.report)
        return 0;
    written.emplace(r.keys, r.pad);
    written_report = r.report;

    std::string file;
    for (size_t i = 0; i < kKeyActionCount; ++i) {
        file += kKeyActions[i].name;
        file += " = ";
        file += key_name(r.keys.code[i]);
        file += "\npad_";
        file += kKeyActions[i].name;
        file += " = ";
        file += pad_binding_name(r.pad.binding[i]);
        file += '\n';
    }
    file += r.pad.on ? "pad = on\n" : "pad = off\n";
    file += "report = ";
    if (r.report != 0) file += key_name(r.report);
    file += '\n';
    KeysResult again = parse_keys(file);
    require(again.warnings.empty(), "keys: written bindings read back without warnings");
    require(again.keys.code == r.keys.code, "keys: written bindings read back the same");
    require(again.pad.binding == r.pad.binding && again.pad.on == r.pad.on, "keys: written pad reads back the same");
    require(again.report == r.report && !again.report_taken, "keys: the written report key reads back the same");
    return 0;
}
