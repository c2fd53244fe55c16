// A test binary for the shared test main itself: two tests that cannot share
// a process (each makes the simulated game, which is once per process), and
// two disabled ones that fail, one by an expectation and one by dying.
#include <gtest/gtest.h>

#include <cstdlib>

#include "sim/sim_game.h"

TEST(TestMain, FirstGame) {
    wk::sim::SimGame game;
    SUCCEED();
}

TEST(TestMain, SecondGame) {
    wk::sim::SimGame game;
    SUCCEED();
}

TEST(TestMain, DISABLED_FailsOnPurpose) { ADD_FAILURE() << "failing on purpose"; }

TEST(TestMain, DISABLED_DiesOnPurpose) { std::abort(); }
