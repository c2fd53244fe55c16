// The little of the XInput API that the module uses, declared here from its
// public shape: the state record, the one function and its answers. The
// library is loaded at run time (pad_state.cpp), never linked.
#pragma once

#include <cstdint>

#include "src/lib/compiler.h"

namespace wk::xinput {

struct Gamepad {
    uint16_t buttons;  // one bit per digital button
    uint8_t left_trigger;
    uint8_t right_trigger;
    int16_t thumb_lx, thumb_ly, thumb_rx, thumb_ry;
};
struct State {
    uint32_t packet;
    Gamepad gamepad;
};
static_assert(sizeof(State) == 16, "the controller state record");

// XInputGetState(user index, state) -> 0 when a controller is there.
using GetState = uint32_t(WK_WINAPI*)(uint32_t user_index, State* state);
inline constexpr const char* kGetStateName = "XInputGetState";
inline constexpr uint32_t kSuccess = 0;
inline constexpr uint32_t kSlots = 4;

// The libraries, newest first; the last comes with every Windows from 7 on.
inline constexpr const char16_t* kLibraries[] = {u"xinput1_4.dll", u"xinput1_3.dll", u"xinput9_1_0.dll"};
inline constexpr const char* kLibraryNames[] = {"xinput1_4.dll", "xinput1_3.dll", "xinput9_1_0.dll"};

// The fourteen button bits; the two left over carry nothing.
inline constexpr uint16_t kButtonBits = 0xF3FF;

}  // namespace wk::xinput
