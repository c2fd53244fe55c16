#include "src/keys/keyboard_state.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "src/keys/press_machine.h"
#include "src/lib/state_io.h"
#include "src/platform/platform.h"

namespace wk {

namespace {
// One held flag and one latched press per virtual-key code, and the key's
// press machine; the only lock two threads share.
struct KeyEntry {
    bool held = false;
    bool pressed = false;  // went from up to down since the last frame fed
    PressMachine machine;  // script thread only, kept under the lock all the same
    // The feed and the reading that last saw this key: a code listed twice
    // is fed once and has one press taken.
    uint64_t fed_in = 0;
    uint64_t read_in = 0;
    KeyReading last;  // what the reading read_in found
    // Held in the first frame the game was back in front: the asynchronous
    // state counts again only once it reads up.
    bool level_ignored = false;
    bool operator==(const KeyEntry&) const = default;
};
std::mutex g_lock;
KeyEntry g_keys[256] = {};
std::atomic<bool> g_in_front{true};
// The game came back in front since the last feed.
std::atomic<bool> g_came_back{false};
uint64_t g_feeds = 0;     // under the lock
uint64_t g_readings = 0;  // under the lock

// Codes per hold of the lock in a feed: their asynchronous states are read
// first, without it.
constexpr size_t kFeedChunk = 16;
}  // namespace

// The module's own process never changes: asked once (script thread).
std::optional<uint32_t> g_own_process;

bool refresh_game_in_front() {
    if (!g_own_process) g_own_process = platform::current_process_id();
    const uint32_t own = *g_own_process;
    const uint32_t front = platform::foreground_process_id();
    const bool in_front = front == 0 || front == own;
    if (in_front && !g_in_front.load(std::memory_order_relaxed)) g_came_back.store(true, std::memory_order_relaxed);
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

namespace {

// Whether the game came back in front since the last feed (script thread).
bool take_came_back() {
    if (!g_came_back.load(std::memory_order_relaxed)) return false;
    g_came_back.store(false, std::memory_order_relaxed);
    return true;
}

// Under the lock: the asynchronous state as the key's machine sees it. A key
// held when the game comes back in front (pressed for another program, or
// held across the change) is no press: it counts from its release on.
bool live_level(KeyEntry& e, bool level, bool came_back) {
    if (e.level_ignored) {
        if (level) return false;
        e.level_ignored = false;
    }
    if (came_back && level) {
        e.level_ignored = true;
        return false;
    }
    return level;
}

// Under the lock: one key's frame, once per feed however often it is listed.
void feed_entry(KeyEntry& e, bool level) {
    if (e.fed_in == g_feeds) return;
    e.fed_in = g_feeds;
    feed(e.machine, PressFrame{level, e.pressed, e.held});
    e.pressed = false;
}

// Under the lock: one frame of `count` keys whose asynchronous states were
// read into `level`; `first` starts a new feed.
void feed_locked(const uint8_t* codes, const bool* level, size_t count, bool first, bool came_back) {
    if (first) ++g_feeds;
    for (size_t i = 0; i < count; ++i) {
        KeyEntry& e = g_keys[codes[i]];
        if (e.fed_in != g_feeds) feed_entry(e, live_level(e, level[i], came_back));
    }
}

// Under the lock: the reading of one key, once per reading however often it
// is listed, so that two actions on one key both see its press.
KeyReading read_locked(KeyEntry& e) {
    if (e.read_in != g_readings) {
        e.read_in = g_readings;
        e.last.down = e.machine.down;
        e.last.pressed = take_press(e.machine);
    }
    return e.last;
}

// The asynchronous states of a feed's keys, in one question of the OS.
void read_levels(const uint8_t* codes, size_t count, bool* level) {
    const uint32_t down = game_in_front() ? platform::keys_down(codes, count) : 0;
    for (size_t i = 0; i < count; ++i) level[i] = ((down >> i) & 1) != 0;
}

}  // namespace

void feed_keys(const uint8_t* codes, size_t n) {
    const bool came_back = take_came_back();
    try {
        for (size_t from = 0; from < n; from += kFeedChunk) {
            const size_t count = n - from < kFeedChunk ? n - from : kFeedChunk;
            bool level[kFeedChunk];
            read_levels(codes + from, count, level);
            std::lock_guard<std::mutex> hold(g_lock);
            feed_locked(codes + from, level, count, from == 0, came_back);
        }
    } catch (...) {
        // A lock that cannot be taken skips this frame; the latched presses
        // wait for the next.
    }
}

void read_keys(const uint8_t* codes, size_t n, KeyReading* out) {
    std::lock_guard<std::mutex> hold(g_lock);
    ++g_readings;
    for (size_t i = 0; i < n; ++i) out[i] = read_locked(g_keys[codes[i]]);
}

uint32_t feed_and_read_keys(const uint8_t* codes, size_t n, KeyReading* out) {
    if (n > kFeedChunk) {
        feed_keys(codes, n);
        read_keys(codes, n, out);
        uint32_t pressed = 0;
        for (size_t i = 0; i < n && i < 32; ++i)
            if (out[i].pressed) pressed |= 1u << i;
        return pressed;
    }
    bool level[kFeedChunk];
    read_levels(codes, n, level);
    const bool came_back = take_came_back();
    uint32_t pressed = 0;
    std::lock_guard<std::mutex> hold(g_lock);
    ++g_feeds;
    ++g_readings;
    for (size_t i = 0; i < n; ++i) {
        KeyEntry& e = g_keys[codes[i]];
        // The usual key: up, quiet and at rest (and not read yet in this
        // reading, which may have just taken its press).
        if (!level[i] && !e.level_ignored && !e.pressed && !e.held && at_rest(e.machine) && e.read_in != g_readings) {
            out[i] = KeyReading{};
            continue;
        }
        const bool live = live_level(e, level[i], came_back);
        if (e.fed_in != g_feeds) feed_entry(e, live);
        out[i] = read_locked(e);
        if (out[i].pressed) pressed |= 1u << i;
    }
    return pressed;
}

// Only the entries of keys that were ever touched (the bound keys, and any
// key the handler reported), whole, so that a latched press or a machine
// part-way through a pairing goes on as it was; the rest are as the table
// starts.
constexpr uint16_t kKeyboardStateVersion = 1;

namespace {

bool untouched(const KeyEntry& e) { return e == KeyEntry{}; }

}  // namespace

void save_keyboard_state(StateWriter& w) {
    std::lock_guard<std::mutex> hold(g_lock);
    w.begin(StateId::keyboard, kKeyboardStateVersion);
    w.optional(g_own_process);
    w.flag(g_in_front.load(std::memory_order_relaxed));
    w.flag(g_came_back.load(std::memory_order_relaxed));
    w.value(g_feeds);
    w.value(g_readings);
    size_t touched = 0;
    for (const KeyEntry& e : g_keys) touched += !untouched(e);
    w.count(touched);
    for (size_t code = 0; code < std::size(g_keys); ++code) {
        const KeyEntry& e = g_keys[code];
        if (untouched(e)) continue;
        w.value(uint8_t(code));
        w.flag(e.held);
        w.flag(e.pressed);
        save_state(w, e.machine);
        w.value(e.fed_in);
        w.value(e.read_in);
        w.flag(e.last.down);
        w.flag(e.last.pressed);
        w.flag(e.level_ignored);
    }
    w.end();
}

bool load_keyboard_state(StateReader& r) {
    if (!r.begin(StateId::keyboard, kKeyboardStateVersion)) return false;
    const std::optional<uint32_t> own = r.optional<uint32_t>();
    const bool in_front = r.flag();
    const bool came_back = r.flag();
    const uint64_t feeds = r.value<uint64_t>();
    const uint64_t readings = r.value<uint64_t>();
    std::vector<KeyEntry> keys(std::size(g_keys));  // a replay's load: off the stack
    const size_t touched = r.count(2);
    int previous = -1;
    for (size_t i = 0; i < touched && !r.failed(); ++i) {
        const uint8_t code = r.value<uint8_t>();
        if (int(code) <= previous) r.fail("its keys out of order");
        previous = code;
        KeyEntry& e = keys[code];
        e.held = r.flag();
        e.pressed = r.flag();
        load_state(r, e.machine);
        e.fed_in = r.value<uint64_t>();
        e.read_in = r.value<uint64_t>();
        e.last.down = r.flag();
        e.last.pressed = r.flag();
        e.level_ignored = r.flag();
    }
    if (!r.end()) return false;
    if (r.dry()) return true;
    std::lock_guard<std::mutex> hold(g_lock);
    g_own_process = own;
    g_in_front.store(in_front, std::memory_order_relaxed);
    g_came_back.store(came_back, std::memory_order_relaxed);
    g_feeds = feeds;
    g_readings = readings;
    std::copy(keys.begin(), keys.end(), g_keys);
    return true;
}

}  // namespace wk
