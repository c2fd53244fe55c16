// The rules for waiting for models: a table of event orders for the rule
// itself, then the passes and the menu spawning through it.
#include "src/mods/people/model_waits.h"

#include <gtest/gtest.h>

#include <vector>

#include "sim/sim_platform.h"
#include "src/lib/frame_wait.h"
#include "src/mods/people/hiring.h"
#include "src/mods/people/save_files.h"
#include "src/mods/people/upkeep.h"
#include "tests/unit/people_world.h"

using namespace wk;
using namespace wk::test;

namespace {

// Two ids that only need to differ: where a case uses both, the second shows whether a rule
// follows the model or holds for the whole upkeep.
constexpr uint64_t kM = 0x1111, kN = 0x2222;

enum class Op { pass, ask_upkeep, ask_menu, failed, loaded, cut, seen };
// One event of a case. `by` matters only for ended waits: an ask takes its asker from the op, and
// a cut hands on neither model nor asker.
struct Step {
    Op op;
    double at;            // seconds
    uint64_t model = kM;  // asks, waits, seen
    double until = 0;     // the end of a wait, seconds
    WaitVerdict expect = WaitVerdict::wait;
    Asker by = Asker::upkeep;  // whose wait
};

// Seconds become nanoseconds. The asks around a limit keep about 0.1 s away from it, so that
// rounding in this conversion cannot decide a verdict.
TimePoint t(double s) { return TimePoint{Duration(s * 1e9)}; }

Step ask(Op op, double at, uint64_t model, WaitVerdict expect) { return Step{op, at, model, 0, expect}; }
// The start of the wait goes into `at`. A wait from 0 to 0 has no length and so earns no rest,
// which leaves the model's own back-off to be tested alone.
Step wait_of(Op op, uint64_t model, double from, double to, Asker by = Asker::upkeep) {
    return Step{op, from, model, to, WaitVerdict::wait, by};
}

constexpr auto W = WaitVerdict::wait, NOW = WaitVerdict::at_once, LATER = WaitVerdict::put_off;
constexpr auto U = Op::ask_upkeep, MENU = Op::ask_menu;

// The limits behind the times: a wait from 0 to 3.3 rests the upkeep for 9 * 3.3 = 29.7 s, until
// 33.0; two waits of 0.2 s rest it until 0.4 + 3.6 = 4.0. In the minute's case 3.3 + 2.1 s fill
// the 5.4, so although the rest after the cut ends at 36.1 + 18.9 = 55.0, the upkeep is still put
// off at 61.1. By 63.4 the first wait, over at 3.3, is more than a minute old.
TEST(ModelWaits, EventOrders) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"nothing waited yet: both wait", {ask(U, 0, kM, W), ask(MENU, 0, kM, W)}},
        {"a model that did not load backs off for 30 s, as a model",
         {wait_of(Op::failed, kM, 0, 0), ask(U, 3.4, kM, LATER), ask(MENU, 3.4, kM, NOW), ask(U, 29.9, kM, LATER),
          ask(MENU, 29.9, kM, NOW), ask(U, 30.1, kM, W), ask(MENU, 30.1, kM, W)}},
        {"after a pass that waited W the upkeep waits for no model for 9 W; the menu does",
         {Step{Op::pass, 0}, wait_of(Op::failed, kM, 0, 3.3), Step{Op::pass, 3.3}, ask(MENU, 4, kN, W),
          ask(U, 32.9, kN, LATER), ask(U, 33.1, kN, W)}},
        {"a wait that loaded: no back-off, no more waits in its pass, 9 times its length of rest after it",
         {Step{Op::pass, 0}, wait_of(Op::loaded, kM, 0, 2), ask(U, 2, kN, LATER), Step{Op::pass, 3},
          ask(U, 19.9, kM, LATER), ask(MENU, 19.9, kM, W), ask(U, 20.1, kM, W)}},
        {"short waits: the pass goes on; the next rests 9 times what it waited",
         {Step{Op::pass, 0}, wait_of(Op::loaded, kM, 0, 0.2), ask(U, 0.2, kN, W), wait_of(Op::loaded, kN, 0.2, 0.4),
          Step{Op::pass, 0.5}, ask(U, 0.5, kN, LATER), ask(U, 3.9, kN, LATER), ask(U, 4.1, kN, W)}},
        {"the waits of a minute come to 5.4 s at most: a wait cut short fills it up",
         {Step{Op::pass, 0}, wait_of(Op::failed, kM, 0, 3.3), Step{Op::pass, 34}, ask(U, 34, kN, W),
          wait_of(Op::cut, kN, 34, 36.1), Step{Op::pass, 37}, ask(U, 61.1, kN, LATER), ask(MENU, 61.1, kN, W),
          ask(U, 63.4, kN, W)}},
        {"the menu's waits do not count",
         {wait_of(Op::failed, kN, 0, 3.3, Asker::menu), wait_of(Op::loaded, kM, 3.3, 5, Asker::menu),
          ask(U, 5, kM, W)}},
        {"a second failure in a row doubles the back-off",
         {wait_of(Op::failed, kM, 0, 0), ask(U, 29.9, kM, LATER), wait_of(Op::failed, kM, 30, 30),
          ask(U, 89.9, kM, LATER), ask(U, 90.1, kM, W)}},
        {"seen loaded, the model is forgiven at once",
         {wait_of(Op::failed, kM, 0, 0), Step{Op::seen, 0.1}, ask(U, 0.2, kM, W), ask(MENU, 0.2, kM, W)}},
        {"one model's back-off leaves the others alone",
         {wait_of(Op::failed, kM, 0, 0), ask(U, 1, kN, W), ask(MENU, 1, kN, W)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh state, since its times begin at 0 again and back-offs and
        // rests would carry over.
        ModelWaits w;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& s = c.steps[i];
            switch (s.op) {
                case Op::pass:
                    begin_wait_pass(w, t(s.at));
                    break;
                case Op::ask_upkeep:
                case Op::ask_menu: {
                    const Asker asker = s.op == Op::ask_menu ? Asker::menu : Asker::upkeep;
                    EXPECT_EQ(int(ask_to_wait(w, s.model, asker, t(s.at))), int(s.expect)) << "step " << i;
                    break;
                }
                case Op::failed:
                    wait_ended(w, s.model, false, t(s.at), t(s.until), s.by);
                    break;
                case Op::loaded:
                    wait_ended(w, s.model, true, t(s.at), t(s.until), s.by);
                    break;
                case Op::cut:
                    wait_cut(w, t(s.at), t(s.until));
                    break;
                case Op::seen:
                    model_seen_loaded(w, s.model);
                    break;
            }
        }
    }
}

// --- through the passes and the menu ----------------------------------------

constexpr Duration kFrameTime = 16666667;
uint64_t g_waiting_frames = 0;
sim::World* g_world = nullptr;
// Runs once for each frame spent waiting. The hook is a plain function without context, hence the
// globals. It moves the world and the clock together, because loading is counted in frames but
// back-offs and rests in time.
void counted_frame() {
    ++g_waiting_frames;
    g_world->tick(kFrameTime);
    sim::advance(kFrameTime);
}

struct Waits : ::testing::Test {
    PeopleWorld w;
    static constexpr uint64_t kNever = kHireModels[3].model;

    void SetUp() override {
        // The -1 makes a model that never finishes loading; the 40 used further down makes one
        // that is ready after 40 frames.
        w.world().set_model(kNever, sim::ModelInfo{true, true, -1});
        g_world = &w.world();
        set_waiting_frame(&counted_frame);
        g_waiting_frames = 0;
    }
    // The hook reaches the world through a pointer into this fixture, so it has to be taken out
    // before the fixture is destroyed.
    void TearDown() override { set_waiting_frame(nullptr); }

    // The upkeep at `secs` on the simulated clock; the frames it waited.
    uint64_t upkeep_at(double secs) {
        // The clock is set outright, whatever the frames of an earlier wait added to it.
        sim::set_now(at(secs));
        const uint64_t before = g_waiting_frames;
        upkeep(w.people, w.player(), at(secs));
        return g_waiting_frames - before;
    }
};

TEST_F(Waits, FourManningsAndAMakeAgainOfAModelThatNeverLoadsWaitOnce) {
    std::vector<GuardPost> posts;
    for (int i = 0; i < 4; ++i) posts.push_back(GuardPost{{float(5 + i * 3), 0, 0}, kNever, 0, 0.0f});
    w.game().write_data_file("guard-posts.txt", format_posts(posts));
    // The empty handle gives the upkeep a guard to make again, from the same model as the four
    // posts, so five users compete for one wait.
    w.game().write_data_file("bodyguards.txt", format_hire_line(HireRecord{EntityHandle{}, kNever, 0, 0}));

    EXPECT_EQ(upkeep_at(0), uint64_t(kModelWaitFrames)) << "one manning waits; the other three are put off";
    EXPECT_EQ(w.world().spawn_calls(), 1u);
    EXPECT_EQ(w.people.post_back_offs.size(), 1u) << "the put-off posts are not backed off";
    // The remake pass, the post passes: the model is backing off.
    for (double s = 10; s < 33; s += 0.5) EXPECT_EQ(upkeep_at(s), 0u) << s;
    EXPECT_EQ(w.world().spawn_calls(), 1u);
    EXPECT_TRUE(w.people.hire_back_offs.empty()) << "a make-again put off is no failure";
    // Its back-off over (30 s from the end of the wait), one wait again,
    // but only for what the minute's 5.4 s have left: cut there, put off.
    uint64_t waited = 0;
    // The first wait took 200 frames, 3.33 s, so back-off and rest both end near 33.33 and the
    // pass at 33.5 is the first to wait. 5.4 - 3.33 = 2.07 s are left, or 124 frames; the
    // tolerance allows for the frame on which the cut falls.
    for (double s = 33; s < 40; s += 0.5) waited += upkeep_at(s);
    EXPECT_NEAR(double(waited), 124.0, 1.0);  // 5.4 s less 200 frames
    EXPECT_EQ(w.world().spawn_calls(), 1u);
    EXPECT_TRUE(w.people.hire_back_offs.empty() && w.people.post_back_offs.size() == 1u) << "a cut wait is no failure";
}

TEST_F(Waits, TheMenuIsNeverHeldBackButABackingOffModelFailsAtOnce) {
    w.game().write_data_file("guard-posts.txt", format_post_line(GuardPost{{5, 0, 0}, kNever, 0, 0.0f}));
    ASSERT_EQ(upkeep_at(0), uint64_t(kModelWaitFrames));

    // Resting after that wait, and the model backing off: the hire is tried
    // at once and fails with its usual text.
    sim::set_now(at(4));
    // The unchanged frame count below is the point: the failure text alone would also come after a
    // full wait.
    EXPECT_EQ(hire(w.people, kNever, w.player(), 0), kNotMadeText);
    EXPECT_EQ(g_waiting_frames, uint64_t(kModelWaitFrames));
    // Another model that takes its time is waited for, rest or not.
    w.world().set_model(kGuardModel, sim::ModelInfo{true, true, 40});
    // The number 1 shows that the failed hire before it took no place.
    EXPECT_EQ(hire(w.people, kGuardModel, w.player(), 0), "Bodyguard 1 of 7 hired");
    EXPECT_EQ(g_waiting_frames, uint64_t(kModelWaitFrames) + 40);
}

}  // namespace
