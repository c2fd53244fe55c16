// The pad's own rules: which controller slots are asked in a frame, when a
// binding (a button or a chord) is down, and which library is used.
#include "src/keys/pad_state.h"

#include <gtest/gtest.h>

#include <vector>

#include "sim/sim_pad.h"
#include "sim/sim_platform.h"

using namespace wk;

namespace {

// Four slots, each with a controller or not; every ask is noted.
struct FakeSlots {
    bool connected[4] = {};
    PadButtons buttons[4] = {};
    std::vector<uint32_t> asked;
};

bool read_fake(void* context, uint32_t slot, PadButtons* out) {
    auto* f = static_cast<FakeSlots*>(context);
    f->asked.push_back(slot);
    if (!f->connected[slot]) return false;
    *out = f->buttons[slot];
    return true;
}

TimePoint at_ms(int64_t t) { return TimePoint{seconds(100) + ms(t)}; }

}  // namespace

// Frames in order: which slots are connected, the time, what is asked and
// which slot's buttons come back (-1: none).
TEST(PadSlots, EmptySlotsAreAskedOnceASecondAndOneAFrame) {
    struct Step {
        const char* what;
        int64_t t_ms;
        std::vector<int> connected;
        std::vector<uint32_t> asked;
        int read;
    } steps[] = {
        {"nothing there: one empty slot a frame", 0, {}, {0}, -1},
        {"the next", 16, {}, {1}, -1},
        {"and the next", 33, {}, {2}, -1},
        {"the last", 50, {}, {3}, -1},
        {"all asked within the second: none", 66, {}, {}, -1},
        {"slot 0 again a second after it was asked", 1000, {}, {0}, -1},
        {"a controller in slot 2 is found at its turn", 1016, {2}, {1}, -1},
        {"found", 1033, {2}, {2}, 2},
        {"read every frame, the empty ones not yet due", 1050, {2}, {2}, 2},
        {"slots after the one that answers are never asked", 1100, {2}, {2}, 2},
        {"slot 0 due: asked before the current one", 2000, {2}, {0, 2}, 2},
        {"slot 1 due, one empty ask a frame", 2016, {2}, {1, 2}, 2},
        {"a controller in slot 0 too: the first connected wins, at its turn", 3000, {0, 2}, {0}, 0},
        {"slot 0 read every frame now, slot 2 not asked while slot 0 answers", 3016, {0, 2}, {0}, 0},
        {"slot 0 gone: the next due slot in the same frame", 3033, {2}, {0, 1}, -1},
        {"then slot 2 at once (never found empty)", 3050, {2}, {2}, 2},
    };
    FakeSlots fake;
    PadSlots slots;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        for (int i = 0; i < 4; ++i) fake.connected[i] = false;
        for (int c : s.connected) {
            fake.connected[c] = true;
            fake.buttons[c] = PadButtons(0x1000u << c);
        }
        fake.asked.clear();
        std::optional<PadButtons> got = poll_slots(slots, at_ms(s.t_ms), &read_fake, &fake);
        EXPECT_EQ(fake.asked, s.asked);
        if (s.read < 0)
            EXPECT_FALSE(got.has_value());
        else
            EXPECT_EQ(got, std::optional<PadButtons>(0x1000u << s.read));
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
    controller.buttons = 0x1000;  // A
    sim::set_xinput_slot(0, controller);
    PadKeys keys;
    feed_pad(keys, at_ms(0), true);
    EXPECT_EQ(sim::system_library_asks(),
              (std::vector<std::u16string>{u"xinput1_4.dll", u"xinput1_3.dll", u"xinput9_1_0.dll"}));
    EXPECT_TRUE(pad_connected());
    PadReading read[kKeyActionCount];
    read_pad_actions(read, kKeyActionCount);
    EXPECT_TRUE(read[size_t(KeyAction::choose)].pressed);
    EXPECT_FALSE(read[size_t(KeyAction::back)].pressed);
    // Not looked for again.
    feed_pad(keys, at_ms(16), true);
    EXPECT_EQ(sim::system_library_asks().size(), 3u);
}

TEST(PadLibrary, AnotherProgramInFrontReadsAsNothingHeld) {
    sim::install_xinput({"xinput1_4.dll"});
    sim::PadSlotState controller;
    controller.connected = true;
    sim::set_xinput_slot(0, controller);
    PadKeys keys;
    feed_pad(keys, at_ms(0), true);
    controller.buttons = 0x1000;
    sim::set_xinput_slot(0, controller);
    feed_pad(keys, at_ms(16), false);
    PadReading read[kKeyActionCount];
    read_pad_actions(read, kKeyActionCount);
    EXPECT_FALSE(read[size_t(KeyAction::choose)].pressed);
    feed_pad(keys, at_ms(33), true);
    read_pad_actions(read, kKeyActionCount);
    EXPECT_TRUE(read[size_t(KeyAction::choose)].pressed);
}
