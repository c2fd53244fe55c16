// One press of a key through the whole module: the asynchronous key state and
// the host's keyboard handler reporting it in every order, counted in menu
// steps.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "src/mods/people/hiring.h"
#include "tests/unit/menu_fixture.h"

namespace wk::test {
namespace {

struct MenuPress : LiveGame {
    // Plays events written as words: a+ / a- the asynchronous state goes
    // down / up, k+ / k- the handler reports down / up, f one frame.
    void play(uint8_t vk, const std::string& events) {
        std::istringstream words(events);
        for (std::string w; words >> w;) {
            if (w == "a+" || w == "a-") {
                game.set_async_key(vk, w == "a+");
            } else if (w == "k+") {
                game.key_down(vk);
            } else if (w == "k-") {
                game.key_up(vk);
            } else if (w == "f") {
                game.frame();
            } else {
                FAIL() << "unknown event " << w;
            }
        }
    }
};

TEST_F(MenuPress, EachOrderOfTheTwoSourcesGivesOneStepPerPress) {
    struct Case {
        const char* what;
        const char* events;
        uint64_t steps;
    } cases[] = {
        {"async first, the handler a frame later, the key up by then", "a+ f a- k+ k- f", 1},
        {"async first, the handler a frame later, still held", "a+ f k+ f a- k- f", 1},
        {"async first, the handler 5 frames later", "a+ f a- f f f f k+ k- f", 1},
        {"async first, the handler 6 frames later: a second press", "a+ f a- f f f f f k+ k- f", 2},
        {"handler first, async a frame later", "k+ f a+ f a- k- f", 1},
        {"handler first, async 5 frames later", "k+ f f f f f a+ f a- k- f", 1},
        {"both within one frame", "a+ k+ f a- k- f", 1},
        {"a tap shorter than a frame, handler only", "k+ k- f", 1},
        {"a tap of one frame, async only", "a+ f a- f", 1},
        {"two presses, the handler a frame behind each", "a+ f a- k+ k- f a+ f a- k+ k- f", 2},
        {"two presses reported by the handler only", "k+ f k- f k+ f k- f", 2},
        {"held with auto-repeat", "a+ k+ f k+ f k+ f k+ f k+ f k+ f k+ f a- k- f", 1},
    };
    open_menu();
    for (const Case& c : cases) {
        const uint64_t before = menu_state().row;
        play(code(KeyAction::down), c.events);
        play(code(KeyAction::down), "f f f f f f f f");  // past any pairing
        EXPECT_EQ((menu_state().row + 5 - before) % 5, c.steps) << c.what;
    }
    EXPECT_TRUE(menu_state().open);
}

// The faults as a player met them: each key once, seen first through the
// asynchronous state and reported by the handler a frame later.
TEST_F(MenuPress, OnePressSeenTwiceActsOnce) {
    const uint8_t menu = code(KeyAction::menu), choose = code(KeyAction::choose);
    play(menu, "a+ f a- k+ k- f f f f f f f");
    EXPECT_TRUE(menu_state().open) << "the menu key opened the menu and kept it open";

    game.world().set_model(kHireModels[0].model, sim::ModelInfo{true, true, 0});
    play(choose, "a+ f a- k+ k- f f f f f f f");
    with_people([](People& p) { EXPECT_EQ(p.bodyguards.size(), 1u) << "one hire"; });
}

}  // namespace
}  // namespace wk::test
