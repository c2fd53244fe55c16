// Presses through the whole module while a pass waits: each acts after the
// wait, in the order it was made, as if pressed with no wait at all; a
// one-frame tap counts in whichever frame of a wait it falls, the frame in
// which the wait ends included; and the menu binding pressed in a waiting
// frame holds the game's controls off in that frame.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sim/sim_pad.h"
#include "src/lib/frame_wait.h"
#include "src/mods/people/hiring.h"
#include "tests/unit/menu_fixture.h"

namespace wk::test {
namespace {

using K = KeyAction;

// Frames the next pass yields after its upkeep, as an upkeep that waits for
// a model would.
int g_pass_wait = 0;
void waiting_pass() {
    const int n = g_pass_wait;
    g_pass_wait = 0;
    for (int i = 0; i < n; ++i) wait_frame();
}

enum class Wait { none, hire, upkeep };

struct OrderCase {
    const char* keys;  // tapped one after another, a frame down and a frame up each
    bool open;
    uint64_t row, hire_index;
    std::vector<std::string> notices;  // after what the wait itself said
};

const std::string kNext1 = std::string("Next to hire: ") + kHireModels[1].name;

struct Orders : LiveGame, ::testing::WithParamInterface<std::tuple<Wait, OrderCase>> {
    K key(const std::string& name) {
        if (name == "DOWN") return K::down;
        if (name == "UP") return K::up;
        if (name == "ENTER") return K::choose;
        if (name == "BKSP") return K::back;
        if (name == "F3") return K::menu;
        ADD_FAILURE() << "no key " << name;
        return K::menu;
    }
};

// The menu open on `hire`; the wait starts; the keys go in during it.
TEST_P(Orders, KeysDuringAWaitActAfterItInTheirOrder) {
    const auto& [wait, c] = GetParam();
    constexpr int kWaitFrames = 150;
    game.world().set_model(kHireModels[0].model, sim::ModelInfo{true, true, wait == Wait::hire ? kWaitFrames : 1});
    set_menu_pass_test_hook(&waiting_pass);
    open_menu();
    std::vector<std::string> expected;
    if (wait == Wait::hire) {
        hold(K::choose);
        game.frame();
        let_go(K::choose);
        expected.push_back("Bodyguard 1 of 7 hired");
    } else if (wait == Wait::upkeep) {
        g_pass_wait = kWaitFrames;
        game.frame();
    }
    std::istringstream words(c.keys);
    int frames = 0;
    for (std::string w; words >> w; frames += 2) tap(key(w));
    ASSERT_LT(frames, kWaitFrames) << "the keys fit in the wait";
    if (wait != Wait::none) {
        EXPECT_EQ(notices().size(), 0u) << "still waiting";
    }
    game.frames(2 * kWaitFrames + 60);

    for (const std::string& n : c.notices) expected.push_back(n);
    EXPECT_EQ(menu_state().open, c.open);
    if (c.open) {
        EXPECT_EQ(menu_state().row, c.row);
        EXPECT_EQ(menu_state().hire_index, c.hire_index);
    }
    EXPECT_EQ(notices(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Orders,
    ::testing::Combine(::testing::Values(Wait::none, Wait::hire, Wait::upkeep),
                       ::testing::Values(OrderCase{"DOWN UP", true, kRowHire, 0, {}},
                                         OrderCase{"DOWN ENTER", true, kRowWho, 1, {kNext1}},
                                         OrderCase{"DOWN ENTER UP", true, kRowHire, 1, {kNext1}},
                                         OrderCase{"BKSP F3", true, kRowHire, 0, {}},
                                         OrderCase{"F3 F3", true, kRowHire, 0, {}},
                                         OrderCase{"DOWN DOWN DOWN DOWN DOWN DOWN", true, kRowWho, 0, {}},
                                         OrderCase{"DOWN DOWN BKSP DOWN", false, 0, 0, {}})),
    [](const auto& info) {
        const Wait w = std::get<0>(info.param);
        std::string name = w == Wait::none ? "NoWait_" : w == Wait::hire ? "HireWait_" : "UpkeepWait_";
        for (char ch : std::string(std::get<1>(info.param).keys)) name += ch == ' ' ? '_' : ch;
        return name;
    });

// ENTER then DOWN: a second hire, then the cursor moves.
TEST_F(LiveGame, EnterThenDownDuringAHireWaitHiresTwiceThenMoves) {
    game.world().set_model(kHireModels[0].model, sim::ModelInfo{true, true, 150});
    open_menu();
    hold(K::choose);
    game.frame();
    let_go(K::choose);
    tap(K::choose);
    tap(K::down);
    game.frames(500);
    EXPECT_EQ(notices(), (std::vector<std::string>{"Bodyguard 1 of 7 hired", "Bodyguard 2 of 7 hired"}));
    EXPECT_EQ(menu_state().row, kRowWho);
}

// A tap one frame long, made at every frame of a 20-frame hire wait and a
// few after it, on the pad and in the asynchronous key state alone.
struct TapInAWait : LiveGame, ::testing::WithParamInterface<bool> {};

TEST_P(TapInAWait, EveryFrameOfTheWaitSeesIt) {
    const bool pad = GetParam();
    sim::PadSlotState idle;
    idle.connected = true;
    sim::set_xinput_slot(0, idle);
    game.frames(70);
    game.world().set_model(kHireModels[0].model, sim::ModelInfo{true, true, 20});
    open_menu();
    std::string missed;
    for (int offset = 0; offset < 26; ++offset) {
        hold(K::choose);
        game.frame();
        let_go(K::choose);
        game.frames(uint64_t(offset));
        if (pad) {
            sim::PadSlotState down = idle;
            down.buttons = 0x0002;  // DPAD_DOWN
            sim::set_xinput_slot(0, down);
        } else {
            game.set_async_key(code(K::down), true);
        }
        game.frame();
        pad ? sim::set_xinput_slot(0, idle) : game.set_async_key(code(K::down), false);
        game.frames(40);
        if (menu_state().row != kRowWho) missed += " " + std::to_string(offset);
        // Back to `hire` by way of `dismiss`, dismissing the hire.
        for (int i = 0; i < 5 && menu_state().row != kRowDismiss; ++i) tap(K::up);
        tap(K::choose);
        tap(K::down);
        ASSERT_EQ(menu_state().row, kRowHire);
        // Past the pairing of the handler's DOWN with the next asynchronous one.
        game.frames(10);
    }
    EXPECT_EQ(missed, "") << "offsets from the ENTER frame whose tap was lost or counted twice";
}

INSTANTIATE_TEST_SUITE_P(Devices, TapInAWait, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Pad" : "AsyncKeyState"; });

// The menu chord made while an upkeep waits, the menu closed: the frame in
// which its second button goes down holds the 18 controls off once (the
// game's phone would take the press), whichever frame of the wait it is, the
// one in which the wait ends and the menu opens included; the menu opens once
// the wait is over.
TEST_F(LiveGame, TheMenuChordHoldsTheControlsOffInItsFrameOfAWait) {
    sim::PadSlotState pad;
    pad.connected = true;
    sim::set_xinput_slot(0, pad);
    game.frames(70);
    set_menu_pass_test_hook(&waiting_pass);
    auto disabled = [&] { return game.calls_of(Native::DISABLE_CONTROL_ACTION).size(); };
    auto set = [&](uint16_t buttons) {
        pad.buttons = buttons;
        sim::set_xinput_slot(0, pad);
    };
    for (int offset = 0; offset < 8; ++offset) {
        SCOPED_TRACE("chord " + std::to_string(offset) + " frames into a wait of 4");
        g_pass_wait = 4;
        game.frame();
        game.frames(uint64_t(offset));
        set(0x0080);  // RS
        game.clear_calls();
        game.frame();
        EXPECT_EQ(disabled(), 0u) << "RS alone holds nothing off";
        set(0x0081);  // RS + DPAD_UP
        game.clear_calls();
        game.frame();
        EXPECT_EQ(disabled(), kHeldOffControls.size());
        set(0);
        game.frames(10);
        ASSERT_TRUE(menu_state().open);
        set(0x2000);  // B
        game.frame();
        set(0);
        game.frame();
        ASSERT_FALSE(menu_state().open);
    }
}

}  // namespace
}  // namespace wk::test
