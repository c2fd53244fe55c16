// The key file's text: parsing it into Keys, the default file, and the log
// events a parse decided. Nothing here touches the disk.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "src/keys/key_bindings.h"
#include "src/keys/pad_buttons.h"

namespace wk {

inline constexpr std::string_view kKeyFileName = "Wardkeep.ini";

inline constexpr std::string_view kNotAKeyName = "keys: not a key name, default kept";
inline constexpr std::string_view kSameKeyTwice = "keys: same key twice, both back to defaults";
inline constexpr std::string_view kNotUtf8Lines = "keys: lines that are not UTF-8 skipped";
inline constexpr std::string_view kMoreProblems = "keys: more problems, not listed";
inline constexpr std::string_view kReportKeyTaken = "keys: report key taken by another action, left unbound";

// The key that writes a report (src/lib/recorder): no action of its own in
// the menu or the orders, and unbound unless the file names one.
inline constexpr std::string_view kReportAction = "report";

// WARN lines of one file listed one by one; the rest are only counted.
inline constexpr size_t kListedWarnings = 20;

// One WARN event decided while reading the file.
struct KeyWarning {
    enum class Kind : uint8_t { not_a_key_name, same_key_twice };
    Kind kind;
    std::string key;    // not_a_key_name: the action, as written
    std::string value;  // not_a_key_name: the key name, as written
    KeyAction first{};  // same_key_twice: the earlier action of the pair
    KeyAction second{};
    uint8_t code = 0;      // same_key_twice: the key both had
    bool pad = false;      // same_key_twice: the pad bindings of the pair clashed
    PadBinding binding{};  // same_key_twice on the pad: the binding both had
};

struct KeysResult {
    Keys keys;
    PadKeys pad;
    std::vector<KeyWarning> warnings;  // in the order they are to be logged, at most kListedWarnings
    uint64_t more_warnings = 0;        // found after those
    uint64_t not_utf8_lines = 0;       // lines skipped because they are not UTF-8
    uint8_t report = 0;                // the report key; 0: unbound
    bool report_taken = false;         // it named a key another action has: left unbound
};

// Every action on its default key.
Keys default_keys();

// Reads key file text. Never fails: bad lines (also those that are not UTF-8)
// are skipped or warned about; clashing pairs go back to their defaults, and
// the clash check goes round again until no group holds a key twice.
KeysResult parse_keys(std::string_view text);

// The file written when the player has none: two comment lines, every action
// on its default key, then a comment line naming the pad buttons and every
// action's pad_ line with its default binding.
std::string default_keys_text();

// "Keys { menu: 114, up: 38, ... }" as the log shows the bindings.
std::string keys_display(const Keys& keys);

// "PadKeys { menu: RS+DPAD_UP, up: DPAD_UP, ... }" as the log shows the pad's.
std::string pad_keys_display(const PadKeys& pad);

// Writes the count of lines that are not UTF-8 (when there are any), the
// warnings in order, the count of further ones (when there are any), then the
// INFO events with the bindings: "keys", then "pad keys".
void log_keys(const KeysResult& result);

}  // namespace wk
