// Faults that must never reach the host, in a process short of memory: a
// fault while drawing, inside a controller pass and inside the game check,
// and a people lock still held when the game check installs a fresh record.
// Each time the game goes on: the script keeps yielding frames, the log says
// what happened, and the parts that did not fail keep working.
//
// The allocator of this binary refuses every allocation made while a fault
// is being handled (when switched on), so a handler that formats its log
// line on the heap throws again from inside itself, as it would in the game.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "sim/sim_game.h"
#include "sim/sim_platform.h"
#include "src/keys/key_bindings.h"
#include "src/mods/menu_controller.h"
#include "src/mods/people/hiring.h"
#include "src/mods/people_lock.h"
#include "tests/unit/replaced_new.h"

namespace {
std::atomic<bool> g_short_of_memory{false};
}  // namespace

void on_allocation(size_t) {
    if (g_short_of_memory.load(std::memory_order_relaxed) && std::current_exception() != nullptr) {
        throw std::bad_alloc();
    }
}

using namespace wk;

namespace {

uint8_t code(KeyAction a) { return kKeyActions[size_t(a)].default_code; }

struct ShortOfMemory {
    ShortOfMemory() { g_short_of_memory = true; }
    ~ShortOfMemory() { g_short_of_memory = false; }
};

size_t logged(const sim::SimGame& game, const std::string& level, const std::string& target,
              const std::string& message) {
    size_t n = 0;
    for (const sim::LogLine& l : game.log()) {
        if (l.message != message) continue;
        EXPECT_EQ(l.level, level) << message;
        EXPECT_EQ(l.target, target) << message;
        EXPECT_TRUE(l.fields.empty()) << message;
        ++n;
    }
    return n;
}

std::vector<std::string> notices(const sim::SimGame& game) {
    std::vector<std::string> out;
    for (const sim::LogLine& l : game.log())
        if (const std::string* words = l.field("words"); words && l.message == "wardkeep")
            out.push_back(sim::unquote(*words));
    return out;
}

void tap(sim::SimGame& game, KeyAction a) {
    game.key_down(code(a));
    game.frame();
    game.key_up(code(a));
    game.frame();
}

bool has_people() {
    std::lock_guard<std::mutex> hold(people_lock());
    return people_record().has_value();
}

constexpr const char* kDrawingOff = "wardkeep: drawing failed; off for this run";
constexpr const char* kControllerOff = "wardkeep: failed; off for this run";

// --- drawing ---------------------------------------------------------------------

TEST(FaultGuards, ADrawingFaultSwitchesDrawingOffAndTheMenuGoesOn) {
    sim::GameSetup setup;
    sim::SimGame game(setup);
    // The banner's first picture lookup reads ui\sizes.txt, and that read fails.
    sim::FileFaults faults;
    faults.read_throws_for = "ui/sizes.txt";
    sim::set_file_faults(faults);
    {
        ShortOfMemory short_of_memory;
        game.frame();
    }
    sim::set_file_faults({});
    EXPECT_EQ(logged(game, "ERROR", "wardkeep", kDrawingOff), 1u);
    ASSERT_TRUE(has_people());

    // The controller keeps working: the menu opens and its rows act, but
    // nothing is drawn, and the game's input is not held for a menu the
    // player cannot see.
    tap(game, KeyAction::menu);
    EXPECT_TRUE(menu_state().open);
    tap(game, KeyAction::down);
    tap(game, KeyAction::choose);
    EXPECT_EQ(menu_state().row, uint64_t(kRowWho));
    ASSERT_FALSE(notices(game).empty());
    EXPECT_EQ(notices(game).back(), std::string("Next to hire: ") + kHireModels[1].name);
    game.frames(10);
    EXPECT_TRUE(game.draws().empty());
    EXPECT_TRUE(game.host().pending_draws().empty());
    EXPECT_EQ(game.host().block_input_calls(), 0u);

    EXPECT_EQ(logged(game, "ERROR", "wardkeep", kDrawingOff), 1u);
    EXPECT_EQ(logged(game, "ERROR", "wardkeep::mods", kControllerOff), 0u);
    EXPECT_FALSE(game.host().script_returned());
    EXPECT_EQ(game.host().frames(), 17u);
}

TEST(FaultGuards, WithoutAFaultEveryFrameIsDrawn) {
    sim::SimGame game;
    game.frame();
    tap(game, KeyAction::menu);
    EXPECT_FALSE(game.draws().empty());
    EXPECT_EQ(game.host().block_input_calls(), 1u);
    EXPECT_EQ(logged(game, "ERROR", "wardkeep", kDrawingOff), 0u);
}

// --- the controller pass -----------------------------------------------------------

void fail_pass() { throw std::bad_alloc(); }

TEST(FaultGuards, AControllerFaultIsLoggedWithoutMemory) {
    sim::SimGame game;
    game.frame();
    ASSERT_TRUE(has_people());
    set_menu_pass_test_hook(&fail_pass);
    {
        ShortOfMemory short_of_memory;
        game.frame();
    }
    set_menu_pass_test_hook(nullptr);
    EXPECT_EQ(logged(game, "ERROR", "wardkeep::mods", kControllerOff), 1u);
    EXPECT_FALSE(has_people());

    // Drawing goes on without the controller: the banner is still drawn.
    game.frames(5);
    EXPECT_FALSE(game.draws().empty());
    EXPECT_FALSE(game.host().script_returned());
    EXPECT_EQ(game.host().frames(), 7u);
}

// --- the game check ----------------------------------------------------------------

TEST(FaultGuards, AGameCheckFaultIsAFailedCheckWithItsReason) {
    sim::SimGame game;
    sim::set_page_queries_throw(true);
    {
        ShortOfMemory short_of_memory;
        game.frame();
    }
    sim::set_page_queries_throw(false);
    EXPECT_EQ(logged(game, "WARN", "wardkeep::mods", "wardkeep: off: the game check failed"), 1u);
    EXPECT_EQ(logged(game, "INFO", "wardkeep::mods", "wardkeep: ready"), 0u);
    ASSERT_EQ(game.host_log().size(), 1u);
    EXPECT_EQ(game.host_log()[0], "Wardkeep: started (Wardkeep.log has the details)");

    // Off for the run: the loop yields its frames and the controller never runs.
    tap(game, KeyAction::menu);
    game.frames(5);
    EXPECT_FALSE(menu_state().open);
    EXPECT_FALSE(has_people());
    EXPECT_FALSE(game.host().script_returned());
    EXPECT_EQ(game.host().frames(), 8u);
}

// --- the people lock -----------------------------------------------------------------

// A pass that never finished (the host dropped the script mid-pass and ran it
// again) still holds the lock when the check wants to install a fresh record.
TEST(FaultGuards, AHeldPeopleLockMakesTheCheckNotReady) {
    sim::SimGame game;
    std::mutex done_lock;
    bool done = false;
    std::atomic<bool> held{false};
    // Held from another thread, for a bounded time: a check that waited for
    // the lock would get it in the end and report ready instead.
    std::thread holder([&] {
        std::lock_guard<std::mutex> hold(people_lock());
        held = true;
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard<std::mutex> d(done_lock);
                if (done) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    while (!held) std::this_thread::yield();
    game.frame();
    {
        std::lock_guard<std::mutex> d(done_lock);
        done = true;
    }
    holder.join();

    EXPECT_EQ(
        logged(game, "WARN", "wardkeep::mods", "wardkeep: off: the people record is still held by an earlier pass"),
        1u);
    EXPECT_EQ(logged(game, "INFO", "wardkeep::mods", "wardkeep: ready"), 0u);
    EXPECT_FALSE(has_people());
    game.frames(5);
    EXPECT_FALSE(game.host().script_returned());
    EXPECT_EQ(game.host().frames(), 6u);
}

}  // namespace
