// An unexpected fault inside a controller pass switches people, orders and
// the menu off for the rest of the run, once, while the script loop goes on.
#include <gtest/gtest.h>

#include <new>

#include "tests/unit/menu_fixture.h"

using namespace wk;
using namespace wk::test;

namespace {

int g_hook_calls = 0;
void fail_pass() {
    ++g_hook_calls;
    throw std::bad_alloc();
}

using MenuFault = LiveGame;

size_t failure_events(const sim::SimGame& game) {
    size_t n = 0;
    for (const sim::LogLine& l : game.log())
        if (l.message == "wardkeep: failed; off for this run") {
            EXPECT_EQ(l.level, "ERROR");
            EXPECT_EQ(l.target, "wardkeep::mods");
            EXPECT_TRUE(l.fields.empty());
            ++n;
        }
    return n;
}

TEST_F(MenuFault, AFaultInAPassSwitchesTheControllerOffForTheRun) {
    const EntityHandle ped = add_bodyguard();
    point_at(ped);
    open_menu();
    ASSERT_TRUE(target_status());
    EXPECT_EQ(failure_events(game), 0u);

    set_menu_pass_test_hook(&fail_pass);
    game.frame();
    EXPECT_EQ(g_hook_calls, 1);
    EXPECT_EQ(failure_events(game), 1u);
    EXPECT_FALSE(has_people());
    // The lock was given back.
    EXPECT_TRUE(people_lock().try_lock());
    people_lock().unlock();

    // Later passes end at once: no readiness read, no natives, no menu keys.
    const uint64_t frames_before = game.host().frames();
    game.clear_calls();
    tap(KeyAction::menu);
    tap(KeyAction::down);
    game.frames(20);
    EXPECT_EQ(g_hook_calls, 1);
    EXPECT_EQ(failure_events(game), 1u);
    EXPECT_TRUE(game.calls().empty());
    EXPECT_EQ(game.host().frames(), frames_before + 24);
    EXPECT_FALSE(game.host().script_returned());
    // The menu that was open is not left on screen holding the game's input.
    EXPECT_FALSE(menu_state().open);
    EXPECT_EQ(game.host().block_input_calls(), 0u);
    EXPECT_FALSE(target_status());
}

}  // namespace
