// Which keys are held: the host's key events plus the asynchronous key state.
#pragma once

#include <cstdint>

#include "src/lib/compiler.h"

namespace wk {

// Registered with the host. Nothing in it can fail.
void WK_WINAPI keyboard_handler(uint32_t key, uint16_t repeats, uint8_t scan, int32_t extended, int32_t with_alt,
                                int32_t was_down, int32_t up);

// True when the asynchronous key state or the key table says the key is down.
bool key_down(uint8_t code);

}  // namespace wk
