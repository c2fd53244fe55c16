// The pad's own rules: which controller slots are asked in a frame, what a
// controller state reads as, when a binding (a button or a chord) is down,
// which presses count across controllers, replugs and changes of focus, and
// which library is used.
#include "src/keys/pad_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/sim_pad.h"
#include "sim/sim_platform.h"

using namespace wk;

namespace {

// Four slots, each with a controller or not; every ask is noted.
struct FakeSlots {
    bool connected[4] = {};
    uint16_t buttons[4] = {};
    std::vector<uint32_t> asked;
};

bool read_fake(void* context, uint32_t slot, xinput::Gamepad* out) {
    auto* f = static_cast<FakeSlots*>(context);
    f->asked.push_back(slot);
    if (!f->connected[slot]) return false;
    *out = xinput::Gamepad{};
    out->buttons = f->buttons[slot];
    return true;
}

TimePoint at_ms(int64_t t) { return TimePoint{seconds(100) + ms(t)}; }

}  // namespace

// Frames in order: which slots are connected, the time, what is asked and
// which slots answer.
TEST(PadSlots, EmptySlotsAreAskedOnceASecondAndOneAFrameConnectedOnesEveryFrame) {
    struct Step {
        const char* what;
        int64_t t_ms;
        std::vector<int> connected;
        std::vector<uint32_t> asked;
        uint32_t answered;
    } steps[] = {
        {"nothing there: one empty slot a frame", 0, {}, {0}, 0},
        {"the next", 16, {}, {1}, 0},
        {"and the next", 33, {}, {2}, 0},
        {"the last", 50, {}, {3}, 0},
        {"all asked within the second: none", 66, {}, {}, 0},
        {"slot 0 again a second after it was asked", 1000, {}, {0}, 0},
        {"a controller in slot 2 is found at its turn", 1016, {2}, {1}, 0},
        {"found", 1033, {2}, {2}, 0b0100},
        {"read every frame; slot 3 due again", 1050, {2}, {2, 3}, 0b0100},
        {"the empty ones not yet due", 1066, {2}, {2}, 0b0100},
        {"slot 0 due: asked beside the connected one", 2000, {2}, {0, 2}, 0b0100},
        {"slot 1 due, one empty ask a frame", 2016, {2}, {1, 2}, 0b0100},
        {"a controller in slot 0 too, found at its turn: no empty ask, so slot 3 too", 3000, {0, 2}, {0, 2, 3}, 0b0101},
        {"both read every frame, and the empty slot due", 3016, {0, 2}, {0, 1, 2}, 0b0101},
        {"slot 0 gone: asked once more, an empty one still allowed", 3033, {2}, {0, 2}, 0b0100},
        {"slot 0 not asked for a second", 3066, {2}, {2}, 0b0100},
    };
    FakeSlots fake;
    PadSlots slots;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        for (int i = 0; i < 4; ++i) fake.connected[i] = false;
        for (int c : s.connected) {
            fake.connected[c] = true;
            fake.buttons[c] = uint16_t(0x1000u << c);
        }
        fake.asked.clear();
        xinput::Gamepad out[xinput::kSlots];
        const uint32_t answered = poll_slots(slots, at_ms(s.t_ms), &read_fake, &fake, out);
        EXPECT_EQ(fake.asked, s.asked);
        EXPECT_EQ(answered, s.answered);
        for (int c : s.connected) {
            if (answered & (1u << c)) {
                EXPECT_EQ(out[c].buttons, 0x1000u << c);
            }
        }
    }
}

// A binding's down state frame by frame: a plain button while held; a chord
// only when its second button goes down while the first is held.
TEST(PadBindings, ChordsNeedTheFirstButtonHeldWhenTheSecondGoesDown) {
    constexpr PadButtons H = 0x10000, B = 0x0004, O = 0x1000;  // held, pressed, another
    const PadBinding chord{H, B}, plain{0, B};
    struct Case {
        const char* name;
        PadBinding binding;
        std::vector<PadButtons> frames;
        std::vector<bool> down;
    } cases[] = {
        {"plain: while held", plain, {0, B, B | O, 0, B}, {false, true, true, false, true}},
        {"chord: held, then pressed", chord, {H, H | B, H | B, H, H | B}, {false, true, true, false, true}},
        {"chord: both in one frame", chord, {0, H | B}, {false, true}},
        {"chord: second first, then the held one", chord, {B, H | B, H | B, H}, {false, false, false, false}},
        {"chord: the held one let go ends it", chord, {H, H | B, B, H | B}, {false, true, false, false}},
        {"chord: second alone", chord, {0, B, 0}, {false, false, false}},
        {"chord: another button is no first", chord, {O, O | B}, {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PadButtons before = 0;
        bool was = false;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            was = binding_down(c.binding, c.frames[i], before, was);
            before = c.frames[i];
            EXPECT_EQ(was, c.down[i]) << "frame " << i;
        }
    }
}

// --- through the stand-in XInput library -------------------------------------------

namespace {

// The pad of one test process: the stand-in library in the system folder,
// frames fed one after another.
struct Pad {
    int64_t t = 0;
    Pad() { sim::install_xinput({"xinput1_4.dll"}); }
    void set(uint32_t slot, bool connected, uint16_t buttons = 0, uint8_t lt = 0, uint8_t rt = 0) {
        sim::PadSlotState s;
        s.connected = connected;
        s.buttons = buttons;
        s.left_trigger = lt;
        s.right_trigger = rt;
        sim::set_xinput_slot(slot, s);
    }
    ActionSet frame(const PadKeys& keys, bool in_front = true) {
        feed_pad(keys, at_ms(t += 16), in_front);
        return take_pad_presses();
    }
    // Past any empty-slot pause: every slot has been asked again.
    void settle(const PadKeys& keys) {
        for (int i = 0; i < 70; ++i) frame(keys);
    }
};

// Every action on one plain button.
PadKeys plain_keys(std::initializer_list<PadButtons> buttons) {
    PadKeys k;
    size_t i = 0;
    for (PadButtons b : buttons) k.binding[i++] = PadBinding{0, b};
    for (; i < kKeyActionCount; ++i) k.binding[i] = PadBinding{0, 0};
    return k;
}

// The names of the buttons whose binding is down, over the two key sets
// that together bind all sixteen.
std::string names(ActionSet down, const PadKeys& keys) {
    std::string out;
    for (size_t i = 0; i < kKeyActionCount; ++i)
        if (down & action_bit(KeyAction(i))) {
            if (!out.empty()) out += ' ';
            out += pad_button_name(keys.binding[i].button);
        }
    return out;
}

}  // namespace

// What each controller state reads as, button by button. A reading that
// swaps the triggers, drops a bit or reads the wrong byte fails here.
TEST(PadReadings, EachButtonAndTriggerTravelReadsAsItsBinding) {
    const PadKeys first =
        plain_keys({kPadA, kPadB, kPadX, kPadY, kPadLeftBumper, kPadRightBumper, kPadLeftTrigger, kPadRightTrigger});
    const PadKeys second =
        plain_keys({kPadBack, kPadStart, kPadLeftStick, kPadRightStick, kDpadUp, kDpadDown, kDpadLeft, kDpadRight});
    struct Case {
        uint16_t buttons;
        uint8_t lt, rt;
        const char* down;  // as the first set names them, then the second
    } cases[] = {
        {0x1000, 0, 0, "A"},
        {0x2000, 0, 0, "B"},
        {0x4000, 0, 0, "X"},
        {0x8000, 0, 0, "Y"},
        {0x0100, 0, 0, "LB"},
        {0x0200, 0, 0, "RB"},
        {0x0020, 0, 0, "BACK"},
        {0x0010, 0, 0, "START"},
        {0x0040, 0, 0, "LS"},
        {0x0080, 0, 0, "RS"},
        {0x0001, 0, 0, "DPAD_UP"},
        {0x0002, 0, 0, "DPAD_DOWN"},
        {0x0004, 0, 0, "DPAD_LEFT"},
        {0x0008, 0, 0, "DPAD_RIGHT"},
        {0x0C00, 0, 0, ""},  // the two bits that carry no button
        {0, 29, 0, ""},
        {0, 30, 0, ""},
        {0, 40, 0, ""},
        {0, 41, 0, "LT"},
        {0, 255, 0, "LT"},
        {0, 0, 29, ""},
        {0, 0, 30, ""},
        {0, 0, 40, ""},
        {0, 0, 41, "RT"},
        {0, 0, 255, "RT"},
        {0, 41, 255, "LT RT"},
        {0x2300, 0, 0, "B LB RB"},
        {0x1081, 200, 0, "A LT RS DPAD_UP"},
        {0xF3FF, 255, 255, "A B X Y LB RB LT RT BACK START LS RS DPAD_UP DPAD_DOWN DPAD_LEFT DPAD_RIGHT"},
    };
    Pad pad;
    pad.set(0, true);
    pad.settle(first);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.down);
        std::string seen;
        for (const PadKeys* keys : {&first, &second}) {
            pad.set(0, true);
            pad.frame(*keys);
            pad.set(0, true, c.buttons, c.lt, c.rt);
            pad.frame(*keys);
            std::string part = names(pad_bindings_down(), *keys);
            if (!part.empty()) seen += (seen.empty() ? "" : " ") + part;
        }
        // In the order of the two sets.
        EXPECT_EQ(seen, c.down);
    }
}

// A trigger held near the point where it counts does not chatter.
TEST(PadReadings, TriggersGoDownAt41AndUpOnlyBelow30) {
    const PadKeys keys = plain_keys({kPadRightTrigger, kPadLeftTrigger});
    struct Case {
        const char* what;
        std::vector<uint8_t> travel;
        int presses;
    } cases[] = {
        {"41 40 41: one press", {41, 40, 41}, 1},     {"41 30 41: one press", {41, 30, 41}, 1},
        {"41 29 41: two presses", {41, 29, 41}, 2},   {"up to 40 and down: none", {20, 40, 35, 0}, 0},
        {"255 0 255: two presses", {255, 0, 255}, 2},
    };
    Pad pad;
    pad.set(0, true);
    pad.settle(keys);
    for (const Case& c : cases) {
        for (int trigger = 0; trigger < 2; ++trigger) {
            SCOPED_TRACE(std::string(c.what) + (trigger ? " (LT)" : " (RT)"));
            int presses = 0;
            for (uint8_t t : c.travel) {
                trigger ? pad.set(0, true, 0, t, 0) : pad.set(0, true, 0, 0, t);
                presses += (pad.frame(keys) & action_bit(KeyAction(trigger))) != 0;
            }
            EXPECT_EQ(presses, c.presses);
            pad.set(0, true);
            pad.frame(keys);
        }
    }
}

// Every connected controller counts; what a controller holds when it first
// answers, or when the game comes back in front, is already held.
TEST(PadReadings, PressesAcrossControllersReplugsAndFocus) {
    const PadKeys keys;  // the defaults: A is `choose`
    const ActionSet choose = action_bit(KeyAction::choose);
    Pad pad;
    pad.set(0, true);  // an idle controller in slot 0
    pad.set(1, true);
    pad.settle(keys);

    pad.set(1, true, kPadA);
    EXPECT_EQ(pad.frame(keys), choose) << "the controller in slot 1 counts beside the idle one";
    EXPECT_TRUE(pad_connected());

    // Unplugged with A held, back a moment later in slot 2, A still held.
    pad.set(1, false);
    pad.frame(keys);
    pad.set(2, true, kPadA);
    int presses = 0;
    for (int i = 0; i < 100; ++i) presses += (pad.frame(keys) & choose) != 0;
    EXPECT_EQ(presses, 0) << "a button held across a replug acts no more";
    pad.set(2, true);
    pad.frame(keys);
    pad.set(2, true, kPadA);
    EXPECT_EQ(pad.frame(keys), choose) << "a new press after the release counts";
    pad.set(2, true);
    pad.frame(keys);

    // Held while another program is in front and after: no press, both ways.
    pad.set(2, true, kPadA);
    EXPECT_EQ(pad.frame(keys), choose);
    EXPECT_EQ(pad.frame(keys, false), 0);
    EXPECT_EQ(pad.frame(keys), 0) << "held across the other program: already held";
    pad.set(2, true);
    pad.frame(keys);
    pad.frame(keys, false);
    pad.set(2, true, kPadA);
    EXPECT_EQ(pad.frame(keys, false), 0) << "pressed for the other program";
    EXPECT_EQ(pad.frame(keys), 0) << "and still held when the game is back";
    pad.set(2, true);
    pad.frame(keys);
    pad.set(2, true, kPadA);
    EXPECT_EQ(pad.frame(keys), choose);
}

TEST(PadReadings, TheConnectedStateFollowsTheControllerUsedLast) {
    const PadKeys keys;
    Pad pad;
    pad.set(0, true);
    pad.settle(keys);
    EXPECT_TRUE(pad_connected()) << "before any use: any controller";
    pad.set(1, true);
    pad.settle(keys);
    pad.set(1, true, kPadB);
    pad.frame(keys);
    EXPECT_TRUE(pad_touched());
    pad.set(1, true);
    pad.frame(keys);
    EXPECT_FALSE(pad_touched());
    pad.set(1, false);
    pad.frame(keys);
    EXPECT_FALSE(pad_connected()) << "the one used last is gone, the idle one in slot 0 is not it";
    pad.set(0, true, kPadB);
    pad.frame(keys);
    EXPECT_TRUE(pad_connected());
}

// While a chord's first button is held, its second button's press is the
// chord's; a plain binding of that button gets nothing from it.
TEST(PadReadings, AChordShadowsItsSecondButton) {
    const PadKeys keys;  // stay = LT+DPAD_LEFT, left = DPAD_LEFT
    const ActionSet stay = action_bit(KeyAction::stay), left = action_bit(KeyAction::left);
    struct Case {
        const char* what;
        std::vector<std::pair<uint16_t, uint8_t>> frames;  // buttons, left trigger
        ActionSet presses;
    } cases[] = {
        {"LT, then DPAD_LEFT: stay only", {{0, 255}, {kDpadLeft, 255}, {0, 255}, {0, 0}}, stay},
        {"both in one frame: stay only", {{kDpadLeft, 255}, {0, 0}}, stay},
        {"DPAD_LEFT, then LT: left only", {{kDpadLeft, 0}, {kDpadLeft, 255}, {0, 0}}, left},
        {"LT let go with DPAD_LEFT still held: still no left",
         {{0, 255}, {kDpadLeft, 255}, {kDpadLeft, 0}, {0, 0}},
         stay},
        {"DPAD_LEFT alone", {{kDpadLeft, 0}, {0, 0}}, left},
    };
    Pad pad;
    pad.set(0, true);
    pad.settle(keys);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ActionSet presses = 0;
        for (auto [buttons, lt] : c.frames) {
            pad.set(0, true, buttons, lt);
            presses |= pad.frame(keys);
        }
        EXPECT_EQ(presses, c.presses);
    }
}

// The library: the first of the three in the system folder that has
// XInputGetState; none asked for with `pad = off`. Each case needs a fresh
// process (the library is looked for once per run).
namespace {
char g_no_function_tag;
}

TEST(PadLibrary, PadOffAsksForNoLibrary) {
    sim::install_xinput({"xinput1_4.dll"});
    PadKeys keys;
    keys.on = false;
    feed_pad(keys, at_ms(0), true);
    EXPECT_TRUE(sim::system_library_asks().empty());
    EXPECT_FALSE(pad_connected());
}

TEST(PadLibrary, TheFirstWithTheFunctionIsUsed) {
    sim::install_xinput({"xinput9_1_0.dll"});
    sim::set_system_library(u"xinput1_3.dll", &g_no_function_tag, [](const char*) -> void* { return nullptr; });
    sim::PadSlotState controller;
    controller.connected = true;
    sim::set_xinput_slot(0, controller);
    PadKeys keys;
    feed_pad(keys, at_ms(0), true);
    EXPECT_EQ(sim::system_library_asks(),
              (std::vector<std::u16string>{u"xinput1_4.dll", u"xinput1_3.dll", u"xinput9_1_0.dll"}));
    EXPECT_TRUE(pad_connected());
    controller.buttons = 0x1000;  // A
    sim::set_xinput_slot(0, controller);
    feed_pad(keys, at_ms(16), true);
    EXPECT_EQ(take_pad_presses(), action_bit(KeyAction::choose));
    // Not looked for again.
    EXPECT_EQ(sim::system_library_asks().size(), 3u);
}
