// Which keys are held: the host's key events plus the asynchronous key state.
// The key table also latches each press, so that a key that went down and up
// again between two readings (a tap shorter than a frame, or one made while a
// pass waited for the game) is still seen once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/lib/compiler.h"

namespace wk {

// Registered with the host. Nothing in it can fail.
void WK_WINAPI keyboard_handler(uint32_t key, uint16_t repeats, uint8_t scan, int32_t extended, int32_t with_alt,
                                int32_t was_down, int32_t up);

// True when the asynchronous key state or the key table says the key is down.
bool key_down(uint8_t code);

// One key as a reading finds it.
struct KeyReading {
    bool down = false;     // held now (either source)
    bool pressed = false;  // the host reported it going down since the last reading
};

// Reads n keys at once, under one hold of the table's lock, and takes their
// latched presses: the next reading sees only presses made after this one. A
// code listed twice gets the same reading both times.
void read_keys(const uint8_t* codes, size_t n, KeyReading* out);

}  // namespace wk
