#include "src/keys/keyboard_state.h"

#include <mutex>

#include "src/platform/platform.h"

namespace wk {

namespace {
// One held flag and one latched press per virtual-key code; the only lock
// two threads share.
struct KeyEntry {
    bool held = false;
    bool pressed = false;  // went from up to down since the last reading
};
std::mutex g_lock;
KeyEntry g_keys[256] = {};
}  // namespace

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
    if (platform::async_key_state(code) < 0) return true;
    std::lock_guard<std::mutex> hold(g_lock);
    return g_keys[code].held;
}

void read_keys(const uint8_t* codes, size_t n, KeyReading* out) {
    for (size_t i = 0; i < n; ++i) out[i].down = platform::async_key_state(codes[i]) < 0;
    std::lock_guard<std::mutex> hold(g_lock);
    for (size_t i = 0; i < n; ++i) {
        const KeyEntry& e = g_keys[codes[i]];
        out[i].down = out[i].down || e.held;
        out[i].pressed = e.pressed;
    }
    // Taken only after every code was read, so that two actions on one key
    // both see its press.
    for (size_t i = 0; i < n; ++i) g_keys[codes[i]].pressed = false;
}

}  // namespace wk
