// The eleven key actions and their keys, read once from Wardkeep.ini.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace wk {

class StateWriter;
class StateReader;

enum class KeyAction : uint8_t { menu, up, down, left, right, choose, back, stay, follow, weapon, post };
inline constexpr size_t kKeyActionCount = 11;

// A set of key actions, one bit each in KeyAction order.
using ActionSet = uint16_t;
inline constexpr ActionSet action_bit(KeyAction a) { return ActionSet(1u << unsigned(a)); }
// The menu's keys (`menu` to `back`) and the four orders.
inline constexpr ActionSet kMenuActions = 0x007F;
inline constexpr ActionSet kOrderActions = 0x0780;

struct KeyActionInfo {
    const char* name;      // the file key and the name in log events
    uint8_t default_code;  // Windows virtual-key code
};
inline constexpr std::array<KeyActionInfo, kKeyActionCount> kKeyActions{{
    {"menu", 0x72},
    {"up", 0x26},
    {"down", 0x28},
    {"left", 0x25},
    {"right", 0x27},
    {"choose", 0x0D},
    {"back", 0x08},
    {"stay", 0x54},
    {"follow", 0x47},
    {"weapon", 0x59},
    {"post", 0x48},
}};

// One key code per action, in KeyAction order.
struct Keys {
    std::array<uint8_t, kKeyActionCount> code{};
    uint8_t operator[](KeyAction a) const { return code[size_t(a)]; }
};

// The bindings, loaded on the first call (once, whatever the threads).
const Keys& bound_keys();

// The report key, loaded with the others; 0 when unbound.
uint8_t bound_report_key();

// Whether the bindings were loaded already; asks nothing of the file.
bool bindings_loaded();

// The name of a key code: the table name, F1..F12, a letter or digit, or "?".
std::string_view key_name(uint8_t code);

// The bindings as a snapshot holds them: whether they were loaded, and
// what. Loaded ones stand in for the key file's reading, before any use.
void save_bindings_state(StateWriter& w);
bool load_bindings_state(StateReader& r);

}  // namespace wk
