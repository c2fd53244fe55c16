#include "src/keys/keyboard_state.h"

#include <atomic>
#include <mutex>

#include "src/keys/press_machine.h"
#include "src/platform/platform.h"

namespace wk {

namespace {
// One held flag and one latched press per virtual-key code, and the key's
// press machine; the only lock two threads share.
struct KeyEntry {
    bool held = false;
    bool pressed = false;  // went from up to down since the last frame fed
    PressMachine machine;  // script thread only, kept under the lock all the same
};
std::mutex g_lock;
KeyEntry g_keys[256] = {};
std::atomic<bool> g_in_front{true};
}  // namespace

bool refresh_game_in_front() {
    const uint32_t front = platform::foreground_process_id();
    const bool in_front = front == 0 || front == platform::current_process_id();
    g_in_front.store(in_front, std::memory_order_relaxed);
    return in_front;
}

bool game_in_front() { return g_in_front.load(std::memory_order_relaxed); }

bool async_down(uint8_t code) { return game_in_front() && platform::async_key_state(code) < 0; }

void WK_WINAPI keyboard_handler(uint32_t key, uint16_t, uint8_t, int32_t, int32_t, int32_t, int32_t up) {
    if (key >= 256) return;
    // std::mutex::lock only throws on a broken system; the handler must not
    // let that reach the host.
    try {
        std::lock_guard<std::mutex> hold(g_lock);
        KeyEntry& e = g_keys[key];
        // Auto-repeat sends more down events while the key is held: only the
        // first one is a press.
        if (up == 0 && !e.held) e.pressed = true;
        e.held = (up == 0);
    } catch (...) {
    }
}

bool key_down(uint8_t code) {
    if (async_down(code)) return true;
    std::lock_guard<std::mutex> hold(g_lock);
    return g_keys[code].held;
}

void feed_keys(const uint8_t* codes, size_t n) {
    bool level[256] = {};
    for (size_t i = 0; i < n; ++i) level[codes[i]] = async_down(codes[i]);
    bool fed[256] = {};
    try {
        std::lock_guard<std::mutex> hold(g_lock);
        for (size_t i = 0; i < n; ++i) {
            const uint8_t code = codes[i];
            if (fed[code]) continue;
            fed[code] = true;
            KeyEntry& e = g_keys[code];
            feed(e.machine, PressFrame{level[code], e.pressed, e.held});
            e.pressed = false;
        }
    } catch (...) {
        // A lock that cannot be taken skips this frame; the latched presses
        // wait for the next.
    }
}

void read_keys(const uint8_t* codes, size_t n, KeyReading* out) {
    std::lock_guard<std::mutex> hold(g_lock);
    for (size_t i = 0; i < n; ++i) {
        const PressMachine& m = g_keys[codes[i]].machine;
        out[i].down = m.down;
        out[i].pressed = press_waiting(m);
    }
    // Taken only after every code was read, so that two actions on one key
    // both see its press.
    bool taken[256] = {};
    for (size_t i = 0; i < n; ++i) {
        if (taken[codes[i]]) continue;
        taken[codes[i]] = true;
        (void)take_press(g_keys[codes[i]].machine);
    }
}

}  // namespace wk
