// Pad buttons as the key file names them, and the pad's bindings: one button,
// or a chord of two (the first held, the second pressed).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "src/keys/key_bindings.h"

namespace wk {

// A set of pad buttons. The fourteen digital buttons keep the bits the
// controller reports them with; the two triggers, which it reports as
// travel, get two bits above those.
using PadButtons = uint32_t;
inline constexpr PadButtons kDpadUp = 0x0001, kDpadDown = 0x0002, kDpadLeft = 0x0004, kDpadRight = 0x0008;
inline constexpr PadButtons kPadStart = 0x0010, kPadBack = 0x0020, kPadLeftStick = 0x0040, kPadRightStick = 0x0080;
inline constexpr PadButtons kPadLeftBumper = 0x0100, kPadRightBumper = 0x0200;
inline constexpr PadButtons kPadA = 0x1000, kPadB = 0x2000, kPadX = 0x4000, kPadY = 0x8000;
inline constexpr PadButtons kPadLeftTrigger = 0x10000;
inline constexpr PadButtons kPadRightTrigger = 0x20000;

struct PadButtonName {
    std::string_view name;  // as the key file, the log and the button pictures write it
    PadButtons bit;
};
inline constexpr PadButtonName kPadButtonNames[] = {
    {"A", kPadA},
    {"B", kPadB},
    {"X", kPadX},
    {"Y", kPadY},
    {"LB", kPadLeftBumper},
    {"RB", kPadRightBumper},
    {"LT", kPadLeftTrigger},
    {"RT", kPadRightTrigger},
    {"BACK", kPadBack},
    {"START", kPadStart},
    {"LS", kPadLeftStick},
    {"RS", kPadRightStick},
    {"DPAD_UP", kDpadUp},
    {"DPAD_DOWN", kDpadDown},
    {"DPAD_LEFT", kDpadLeft},
    {"DPAD_RIGHT", kDpadRight},
};

// One action's pad binding. held == 0: a plain button.
struct PadBinding {
    PadButtons held = 0;
    PadButtons button = 0;
    friend constexpr bool operator==(const PadBinding&, const PadBinding&) = default;
};

// Defaults, in KeyAction order. Inside the open menu the game's own use of
// the D-pad, A and B is held off, so they are plain buttons there. Opening
// the menu and the orders reach the game as well, so they are chords: the
// menu is the right stick held with the D-pad up (the stick alone only turns
// the camera; the D-pad's press is held off in the pass that opens or closes
// the menu), the orders the left trigger, with which the player aims at the
// bodyguard anyway, with a D-pad side or the right stick, none of which
// fires, hits or jumps.
inline constexpr std::array<PadBinding, kKeyActionCount> kPadDefaults{{
    {kPadRightStick, kDpadUp},          // menu
    {0, kDpadUp},                       // up
    {0, kDpadDown},                     // down
    {0, kDpadLeft},                     // left
    {0, kDpadRight},                    // right
    {0, kPadA},                         // choose
    {0, kPadB},                         // back
    {kPadLeftTrigger, kDpadLeft},       // stay
    {kPadLeftTrigger, kDpadRight},      // follow
    {kPadLeftTrigger, kDpadDown},       // weapon
    {kPadLeftTrigger, kPadRightStick},  // post
}};

// The pad's bindings, in KeyAction order, and whether the pad is read at all
// (`pad = off` in the key file: keyboard only).
struct PadKeys {
    std::array<PadBinding, kKeyActionCount> binding = kPadDefaults;
    bool on = true;
    const PadBinding& operator[](KeyAction a) const { return binding[size_t(a)]; }
};

// The bit of an upper-case button name; empty when it names none.
std::optional<PadButtons> pad_button(std::string_view upper_name);
// The name of one button bit; "?" for anything else.
std::string_view pad_button_name(PadButtons bit);
// "LT+DPAD_LEFT", or one name for a plain button.
std::string pad_binding_name(const PadBinding& binding);

// Loaded together with the keys, from the same file, once.
const PadKeys& bound_pad_keys();

}  // namespace wk
