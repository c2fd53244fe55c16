// The menu controller's pass in a live game: opening and closing on key
// edges, the cursor over the five rows, the hire index, the row actions'
// messages, the game controls held off while open, and the early returns.
#include <gtest/gtest.h>

#include "sim/world.h"
#include "src/mods/menu_controller.h"
#include "src/mods/people/hiring.h"
#include "tests/unit/menu_fixture.h"

using namespace wk;
using namespace wk::test;
using K = KeyAction;

namespace {

using Menu = LiveGame;

// The controls as the game hashes their names, in the order they must be held off.
std::vector<uint32_t> held_off_hashes() {
    // Tests compare this list with disabled_controls() as whole vectors, so a control added,
    // dropped, repeated or moved in the menu's own list fails them until the same change is made
    // here.
    const char* const names[] = {
        "INPUT_FRONTEND_UP",
        "INPUT_FRONTEND_DOWN",
        "INPUT_FRONTEND_LEFT",
        "INPUT_FRONTEND_RIGHT",
        "INPUT_FRONTEND_ACCEPT",
        "INPUT_FRONTEND_CANCEL",
        "INPUT_FRONTEND_RDOWN",
        "INPUT_FRONTEND_RRIGHT",
        "INPUT_PHONE",
        "INPUT_CHARACTER_WHEEL",
        "INPUT_SELECT_WEAPON_UNARMED",
        "INPUT_ATTACK",
        "INPUT_AIM",
        "INPUT_MELEE_ATTACK",
        "INPUT_JUMP",
        "INPUT_SPRINT",
        "INPUT_DUCK",
        "INPUT_ENTER",
    };
    std::vector<uint32_t> out;
    // Each expected hash is computed from its name by the simulator's function, so no hash has to
    // be written out as a number.
    for (const char* name : names) out.push_back(sim::game_hash(name));
    return out;
}

// --- the decision alone -------------------------------------------------------------------

TEST(MenuStep, FirstKeyThatHoldsActs) {
    // A case gives the state before the step, the remembered hire index and the key edges, then
    // what must come out. MenuState reads as open, row, hire index. Opening from {false, 3, 5}
    // with index 4 remembered gives {true, 0, 4}: the row starts again at 0 and the model comes
    // from the remembered index, not from the old state.
    struct Case {
        const char* what;
        MenuState before;
        uint64_t next_hire;
        // Cases name only the edges that matter to them; members left out of the initializer keep
        // their defaults.
        MenuEdges edges;
        MenuState after;
        uint64_t next_hire_after;
        MenuStep::Effect effect;
    } cases[] = {
        // clang-format off
        {"opens on the first row with the remembered model", {false, 3, 5}, 4, {.menu = true}, {true, 0, 4}, 4,
         MenuStep::kOpened},
        {"a remembered index past the table opens on the last model", {}, 12, {.menu = true}, {true, 0, 7}, 7,
         MenuStep::kOpened},
        {"menu closes and resets the row", {true, 3, 2}, 2, {.menu = true, .up = true}, {false, 0, 2}, 2,
         MenuStep::kClosed},
        {"closed: other keys do nothing", {false, 0, 0}, 0, {.down = true, .choose = true}, {false, 0, 0}, 0,
         MenuStep::kNothing},
        {"up wraps to the last row", {true, 0, 0}, 0, {.up = true}, {true, 4, 0}, 0, MenuStep::kMoved},
        {"down wraps to the first row", {true, 4, 0}, 0, {.down = true}, {true, 0, 0}, 0, MenuStep::kMoved},
        {"up before down", {true, 2, 0}, 0, {.up = true, .down = true}, {true, 1, 0}, 0, MenuStep::kMoved},
        {"left wraps the model on who", {true, 1, 0}, 0, {.left = true}, {true, 1, 7}, 7, MenuStep::kMoved},
        {"right wraps the model on who", {true, 1, 7}, 7, {.right = true}, {true, 1, 0}, 0, MenuStep::kMoved},
        {"left elsewhere lets choose act", {true, 2, 3}, 3, {.left = true, .choose = true}, {true, 2, 3}, 3,
         MenuStep::kChosen},
        {"right elsewhere does nothing", {true, 0, 3}, 3, {.right = true}, {true, 0, 3}, 3, MenuStep::kNothing},
        {"back keeps the row and wins over choose", {true, 3, 1}, 1, {.choose = true, .back = true}, {false, 3, 1},
         1, MenuStep::kClosed},
        // clang-format on
    };
    for (const Case& c : cases) {
        // The step takes state and edges as plain arguments, so precedence can be checked without
        // a running game. Left on row 2 has no model to change and so does not use up the step,
        // which lets choose act in the same call.
        const MenuStep step = menu_step(c.before, c.next_hire, c.edges);
        EXPECT_EQ(step.state.open, c.after.open) << c.what;
        EXPECT_EQ(step.state.row, c.after.row) << c.what;
        EXPECT_EQ(step.state.hire_index, c.after.hire_index) << c.what;
        EXPECT_EQ(step.next_hire, c.next_hire_after) << c.what;
        EXPECT_EQ(step.effect, c.effect) << c.what;
    }
}

// --- the pass in a live game ---------------------------------------------------------------

TEST_F(Menu, OpensAndClosesOnMenuKeyEdgesOnly) {
    // Three frames with the key held must toggle once. Toggling on every pass would go open,
    // closed, open and still end open, so it is the single "open" sound that proves the edge.
    hold(K::menu);
    game.frames(3);
    MenuState m = menu_state();
    EXPECT_TRUE(m.open);
    EXPECT_EQ(m.row, 0u);
    EXPECT_EQ(sounds(), std::vector<std::string>{"open"});

    // The release gets a frame of its own to show that letting go does not toggle the menu.
    let_go(K::menu);
    game.frame();
    EXPECT_TRUE(menu_state().open);

    hold(K::menu);
    game.frames(3);
    EXPECT_FALSE(menu_state().open);
    EXPECT_EQ(sounds(), std::vector<std::string>{"open"});  // closing is silent
}

TEST_F(Menu, CursorWrapsOverTheFiveRowsWithTheMoveSound) {
    open_menu();
    tap(K::up);
    EXPECT_EQ(menu_state().row, 4u);  // dismiss
    tap(K::down);
    EXPECT_EQ(menu_state().row, 0u);
    EXPECT_EQ(sounds(), (std::vector<std::string>{"open", "move", "move"}));
}

TEST_F(Menu, LeftAndRightChangeTheModelOnTheWhoRowOnly) {
    open_menu();
    // On row 0 neither key changes the index or makes a sound, which is why the sound list still
    // holds only the opening.
    tap(K::left);
    tap(K::right);
    EXPECT_EQ(menu_state().hire_index, 0u);
    EXPECT_EQ(sounds(), std::vector<std::string>{"open"});

    tap(K::down);
    // The cursor is now on row 1, where the index wraps over the eight models: left from 0 gives
    // 7, and right from 7 gives 0.
    tap(K::left);
    EXPECT_EQ(menu_state().hire_index, 7u);
    tap(K::right);
    EXPECT_EQ(menu_state().hire_index, 0u);
    EXPECT_EQ(sounds(), (std::vector<std::string>{"open", "move", "move", "move"}));
}

// Presses first seen in one frame act one a pass: up before down, back
// before choose.
TEST_F(Menu, TwoPressesInOneFrameActInTheKeysOrderOneAPass) {
    open_menu();
    hold(K::up);
    hold(K::down);
    game.frame();
    // The row between the two passes is what shows the order. Up then down goes 0, 4, 0, while
    // down then up would go 0, 1, 0 and end on the same row.
    EXPECT_EQ(menu_state().row, 4u) << "up first";
    // Both keys go up before the second pass, so the down step that follows comes from the press
    // that was kept waiting, not from a key still held.
    let_go(K::up);
    let_go(K::down);
    game.frame();
    EXPECT_EQ(menu_state().row, 0u) << "then down";

    // Back closes the menu; choose then finds it closed and does nothing
    // (on the hire row it would hire).
    tap({K::back, K::choose});
    game.frame();
    EXPECT_FALSE(menu_state().open);
    EXPECT_TRUE(notices().empty());
    EXPECT_EQ(sounds(), (std::vector<std::string>{"open", "move", "move"}));
}

TEST_F(Menu, ChooseOnWhoNamesTheNextModelAndIsRememberedForTheNextOpening) {
    open_menu();
    tap(K::down);
    tap(K::choose);
    EXPECT_EQ(menu_state().hire_index, 1u);
    EXPECT_EQ(notices(), std::vector<std::string>{std::string("Next to hire: ") + kHireModels[1].name});
    // The second "move" belongs to choose: on this row it steps the model and sounds like a cursor
    // move.
    EXPECT_EQ(sounds(), (std::vector<std::string>{"open", "move", "move"}));

    // This tap closes the menu, since the menu key toggles; open_menu() then asserts that the next
    // one opens it.
    tap(K::menu);
    open_menu();
    EXPECT_EQ(menu_state().row, 0u);
    EXPECT_EQ(menu_state().hire_index, 1u);
}

TEST_F(Menu, BackClosesAndReopeningStartsOnTheFirstRowWithTheSameModel) {
    open_menu();
    tap(K::down);
    tap(K::right);
    tap(K::right);
    tap(K::down);
    tap(K::down);
    ASSERT_EQ(menu_state().row, 3u);
    // Counted just before back is pressed, so an unchanged count afterwards shows that closing
    // this way is silent.
    const size_t heard = sounds().size();
    tap(K::back);
    EXPECT_FALSE(menu_state().open);
    EXPECT_EQ(sounds().size(), heard);

    open_menu();
    EXPECT_EQ(menu_state().row, 0u);
    EXPECT_EQ(menu_state().hire_index, 2u);
}

TEST_F(Menu, RowActionsRunWithTheShownModelAndPostTheirMessage) {
    open_menu();
    tap(K::down);
    tap(K::right);  // model 1
    // Up from row 1 returns to the hire row and must leave the chosen model at 1, which the
    // spawned ped's model confirms below.
    tap(K::up);
    tap(K::choose);  // hire
    ASSERT_EQ(game.world().spawn_calls(), 1u);
    std::vector<std::string> said = notices();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "Bodyguard 1 of 7 hired");
    EXPECT_EQ(game.world().peds().back()->model, kHireModels[1].model);

    // From row 0, up wraps to row 4, the dismiss row.
    tap(K::up);  // dismiss
    tap(K::choose);
    said = notices();
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[1], "1 bodyguards dismissed");
    EXPECT_TRUE(menu_state().open);  // an action leaves the menu open
}

TEST_F(Menu, ControlsAreHeldOffOnEveryPassThatEndsOpen) {
    EXPECT_TRUE(game.world().disabled_controls().empty());
    hold(K::menu);
    game.frame();  // the opening pass
    EXPECT_EQ(game.world().disabled_controls(), held_off_hashes());
    EXPECT_EQ(game.host().block_input_calls(), 1u);
    let_go(K::menu);
    for (int i = 0; i < 3; ++i) {
        game.frame();
        EXPECT_EQ(game.world().disabled_controls(), held_off_hashes());
        // The count stays at 1 frame after frame, so it covers the latest frame only and is not a
        // running total.
        EXPECT_EQ(game.host().block_input_calls(), 1u);
    }
    hold(K::down);
    game.frame();  // a moving pass
    EXPECT_EQ(game.world().disabled_controls(), held_off_hashes());
    let_go(K::down);
    game.frame();

    hold(K::menu);
    game.frame();  // the closing pass
    EXPECT_FALSE(menu_state().open);
    // The menu was open when this pass began; what counts is that it ended closed, so the controls
    // are free again in that same frame.
    EXPECT_TRUE(game.world().disabled_controls().empty());
    EXPECT_EQ(game.host().block_input_calls(), 0u);
}

TEST_F(Menu, BackClosingPassHoldsNothingOff) {
    open_menu();
    hold(K::back);
    game.frame();
    EXPECT_FALSE(menu_state().open);
    EXPECT_TRUE(game.world().disabled_controls().empty());
}

TEST_F(Menu, PassesWithoutAReadyGameOrALivePlayerChangeNothing) {
    struct Case {
        const char* what;
        // Tells how far a spoiled pass gets. With bad readiness it must end before asking for the
        // player ped; with a bad ped it must have asked.
        bool asks_for_player;
        std::function<void(sim::SimGame&)> spoil, mend;
    } cases[] = {
        {"readiness value 0", false, [](sim::SimGame& g) { g.image()->set_readiness(0); },
         [](sim::SimGame& g) { g.image()->set_readiness(1); }},
        {"readiness unreadable", false, [](sim::SimGame& g) { g.image()->decommit(sim::kReadinessOffset, 8); },
         [](sim::SimGame& g) { g.image()->set_readiness(1); }},
        {"no player ped", true, [](sim::SimGame& g) { g.world().set_player_ped_answer(EntityHandle{}); },
         [](sim::SimGame& g) { g.world().set_player_ped_answer(std::nullopt); }},
        {"player ped that does not exist", true,
         [](sim::SimGame& g) { g.world().set_player_ped_answer(EntityHandle{0x7777, 0x100000001}); },
         [](sim::SimGame& g) { g.world().set_player_ped_answer(std::nullopt); }},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(menu_state().open) << c.what;
        c.spoil(game);
        // Cleared after spoiling, so the call checks below see only the two spoiled passes.
        game.clear_calls();
        hold(K::menu);
        game.frames(2);
        EXPECT_FALSE(menu_state().open) << c.what;
        EXPECT_EQ(game.calls_of(Native::GET_PLAYER_PED).empty(), !c.asks_for_player) << c.what;
        // The coordinates native stands as the sign of upkeep work, which must not start in any of
        // these cases.
        EXPECT_TRUE(game.calls_of(Native::GET_ENTITY_COORDS).empty()) << c.what << ": the upkeep ran";

        // The key's edge was not taken: it opens the menu once passes resume.
        c.mend(game);
        game.frame();
        EXPECT_TRUE(menu_state().open) << c.what;
        let_go(K::menu);
        game.frame();
        // Closes the menu again, as the next case asserts at its start.
        tap(K::menu);
    }
}

TEST_F(Menu, FirstFrameIsTheFirstLivePassAndNeverMoves) {
    // SetUp's pass already found the player.
    const OptTime first = first_frame();
    ASSERT_TRUE(first.has_value());
    EXPECT_LE(first->ns, game.now().ns);
    // Five more live passes must leave the recorded time as it was.
    game.frames(5);
    EXPECT_EQ(first_frame(), first);
}

}  // namespace
