#include "src/lib/recorder/host_door.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "src/lib/module_folder.h"
#include "src/lib/recorder/replay.h"
#include "src/lib/recorder/report_writer.h"

namespace wk::rec {

namespace {

const HostApi* g_real = nullptr;
HostApi g_door;
ScriptMain g_main = nullptr;
KeyboardHandler g_keys = nullptr;

// Set once the first recording starts: from then on key events are queued.
std::atomic<bool> g_keys_noted{false};

// What runs behind the door (the host, the game between two frames) is not
// the module: whatever it asks of the OS is neither noted nor replayed.
using Outside = Unnoted;

template <typename F>
auto outside(F f) {
    Outside o;
    return f();
}

const uint8_t* g_armed = nullptr;
size_t g_armed_len = 0;
uint64_t g_armed_frames = 0;
uint64_t g_armed_calls = 0;
bool g_wanted = true;

// --- key events: the handler's thread fills, the script thread drains --------

struct KeyEvent {
    uint32_t key;
    uint8_t up;
};
struct KeyQueue {
    std::atomic<size_t> waiting{0};  // events queued, read without the lock
    std::mutex lock;
    KeyEvent events[kKeyQueue];
    size_t count = 0;
};
KeyQueue g_queue;

void WK_WINAPI door_keys(uint32_t key, uint16_t repeats, uint8_t scan, int32_t extended, int32_t with_alt,
                         int32_t was_down, int32_t up) {
    if (g_keys_noted.load(std::memory_order_relaxed)) {
        try {
            std::lock_guard<std::mutex> hold(g_queue.lock);
            if (g_queue.count < kKeyQueue) {
                g_queue.events[g_queue.count++] = KeyEvent{key, uint8_t(up != 0)};
                g_queue.waiting.store(g_queue.count, std::memory_order_release);
            }
        } catch (...) {
        }
    }
    if (g_keys) g_keys(key, repeats, scan, extended, with_alt, was_down, up);
}

// The events since the last frame, noted where this frame's code will see them.
void note_key_events() {
    // The usual frame: no event came, and the lock is not needed.
    if (g_queue.waiting.load(std::memory_order_acquire) == 0) return;
    KeyEvent events[kKeyQueue];
    size_t n = 0;
    {
        std::lock_guard<std::mutex> hold(g_queue.lock);
        n = g_queue.count;
        std::memcpy(events, g_queue.events, n * sizeof(KeyEvent));
        g_queue.count = 0;
        g_queue.waiting.store(0, std::memory_order_release);
    }
    for (size_t i = 0; i < n; ++i) {
        put_tag(kTagKey);
        put_value(events[i].key);
        put_value(events[i].up);
    }
}

void replay_key_events() {
    while (replay_going() && peek_tag() == kTagKey) {
        ++g_replay.at;
        const uint32_t key = take_value<uint32_t>();
        const uint8_t up = take_value<uint8_t>();
        if (g_keys && !g_replay.damaged) g_keys(key, 1, 0, 0, 0, up, up);
    }
}

// --- calls and answers ---------------------------------------------------------

void note_call(HostCall call, uint32_t sum) { put_call(kTagHost, uint8_t(call), sum, nullptr, 0); }

// Recording: notes the call; replaying: checks it. False when a replay has
// no answer for it.
bool door_call(HostCall call, uint32_t sum) {
    if (recording()) {
        note_call(call, sum);
        return true;
    }
    if (replaying()) return expect(kTagHost, uint8_t(call), sum);
    return false;
}

uint32_t float_sum(std::initializer_list<float> values, uint64_t seed = 0) {
    uint64_t h = seed;
    for (float f : values) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        h = mix(h, u);
    }
    return uint32_t(h);
}

void open_doors();

void WK_WINAPI door_script_main() {
    const std::string& folder = module_folder();
    set_module_folder(folder.data(), folder.size());
    if (g_armed != nullptr) {
        open_doors();
        start_replay(g_armed, g_armed_len, g_armed_frames, g_armed_calls);
        g_armed = nullptr;
    } else if (g_wanted && start_recording()) {
        open_doors();
        g_keys_noted.store(true);
    }
    if (g_main) g_main();
}

void WK_WINAPI door_script_register(void* module, ScriptMain main) {
    g_main = main;
    g_real->scriptRegister(module, &door_script_main);
}
void WK_WINAPI door_script_unregister(void* module) { g_real->scriptUnregister(module); }

// The doors have the host's calling convention. Where the module's own
// differs (the native build), a door that calls any of the module's own
// functions saves and restores ten vector registers on every call; so a
// frame's usual path through a door calls none, and what it rarely needs
// (a chunk's end, a report's piece, key events, a replay) runs in these
// helpers of the host's convention, which pay that only when they run.
[[gnu::noinline]] void WK_WINAPI frame_tag_slow() { put_tag(kTagFrame); }
[[gnu::noinline]] void WK_WINAPI report_step_door() { report_step(); }
[[gnu::noinline]] void WK_WINAPI note_key_events_door() { note_key_events(); }
[[gnu::noinline]] void WK_WINAPI replay_frame(uint32_t ms) {
    expect(kTagFrame, 0, 0);
    { Outside o; g_real->scriptWait(ms); }
    replay_key_events();
}

void WK_WINAPI door_script_wait(uint32_t ms) {
    if (recording()) {
        if (uint8_t* p = reserve(1)) {
            p[0] = kTagFrame;
        } else {
            frame_tag_slow();
        }
        ++g_recorder.ring.frames;
        if (report_due()) report_step_door();
        // Set by hand, not by an Outside: the host's C entry points throw
        // nothing, and a destructor's unwinding path is a call of the
        // module's own convention.
        g_recorder.mode = Mode::off;
        g_real->scriptWait(ms);
        g_recorder.mode = Mode::recording;
        if (g_queue.waiting.load(std::memory_order_acquire) != 0) note_key_events_door();
        return;
    }
    if (replaying()) return replay_frame(ms);
    g_real->scriptWait(ms);
}

void WK_WINAPI door_keyboard_register(KeyboardHandler h) {
    g_keys = h;
    g_real->keyboardHandlerRegister(&door_keys);
}
void WK_WINAPI door_keyboard_unregister(KeyboardHandler h) {
    g_real->keyboardHandlerUnregister(h == g_keys ? &door_keys : h);
}

// A call without an answer, from a door's usual path: noted inline, the
// rest (a chunk's end, a replay's check) in a helper of the host's
// convention.
[[gnu::noinline]] void WK_WINAPI door_call_slow(HostCall call, uint32_t sum) { door_call(call, sum); }
inline void door_note(HostCall call, uint32_t sum) {
    if (recording()) {
        if (uint8_t* p = reserve(6)) {
            p[0] = kTagHost;
            p[1] = uint8_t(call);
            std::memcpy(p + 2, &sum, 4);
            return;
        }
    }
    door_call_slow(call, sum);
}

// A host call without an answer, neither noted nor replayed, with the mode
// set back by hand (as in door_script_wait).
template <typename F>
inline void behind(F f) {
    const Mode saved = g_recorder.mode;
    g_recorder.mode = Mode::off;
    f();
    g_recorder.mode = saved;
}

// A drawing call's arguments as three words, summed as native arguments are
// (every frame draws dozens: a few steps each, no loop).
inline uint64_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
inline uint64_t pair(float a, float b) { return bits(a) | (bits(b) << 32); }
inline uint32_t drawn_sum(uint64_t a, uint64_t b, uint64_t c) {
    return arg_sum_noted(arg_sum_term(a, 0) ^ arg_sum_term(b, 1) ^ arg_sum_term(c, 2));
}

// sum_bytes over a text up to its end, inline: a text drawn every frame.
inline uint32_t sum_drawn_text(const char* text, uint32_t seed) {
    uint32_t h = 2166136261u ^ seed;
    for (const char* c = text; *c != 0; ++c) h = (h ^ uint8_t(*c)) * 16777619u;
    return h;
}

void WK_WINAPI door_block_game_input(int32_t what) {
    if (active()) door_note(HostCall::blockGameInput, uint32_t(what));
    behind([&] { g_real->blockGameInput(what); });
}

// The pad state's record: the answer, then the 12 bytes written.
constexpr size_t kPadRecord = 6 + 4 + 12;
[[gnu::noinline]] void WK_WINAPI pad_state_slow(int32_t r, const uint8_t* state12) {
    uint8_t answer[16];
    std::memcpy(answer, &r, 4);
    std::memcpy(answer + 4, state12, 12);
    put_call_slow(kTagHost, uint8_t(HostCall::getPadState), 0, answer, sizeof answer);
}
[[gnu::noinline]] int32_t WK_WINAPI replay_pad_state(uint8_t* state12) {
    if (!door_call(HostCall::getPadState, 0)) return 0;
    const int32_t r = take_value<int32_t>();
    take(state12, 12);
    return r;
}

int32_t WK_WINAPI door_get_pad_state(uint8_t* state12) {
    if (recording()) {
        g_recorder.mode = Mode::off;  // as in door_script_wait
        const int32_t r = g_real->getPadState(state12);
        g_recorder.mode = Mode::recording;
        if (uint8_t* p = reserve(kPadRecord)) {
            p[0] = kTagHost;
            p[1] = uint8_t(HostCall::getPadState);
            std::memset(p + 2, 0, 4);  // no arguments to sum
            std::memcpy(p + 6, &r, 4);
            std::memcpy(p + 10, state12, 12);
        } else {
            pad_state_slow(r, state12);
        }
        return r;
    }
    if (replaying()) return replay_pad_state(state12);
    return g_real->getPadState(state12);
}

void WK_WINAPI door_draw_rect(float x, float y, float w, float h, uint32_t colour) {
    if (active()) door_note(HostCall::drawRect, drawn_sum(pair(x, y), pair(w, h), colour));
    behind([&] { g_real->drawRect(x, y, w, h, colour); });
}

void WK_WINAPI door_draw_text(const char* text, float x, float y, float size, uint32_t colour, int32_t zero) {
    if (active()) door_note(HostCall::drawText, drawn_sum(pair(x, y), bits(size), sum_drawn_text(text, colour)));
    behind([&] { g_real->drawText(text, x, y, size, colour, zero); });
}

int32_t WK_WINAPI door_create_texture(const char* path) {
    if (!active()) return g_real->createTexture(path);
    const uint32_t sum = sum_path(path, std::strlen(path));
    if (recording()) {
        const int32_t id = outside([&] { return g_real->createTexture(path); });
        note_call(HostCall::createTexture, sum);
        put_value(id);
        return id;
    }
    return door_call(HostCall::createTexture, sum) ? take_value<int32_t>() : -1;
}

void WK_WINAPI door_draw_image(int32_t id, float x, float y, float w, float h, float opacity) {
    if (active())
        door_note(HostCall::drawImage, drawn_sum(pair(x, y), pair(w, h), pair(opacity, float(0)) ^ uint32_t(id)));
    behind([&] { g_real->drawImage(id, x, y, w, h, opacity); });
}

void WK_WINAPI door_log_line(const char* text) {
    if (active()) door_call(HostCall::logLine, sum_bytes(text, std::strlen(text)));
    { Outside o; g_real->logLine(text); }
}

void* WK_WINAPI door_get_game_base() {
    if (recording()) {
        void* base = outside([&] { return g_real->getGameBase(); });
        note_call(HostCall::getGameBase, 0);
        put_value(uint64_t(reinterpret_cast<uintptr_t>(base)));
        return base;
    }
    if (replaying()) {
        if (!door_call(HostCall::getGameBase, 0)) return nullptr;
        return reinterpret_cast<void*>(static_cast<uintptr_t>(take_value<uint64_t>()));
    }
    return g_real->getGameBase();
}

uint32_t WK_WINAPI door_get_hook_version() { return g_real->getHookVersion(); }

int32_t WK_WINAPI door_spawn_ped(uint64_t model, const float* pos4, float heading, EntityHandle* out) {
    if (!active()) return g_real->spawnPed(model, pos4, heading, out);
    const uint32_t sum = float_sum({pos4[0], pos4[1], pos4[2], pos4[3], heading}, model);
    if (recording()) {
        const int32_t r = outside([&] { return g_real->spawnPed(model, pos4, heading, out); });
        note_call(HostCall::spawnPed, sum);
        put_value(r);
        put_value(*out);
        return r;
    }
    if (!door_call(HostCall::spawnPed, sum)) return 0;
    const int32_t r = take_value<int32_t>();
    *out = take_value<EntityHandle>();
    return r;
}

// The doors that note and replay a frame's calls: in the table only once a
// recording or a replay has started, so that a module that never records
// calls the host directly.
void open_doors() {
    g_door.scriptWait = &door_script_wait;
    g_door.blockGameInput = &door_block_game_input;
    if (g_real->getPadState) g_door.getPadState = &door_get_pad_state;
    g_door.drawRect = &door_draw_rect;
    g_door.drawText = &door_draw_text;
    g_door.createTexture = &door_create_texture;
    g_door.drawImage = &door_draw_image;
    g_door.logLine = &door_log_line;
    g_door.getGameBase = &door_get_game_base;
    g_door.getHookVersion = &door_get_hook_version;
    if (g_real->spawnPed) g_door.spawnPed = &door_spawn_ped;
}

}  // namespace

const HostApi* host_door(const HostApi* real) {
    if (real == nullptr) return nullptr;
    g_real = real;
    g_door = *real;
    g_door.scriptRegister = &door_script_register;
    g_door.scriptUnregister = &door_script_unregister;
    g_door.keyboardHandlerRegister = &door_keyboard_register;
    g_door.keyboardHandlerUnregister = &door_keyboard_unregister;
    return &g_door;
}

void arm_replay(const uint8_t* data, size_t n, uint64_t frames, uint64_t calls) {
    g_armed = data;
    g_armed_len = n;
    g_armed_frames = frames;
    g_armed_calls = calls;
}

void set_recording_wanted(bool wanted) { g_wanted = wanted; }

}  // namespace wk::rec
