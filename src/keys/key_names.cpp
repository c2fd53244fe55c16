/*
 * Looks names and codes up in the one key table first, then falls back on the rule that a letter
 * or digit key has its ASCII code. Both directions scan in table order.
 */
#include "src/keys/key_names.h"

#include "src/keys/key_bindings.h"

namespace wk {

namespace {

constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The text after "F": an unsigned decimal with at most one leading "+"; only
// 1..12 name a function key. Stops at 255 so long digit runs cannot overflow.
std::optional<uint8_t> function_key(std::string_view digits) {
    // Only one sign is dropped: "+3" gives 3, while "++3" fails at the digit test and "+" alone is
    // empty.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    unsigned value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + unsigned(c - '0');
        if (value > 255) return std::nullopt;
    }
    if (value < 1 || value > 12) return std::nullopt;
    // F1 is 0x70, so 0x6F + 1 fits it and 0x6F + 12 gives 0x7B, F12.
    return uint8_t(0x6F + value);
}

}  // namespace

std::string_view key_name(uint8_t code) {
    for (const KeyName& k : kKeyNames)
        if (k.code == code) return k.name;
    if (code >= '0' && code <= '9') return kDigits.substr(code - '0', 1);
    if (code >= 'A' && code <= 'Z') return kLetters.substr(code - 'A', 1);
    return "?";
}

std::optional<uint8_t> key_code(std::string_view name) {
    for (const KeyName& k : kKeyNames)
        if (k.name == name) return k.code;
    // The table has already caught "F1" to "F12"; spellings like "F03" get here.
    if (!name.empty() && name.front() == 'F') {
        if (name.size() == 1) return uint8_t('F');
        return function_key(name.substr(1));
    }
    if (name.size() == 1 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9')))
        return uint8_t(name[0]);
    return std::nullopt;
}

}  // namespace wk
