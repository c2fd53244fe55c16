// Key names: the one table of named keys, and the lookup both ways.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace wk {

struct KeyName {
    std::string_view name;  // as the key file, the log and the key caps write it
    uint8_t code;           // Windows virtual-key code
};

// Every named key. Letters A-Z and digits 0-9 are not listed: they stand for
// the key whose code is their ASCII code.
inline constexpr KeyName kKeyNames[] = {
    {"ENTER", 0x0D}, {"BKSP", 0x08}, {"SPACE", 0x20}, {"TAB", 0x09},  {"ESC", 0x1B},  {"UP", 0x26},   {"DOWN", 0x28},
    {"RIGHT", 0x27}, {"INS", 0x2D},  {"DEL", 0x2E},   {"HOME", 0x24}, {"END", 0x23},  {"PGUP", 0x21}, {"PGDN", 0x22},
    {"LEFT", 0x25},  {"LMB", 0x01},  {"RMB", 0x02},   {"MMB", 0x04},  {"M4", 0x05},   {"M5", 0x06},   {"NUM0", 0x60},
    {"NUM1", 0x61},  {"NUM2", 0x62}, {"NUM3", 0x63},  {"NUM4", 0x64}, {"NUM5", 0x65}, {"NUM6", 0x66}, {"NUM7", 0x67},
    {"NUM8", 0x68},  {"NUM9", 0x69}, {"F1", 0x70},    {"F2", 0x71},   {"F3", 0x72},   {"F4", 0x73},   {"F5", 0x74},
    {"F6", 0x75},    {"F7", 0x76},   {"F8", 0x77},    {"F9", 0x78},   {"F10", 0x79},  {"F11", 0x7A},  {"F12", 0x7B},
};

// The code an upper-case key name stands for: a table name; "F" alone (the
// letter); "F" and a decimal 1..12 in any spelling ("F+3", "F03"); one letter
// or digit. Empty when the text names no key.
std::optional<uint8_t> key_code(std::string_view upper_name);

// key_name(code) is declared in key_bindings.h.

}  // namespace wk
