#include "src/keys/keyboard_state.h"

#include <mutex>

#include "src/platform/platform.h"

namespace wk {

namespace {
// One held flag per virtual-key code; the only lock two threads share.
std::mutex g_lock;
bool g_held[256] = {};
}  // namespace

void WK_WINAPI keyboard_handler(uint32_t key, uint16_t, uint8_t, int32_t, int32_t, int32_t, int32_t up) {
    if (key >= 256) return;
    // std::mutex::lock only throws on a broken system; the handler must not
    // let that reach the host.
    try {
        std::lock_guard<std::mutex> hold(g_lock);
        g_held[key] = (up == 0);
    } catch (...) {
    }
}

bool key_down(uint8_t code) {
    if (platform::async_key_state(code) < 0) return true;
    std::lock_guard<std::mutex> hold(g_lock);
    return g_held[code];
}

}  // namespace wk
