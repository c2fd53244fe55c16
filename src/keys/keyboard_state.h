// Which keys are held and which were pressed: the host's key events plus the
// asynchronous key state. The key table latches each press the handler
// reports, so that a key that went down and up again between two frames (a
// tap shorter than a frame) is still seen; a press machine per key
// (press_machine.h) then makes one press of what both sources saw of it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/lib/compiler.h"

namespace wk {

class StateWriter;
class StateReader;

// Registered with the host. Nothing in it can fail.
void WK_WINAPI keyboard_handler(uint32_t key, uint16_t repeats, uint8_t scan, int32_t extended, int32_t with_alt,
                                int32_t was_down, int32_t up);

// True when the asynchronous key state or the key table says the key is down.
bool key_down(uint8_t code);

// Whether the asynchronous key state (and the pad) count: not while a window
// of another process is in the foreground, so that keys typed into another
// program while the game runs behind it do nothing. Asked of the OS once per
// frame by refresh_game_in_front, on the script thread; the keyboard
// handler's events always count (the host hands over the game's own). A key
// whose asynchronous state is down in the first frame fed after the game came
// back in front is already held: it counts from its release on.
bool refresh_game_in_front();
bool game_in_front();

// The asynchronous key state of a key, counted only while the game is in
// front (as last refreshed).
bool async_down(uint8_t code);

// One frame of the keys' press machines: the asynchronous state now and the
// handler's latched presses go in. Called once per frame on the script thread
// (here or through feed_and_read_keys), also in frames yielded inside a pass;
// a code listed twice is fed once. Nothing in it can fail.
void feed_keys(const uint8_t* codes, size_t n);

// One key as a reading finds it.
struct KeyReading {
    bool down = false;     // held at the last frame fed (either source)
    bool pressed = false;  // a press waits that no reading took yet
    bool operator==(const KeyReading&) const = default;
};

// Reads n keys at once, under one hold of the table's lock, and takes one
// waiting press of each: a key pressed twice before a reading has its second
// press at the next one. A code listed twice gets the same reading both times.
void read_keys(const uint8_t* codes, size_t n, KeyReading* out);

// A frame: feed_keys, then read_keys, under one hold of the lock. Returns
// the listed places (bit i for codes[i], the first 32) whose reading took a
// press.
uint32_t feed_and_read_keys(const uint8_t* codes, size_t n, KeyReading* out);

// The key table and the frame counters as a snapshot holds them.
void save_keyboard_state(StateWriter& w);
bool load_keyboard_state(StateReader& r);

}  // namespace wk
