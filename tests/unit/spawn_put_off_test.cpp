// The two ends of a spawn the model waits hold back: what a put-off spawn
// asks of the game (everything it requests it releases, and it makes no
// ped), and a post the player places from the menu while the upkeep rests,
// which the rest must not reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "sim/sim_platform.h"
#include "src/lib/frame_wait.h"
#include "src/mods/people/guard_posts.h"
#include "src/mods/people/hiring.h"
#include "src/mods/people/model_waits.h"
#include "src/mods/people/save_files.h"
#include "src/mods/people/upkeep.h"
#include "tests/unit/people_world.h"

using namespace wk;
using namespace wk::test;

namespace {

constexpr Duration kFrameTime = 16666667;
uint64_t g_frames = 0;
sim::World* g_world = nullptr;
void counted_frame() {
    ++g_frames;
    g_world->tick(kFrameTime);
    sim::advance(kFrameTime);
}

bool is_model_native(Native n) {
    return n == Native::REQUEST_MODEL || n == Native::HAS_MODEL_LOADED || n == Native::RELEASE_MODEL;
}

struct SpawnWaits : ::testing::Test {
    PeopleWorld w;
    static constexpr uint64_t kNever = kHireModels[3].model;  // never loads
    static constexpr uint64_t kSlow = kHireModels[5].model;   // loads after 40 frames
    static constexpr uint64_t kQuick = kHireModels[6].model;  // loads at once

    void SetUp() override {
        w.world().set_model(kNever, sim::ModelInfo{true, true, -1});
        w.world().set_model(kSlow, sim::ModelInfo{true, true, 40});
        g_world = &w.world();
        set_waiting_frame(&counted_frame);
        g_frames = 0;
    }
    void TearDown() override { set_waiting_frame(nullptr); }

    // The model natives the module called since the last clear, in order.
    std::vector<std::string> model_calls() {
        std::vector<std::string> out;
        for (const sim::RecordedCall& c : sim::recorded_calls())
            if (is_model_native(c.native)) out.push_back(kNativeTable[size_t(c.native)].name);
        return out;
    }
};

// Either reason to put a spawn off: its model backing off, or the upkeep
// resting after a pass that waited long for another model.
TEST_F(SpawnWaits, APutOffSpawnReleasesTheModelItRequestedAndMakesNoPed) {
    struct Case {
        const char* what;
        bool backing_off;
    } cases[] = {{"the model backs off", true}, {"the upkeep rests", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        People people;
        sim::set_now(at(0));
        begin_wait_pass(people.model_waits, at(0));
        if (c.backing_off)
            wait_ended(people.model_waits, kSlow, false, at(0), at(0), Asker::upkeep);  // no time spent: no rest
        else
            wait_ended(people.model_waits, kQuick, true, at(0), at(1), Asker::upkeep);  // a second spent: rest
        const TimePoint now = wait_clock(people.model_waits);
        ASSERT_EQ(model_backing_off(people.model_waits, kSlow, now), c.backing_off);
        ASSERT_EQ(wait_pace(people.model_waits, now) == WaitPace::resting, !c.backing_off);

        w.clear_calls();
        const uint64_t spawns = w.world().spawn_calls();
        const size_t requested = w.world().requested_models().size();
        const size_t released = w.world().released_models().size();
        SpawnResult made = spawn_guard_ped(people, kSlow, Vec3{5, 0, 0}, 0.0f, Asker::upkeep);

        EXPECT_TRUE(made.put_off);
        EXPECT_FALSE(made.ok());
        EXPECT_EQ(model_calls(), (std::vector<std::string>{"REQUEST_MODEL", "HAS_MODEL_LOADED", "RELEASE_MODEL"}));
        EXPECT_EQ(w.world().spawn_calls(), spawns) << "no ped is made";
        EXPECT_EQ(g_frames, 0u) << "no frame is waited";
        EXPECT_EQ(w.world().requested_models().size() - requested, 1u);
        ASSERT_EQ(w.world().released_models().size() - released, 1u);
        EXPECT_EQ(w.world().released_models().back(), kSlow);
    }
}

// In play: posts of a model that never loads, a minute of upkeep. Nearly
// every manning is put off, and no request is left held.
TEST_F(SpawnWaits, AMinuteOfPutOffManningsHoldsNoModel) {
    std::vector<GuardPost> posts;
    for (int i = 0; i < 4; ++i) posts.push_back(GuardPost{{float(5 + i * 3), 0, 0}, kNever, 0, 0.0f});
    w.game().write_data_file("guard-posts.txt", format_posts(posts));

    for (double s = 0; s < 60; s += 0.3) {
        sim::set_now(at(s));
        upkeep(w.people, w.player(), at(s));
    }
    const std::vector<uint64_t>& requested = w.world().requested_models();
    const std::vector<uint64_t>& released = w.world().released_models();
    ASSERT_GT(requested.size(), w.world().spawn_calls()) << "some mannings were put off";
    EXPECT_EQ(released.size(), requested.size()) << "every request is released";
    EXPECT_EQ(std::count(released.begin(), released.end(), kNever),
              std::count(requested.begin(), requested.end(), kNever));
}

// The upkeep waited long just now, so it rests; the post the player places
// from the menu meanwhile waits for its model and is manned at once.
TEST_F(SpawnWaits, APostPlacedFromTheMenuWhileTheUpkeepRestsIsMannedInThatPass) {
    w.game().write_data_file("guard-posts.txt", format_post_line(GuardPost{{40, 0, 0}, kNever, 0, 0.0f}));
    sim::set_now(at(0));
    upkeep(w.people, w.player(), at(0));
    ASSERT_EQ(g_frames, uint64_t(kModelWaitFrames)) << "the upkeep's pass waited its whole wait";
    ASSERT_EQ(wait_pace(w.people.model_waits, wait_clock(w.people.model_waits)), WaitPace::resting);

    // A second later on the game's clock, inside the rest.
    sim::advance(seconds(1));
    const TimePoint now = sim::now();
    const uint64_t spawns = w.world().spawn_calls();
    w.clear_log();
    EXPECT_EQ(place_post(w.people, kSlow, w.player(), 1, now), "Guard posted here (2 posts)");

    EXPECT_EQ(w.world().spawn_calls(), spawns + 1);
    EXPECT_EQ(g_frames, uint64_t(kModelWaitFrames) + 40) << "the menu's post waits for its model";
    ASSERT_EQ(w.people.bodyguards.size(), 1u);
    EXPECT_EQ(w.people.bodyguards[0].post, std::optional<uint64_t>(1));
    EXPECT_EQ(w.count_logged("mod menu: guard post: manned"), 1u);
}

}  // namespace
