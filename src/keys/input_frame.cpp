#include "src/keys/input_frame.h"

#include "src/keys/keyboard_state.h"
#include "src/keys/pad_state.h"
#include "src/lib/state_io.h"
#include "src/platform/platform.h"

namespace wk {

namespace {

constexpr uint8_t kRightMouseButton = 2;

// Presses first seen in one frame go in in the order in which the menu and
// the orders have always judged keys of one pass: the menu key, the four
// moves, back before choose; then the orders.
constexpr KeyAction kTieOrder[kKeyActionCount] = {
    KeyAction::menu,   KeyAction::up,   KeyAction::down,   KeyAction::left,   KeyAction::right, KeyAction::back,
    KeyAction::choose, KeyAction::stay, KeyAction::follow, KeyAction::weapon, KeyAction::post,
};

// What is pressed, each thing once: a key code (or pad binding) bound to two
// actions, one a menu key and one an order, makes one press of both. Worked
// out once from the bindings.
struct Sources {
    bool ready = false;
    const Keys* keys = nullptr;
    const PadKeys* pad = nullptr;
    // The actions' codes, then the report key's when one is bound.
    uint8_t codes[kKeyActionCount + 1] = {};
    size_t code_count = kKeyActionCount;
    ActionSet key_actions[kKeyActionCount] = {};  // 0: the code of an earlier action
    ActionSet pad_actions[kKeyActionCount] = {};  // 0: the binding of an earlier action
};

struct Sampler {
    uint64_t frame = 0;  // frames begun
    InputFrame last;
    bool right_was_down = false;
    bool report_pressed = false;  // not taken yet
    Sources sources;
    PressQueues queues;
};
Sampler g_sampler;

void find_sources(const Keys& keys, const PadKeys& pad, uint8_t report) {
    Sources& s = g_sampler.sources;
    s.keys = &keys;
    s.pad = &pad;
    for (size_t i = 0; i < kKeyActionCount; ++i) s.codes[i] = keys.code[i];
    s.codes[kKeyActionCount] = report;
    s.code_count = report != 0 ? kKeyActionCount + 1 : kKeyActionCount;
    for (size_t i = 0; i < kKeyActionCount; ++i) {
        for (size_t j = 0; j < kKeyActionCount; ++j) {
            if (keys.code[j] == keys.code[i]) s.key_actions[i] |= action_bit(KeyAction(j));
            if (pad.binding[j] == pad.binding[i]) s.pad_actions[i] |= action_bit(KeyAction(j));
        }
        for (size_t j = 0; j < i; ++j) {
            if (keys.code[j] == keys.code[i]) s.key_actions[i] = 0;
            if (pad.binding[j] == pad.binding[i]) s.pad_actions[i] = 0;
        }
    }
    s.ready = true;
}

void sample(uint64_t frame) {
    Sampler& s = g_sampler;
    if (!s.sources.ready) find_sources(bound_keys(), bound_pad_keys(), bound_report_key());
    const Sources& src = s.sources;

    const bool in_front = refresh_game_in_front();
    KeyReading reading[kKeyActionCount + 1];
    const uint32_t fed_pressed = feed_and_read_keys(src.codes, src.code_count, reading);
    constexpr uint32_t kActionBits = (1u << kKeyActionCount) - 1;
    const uint32_t key_pressed = fed_pressed & kActionBits;
    if ((fed_pressed & ~kActionBits) != 0) s.report_pressed = true;
    feed_pad(*src.pad, platform::monotonic_now(), in_front);
    const ActionSet pad_pressed = take_pad_presses();
    const bool right = async_down(kRightMouseButton);

    InputFrame& f = s.last;
    f.frame = frame;
    f.menu_pressed = false;
    f.right_button = right;
    const bool right_went_down = right && !s.right_was_down;
    s.right_was_down = right;
    if (pad_touched())
        f.pad_caps = true;
    else if (key_pressed != 0 || right_went_down)
        f.pad_caps = false;
    // The usual frame: nothing pressed.
    if ((key_pressed | pad_pressed) == 0) return;
    // A key's press before the pad's of the same action.
    for (KeyAction a : kTieOrder) {
        const size_t i = size_t(a);
        const ActionSet key = src.key_actions[i], on_pad = src.pad_actions[i];
        if (key != 0 && (key_pressed & (1u << i)) != 0) {
            add_press(s.queues, key, false);
            f.menu_pressed = f.menu_pressed || a == KeyAction::menu;
        }
        if (on_pad != 0 && (pad_pressed & action_bit(a)) != 0) {
            add_press(s.queues, on_pad, true);
            f.menu_pressed = f.menu_pressed || a == KeyAction::menu;
        }
    }
}

}  // namespace

void begin_input_frame() {
    ++g_sampler.frame;
    if (bindings_loaded()) sample(g_sampler.frame);
}

void sample_missed_input_frame() {
    if (g_sampler.last.frame != g_sampler.frame || g_sampler.frame == 0) sample(g_sampler.frame);
}

uint64_t current_input_frame() { return g_sampler.frame; }

const InputFrame& input_frame() { return g_sampler.last; }

PressQueues& press_queues() { return g_sampler.queues; }

bool take_report_press() {
    const bool pressed = g_sampler.report_pressed;
    g_sampler.report_pressed = false;
    return pressed;
}

constexpr uint16_t kInputStateVersion = 1;

void save_input_state(StateWriter& w) {
    const Sampler& s = g_sampler;
    w.begin(StateId::input, kInputStateVersion);
    w.value(s.frame);
    w.value(s.last.frame);
    w.flag(s.last.menu_pressed);
    w.flag(s.last.right_button);
    w.flag(s.last.pad_caps);
    w.flag(s.right_was_down);
    w.flag(s.report_pressed);
    save_state(w, s.queues);
    w.end();
}

bool load_input_state(StateReader& r) {
    if (!r.begin(StateId::input, kInputStateVersion)) return false;
    Sampler s;
    s.frame = r.value<uint64_t>();
    s.last.frame = r.value<uint64_t>();
    s.last.menu_pressed = r.flag();
    s.last.right_button = r.flag();
    s.last.pad_caps = r.flag();
    s.right_was_down = r.flag();
    s.report_pressed = r.flag();
    load_state(r, s.queues);
    if (!r.end()) return false;
    if (!r.dry()) g_sampler = s;  // its sources are worked out again
    return true;
}

}  // namespace wk
