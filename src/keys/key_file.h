// The key file's text: parsing it into Keys, the default file, and the log
// events a parse decided. Nothing here touches the disk.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "src/keys/key_bindings.h"

namespace wk {

inline constexpr std::string_view kKeyFileName = "Wardkeep.ini";

inline constexpr std::string_view kNotAKeyName = "keys: not a key name, default kept";
inline constexpr std::string_view kSameKeyTwice = "keys: same key twice, both back to defaults";

// One WARN event decided while reading the file.
struct KeyWarning {
    enum class Kind : uint8_t { not_a_key_name, same_key_twice };
    Kind kind;
    std::string key;    // not_a_key_name: the action, as written
    std::string value;  // not_a_key_name: the key name, as written
    KeyAction first{};  // same_key_twice: the earlier action of the pair
    KeyAction second{};
    uint8_t code = 0;  // same_key_twice: the key both had
};

struct KeysResult {
    Keys keys;
    std::vector<KeyWarning> warnings;  // in the order they are to be logged
};

// Every action on its default key.
Keys default_keys();

// Reads key file text. Never fails: bad lines are skipped or warned about,
// clashing pairs go back to their defaults.
KeysResult parse_keys(std::string_view text);

// The file written when the player has none: two comment lines, then every
// action on its default key.
std::string default_keys_text();

// "Keys { menu: 114, up: 38, ... }" as the log shows the bindings.
std::string keys_display(const Keys& keys);

// Writes the warnings in order, then the INFO event with the bindings.
void log_keys(const KeysResult& result);

}  // namespace wk
