// The upkeep tick and the bodyguard upkeep: timers and throttle, remaking
// remembered hires, dropping and removing fallen bodyguards, the group sync.
#include <gtest/gtest.h>

#include "sim/sim_platform.h"
#include "src/lib/frame_wait.h"
#include "src/mods/natives/natives.h"
#include "src/mods/notices.h"
#include "src/mods/people/back_off.h"
#include "src/mods/people/bodyguard_upkeep.h"
#include "src/mods/people/save_files.h"
#include "src/mods/people/upkeep.h"
#include "src/platform/platform.h"
#include "tests/unit/people_world.h"

using namespace wk;
using namespace wk::test;

namespace {

// An empty handle with process id 0 gives a hire whose ped can only be made anew; a real handle
// with this process's id gives one that can be taken back.
std::string hire_line(EntityHandle ped, uint64_t model, uint32_t pid) {
    return format_hire_line(HireRecord{ped, model, 0, pid});
}

// Ticks every 100 ms from `from` to `to` (inclusive) and notes when the host
// was asked to spawn.
std::vector<Duration> spawn_times(PeopleWorld& w, int64_t from_ms, int64_t to_ms) {
    std::vector<Duration> out;
    for (int64_t t = from_ms; t <= to_ms; t += 100) {
        // A tick is noted when the count of spawn calls moved during it, so a failed spawn is
        // noted too, and two calls in one tick would give one entry.
        uint64_t before = w.world().spawn_calls();
        upkeep(w.people, w.player(), kT0 + ms(t));
        if (w.world().spawn_calls() != before) out.push_back(ms(t));
    }
    return out;
}

}  // namespace

// Once the list is empty the 300 ms throttle is off and the post pass goes by a timer of its own.
// It ran at 0, so the tick at 2.9 leaves the post empty and the one at 3.0 mans it: two spawns in
// all.
TEST(Upkeep, WithNobodyThePostPassStillRunsEveryThreeSeconds) {
    // The player walks past his post: it is manned at once; when the game
    // removes the guard, the post is manned again only at the next post pass.
    PeopleWorld w;
    w.game().write_data_file("guard-posts.txt", format_post_line(GuardPost{{20, 0, 0}, kGuardModel, 0, 90.0f}));
    upkeep(w.people, w.player(), at(0));
    ASSERT_EQ(w.people.bodyguards.size(), 1u);
    w.world().remove(w.guard(0).ped);

    upkeep(w.people, w.player(), at(0.5));  // the keep pass drops the vanished guard
    EXPECT_TRUE(w.people.bodyguards.empty());
    upkeep(w.people, w.player(), at(2.9));
    EXPECT_TRUE(w.people.bodyguards.empty());
    EXPECT_FALSE(w.people.next_upkeep.has_value() && *w.people.next_upkeep > at(2.9))
        << "with nobody to look after, nothing throttles the tick";
    upkeep(w.people, w.player(), at(3.0));
    EXPECT_EQ(w.people.bodyguards.size(), 1u);
    EXPECT_EQ(w.world().spawn_calls(), 2u);
}

TEST(Upkeep, TwoTicksWithin300msWithBodyguards) {
    PeopleWorld w;
    w.add_hired({2, 0, 0});
    upkeep(w.people, w.player(), at(0));
    w.clear_calls();
    upkeep(w.people, w.player(), at(0.1));
    EXPECT_EQ(sim::recorded_call_count(), 0u) << "the second tick costs one time comparison";
    upkeep(w.people, w.player(), at(0.3));
    EXPECT_GT(sim::recorded_call_count(), 0u);
}

TEST(Upkeep, RememberedHiresAreMadeAgainAfterTenSecondsOnePerThreeSeconds) {
    PeopleWorld w;
    std::string file;
    for (int i = 0; i < 3; ++i) file += hire_line(EntityHandle{}, kHireModels[size_t(i)].model, 0);
    w.game().write_data_file("bodyguards.txt", file);

    std::vector<Duration> made = spawn_times(w, 0, 17000);
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[0], seconds(10)) << "not one tick before 10 s after the first";
    // At least and not exactly 3 s: once a bodyguard is there, only one tick every 300 ms gets
    // through, and a pass waits for the first one at or after its time.
    for (size_t i = 1; i < made.size(); ++i) EXPECT_GE(made[i] - made[i - 1], seconds(3));

    // In list order, with the new peds and this process remembered on disk.
    ASSERT_EQ(w.people.bodyguards.size(), 3u);
    std::vector<HireRecord> saved = parse_hires(*w.game().read_data_file("bodyguards.txt"));
    ASSERT_EQ(saved.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(saved[i].model, kHireModels[i].model);
        EXPECT_EQ(saved[i].ped, w.guard(i).ped);
        EXPECT_EQ(saved[i].pid, platform::current_process_id());
        EXPECT_EQ(w.ped(w.guard(i).ped).model, kHireModels[i].model);
    }
    std::vector<sim::LogLine> lines = w.logged("mod menu: bodyguard made again");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(*lines[2].field("at"), "2");
}

// Taking back needs all of this: the same process, since a handle means nothing in another; the
// remembered model, since handles are used again; and health above 20. Failing any one, the hire
// gets a new ped.
TEST(Upkeep, RememberedPedIsTakenBackOnlyWhenItIsStillTheSameLivingPed) {
    // One hire per case, in list order; the pass takes back up to the first
    // hire that must be made again, then makes that one and ends.
    struct Case {
        const char* what;
        bool same_process;
        bool other_model;  // the game handed the handle to another ped
        int32_t health;
        bool taken_back;
    };
    const Case cases[] = {
        {"alive, same model, this process", true, false, 200, true}, {"alive at health 21", true, false, 21, true},
        {"handle reused for another model", true, true, 200, false}, {"health 20", true, false, 20, false},
        {"from an earlier game run", false, false, 200, false},
    };
    PeopleWorld w;
    std::string file;
    std::vector<EntityHandle> old;
    for (const Case& c : cases) {
        EntityHandle ped = w.add_ped({3, 3, 0}, kGuardModel);
        if (c.other_model) w.world().reuse_handle(ped, kOtherModel);
        w.world().set_health(ped, c.health);
        file += hire_line(ped, kGuardModel, c.same_process ? platform::current_process_id() : 0);
        old.push_back(ped);
    }
    w.game().write_data_file("bodyguards.txt", file);

    // The first tick only starts the 10 s wait. The pass at 10 takes back hires 0 and 1, makes 2
    // again and ends; 13 makes 3 and 16 makes 4.
    upkeep(w.people, w.player(), at(0));
    upkeep(w.people, w.player(), at(10));
    EXPECT_EQ(w.count_logged("mod menu: bodyguard taken back"), 2u);
    EXPECT_EQ(w.world().spawn_calls(), 1u) << "one make-again per pass";
    upkeep(w.people, w.player(), at(13));
    upkeep(w.people, w.player(), at(16));

    std::vector<HireRecord>& hires = load_hires(w.people);
    ASSERT_EQ(hires.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(hires[i].ped == old[i], cases[i].taken_back);
        EXPECT_NE(find_bodyguard(w.people, hires[i].ped), nullptr);
        EXPECT_EQ(w.ped(hires[i].ped).model, kGuardModel);
        // A ped taken back keeps the weapons it has.
        if (cases[i].taken_back) {
            EXPECT_EQ(w.calls_on(Native::GIVE_WEAPON_COLLECTION_TO_PED, old[i]), 0u);
        }
    }
    EXPECT_EQ(w.people.bodyguards.size(), std::size(cases));
}

// The remembered ped stands 0.5 from the post and has its model, so post and hire both have a
// claim to it. The post pass takes it at 0 and the hire's turn comes only at 10, when the ped is
// already a bodyguard and must be passed over.
TEST(Upkeep, RememberedPedThatNowGuardsAPostIsNotTakenTwice) {
    // After a reload in the same game, the post pass (which runs first) takes
    // the remembered bodyguard standing on a post as that post's guard.
    PeopleWorld w;
    EntityHandle old = w.add_ped({10, 0, 0}, kGuardModel);
    w.game().write_data_file("bodyguards.txt", hire_line(old, kGuardModel, platform::current_process_id()));
    w.game().write_data_file("guard-posts.txt", format_post_line(GuardPost{{10, 0.5f, 0}, kGuardModel, 0, 0.0f}));
    upkeep(w.people, w.player(), at(0));
    ASSERT_EQ(w.people.bodyguards.size(), 1u);
    ASSERT_EQ(w.guard(0).ped, old);
    upkeep(w.people, w.player(), at(10));
    ASSERT_EQ(w.people.bodyguards.size(), 2u);
    EXPECT_NE(w.guard(1).ped, old) << "the hire gets a ped of its own";
    EXPECT_FALSE(w.guard(1).post.has_value());
    // The record moves to the new ped, so that the post's guard and the hire do not go by the same
    // handle.
    EXPECT_EQ(load_hires(w.people)[0].ped, w.guard(1).ped);
}

TEST(Upkeep, PlayersOwnPedInTheFileIsNeverTakenBack) {
    // A stale or hostile line names the living player, with his model and
    // this process: the hire gets a ped of its own, and the player's death
    // deletes nobody.
    PeopleWorld w;
    const uint64_t model = w.ped(w.player()).model;
    // Makes the player's model one that can be spawned and loads at once, so the hire can be made
    // again and the check on the player's own handle is the only thing tested.
    w.world().set_model(model, sim::ModelInfo{true, true, 0});
    w.game().write_data_file("bodyguards.txt", hire_line(w.player(), model, platform::current_process_id()));
    upkeep(w.people, w.player(), at(0));
    upkeep(w.people, w.player(), at(10));
    EXPECT_EQ(w.count_logged("mod menu: bodyguard taken back"), 0u);
    EXPECT_EQ(find_bodyguard(w.people, w.player()), nullptr);
    ASSERT_EQ(w.people.bodyguards.size(), 1u);
    EXPECT_EQ(load_hires(w.people)[0].ped, w.guard(0).ped);

    w.world().set_health(w.player(), 0);
    // Ticks to 29 s, well past the 10 s after which a fallen bodyguard's body is deleted. Were the
    // player in the list, his ped would be deleted in this span.
    for (int s = 11; s < 30; ++s) upkeep(w.people, w.player(), at(s));
    EXPECT_TRUE(w.calls_of(Native::DELETE_PED).empty()) << "nobody else died";
}

TEST(Upkeep, FailedMakeAgainIsLoggedAndTriedAgainAfterAWaitThatDoubles) {
    PeopleWorld w;
    w.game().write_data_file("bodyguards.txt", hire_line(EntityHandle{}, kGuardModel, 0));
    w.world().set_spawn_failure(sim::SpawnFailure::ReturnZero);
    // Remake passes every 3 s from 10 s on; the failures at 10, 40 and 100 s
    // make the hire wait 30, 60 and then 120 s.
    EXPECT_EQ(spawn_times(w, 0, 219900), (std::vector<Duration>{seconds(10), seconds(40), seconds(100)}));
    std::vector<sim::LogLine> failed = w.logged("mod menu: bodyguard could not be made again");
    ASSERT_EQ(failed.size(), 3u) << "every attempt is logged";
    EXPECT_EQ(*failed[0].field("at"), "0");
    EXPECT_EQ(*failed[0].field("e"), "\"The game didn't make the guard\"");

    w.world().set_spawn_failure(sim::SpawnFailure::None);
    // The first run ended one tick before 220 s, which is 100 + 120, the end of the third wait.
    // The retry therefore falls on the first tick of this run.
    EXPECT_EQ(spawn_times(w, 220000, 230000), std::vector<Duration>{seconds(220)});
    EXPECT_EQ(w.people.bodyguards.size(), 1u);
    EXPECT_EQ(w.count_logged("mod menu: bodyguard made again"), 1u);
    EXPECT_TRUE(w.people.hire_back_offs.empty()) << "a hire made again is forgotten";
}

// A failed attempt ends the pass, as a success does, but starts a 30 s wait for that hire alone.
// Later passes step over it: 10 fails on hire 0, 13 makes hire 1, 16 makes hire 2, 19 does
// nothing.
TEST(Upkeep, HireThatCannotBeMadeDoesNotHoldBackTheOnesAfterIt) {
    PeopleWorld w;
    constexpr uint64_t kNotInThisGame = 0x1234;
    w.world().set_model(kNotInThisGame, sim::ModelInfo{false, false, 0});
    w.game().write_data_file("bodyguards.txt", hire_line(EntityHandle{}, kNotInThisGame, 0) +
                                                   hire_line(EntityHandle{}, kGuardModel, 0) +
                                                   hire_line(EntityHandle{}, kOtherModel, 0));
    upkeep(w.people, w.player(), at(0));
    upkeep(w.people, w.player(), at(10));
    EXPECT_EQ(w.count_logged("mod menu: bodyguard could not be made again"), 1u);
    upkeep(w.people, w.player(), at(13));
    upkeep(w.people, w.player(), at(16));
    std::vector<sim::LogLine> made = w.logged("mod menu: bodyguard made again");
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(*made[0].field("at"), "1");
    EXPECT_EQ(*made[1].field("at"), "2");
    EXPECT_EQ(w.people.bodyguards.size(), 2u);
    upkeep(w.people, w.player(), at(19));
    EXPECT_EQ(w.count_logged("mod menu: bodyguard could not be made again"), 1u) << "still backed off";
    upkeep(w.people, w.player(), at(40));
    EXPECT_EQ(w.count_logged("mod menu: bodyguard could not be made again"), 2u);
}

// A waiting frame that only lets the simulated clock run on by one frame.
constexpr Duration kFrameTime = 16666667;
// Run for each frame a wait takes, without a tick of the game. The wait's length is then exactly
// its number of frames times kFrameTime.
void clock_only_frame() { sim::advance(kFrameTime); }

TEST(Upkeep, PassesThatWaitedForModelsWaitTheirWholePeriodFromTheirEnd) {
    PeopleWorld w;
    // Two models that never load, so that the hire's is not backing off
    // already when the remake pass comes.
    w.world().set_model(kGuardModel, sim::ModelInfo{true, true, -1});
    w.world().set_model(kOtherModel, sim::ModelInfo{true, true, -1});
    w.game().write_data_file("guard-posts.txt", format_post_line(GuardPost{{5, 0, 0}, kGuardModel, 0, 0.0f}));
    w.game().write_data_file("bodyguards.txt", hire_line(EntityHandle{}, kOtherModel, 0));
    set_waiting_frame(&clock_only_frame);
    const Duration wait = kModelWaitFrames * kFrameTime;

    upkeep(w.people, w.player(), at(0));
    EXPECT_EQ(w.people.next_post_check, std::optional<TimePoint>(at(0) + wait + seconds(3)));
    // The post is backed off; the remake pass would wait for the hire's
    // model, but that wait is still in the minute: put off, no failure.
    upkeep(w.people, w.player(), at(10));
    EXPECT_EQ(w.people.next_remake_check, std::optional<TimePoint>(at(10) + seconds(3)));
    EXPECT_TRUE(w.people.hire_back_offs.empty());
    // A minute on, away from the post: this remake pass waits for it.
    w.world().move(w.player(), {500, 0, 0});
    upkeep(w.people, w.player(), at(64));
    EXPECT_EQ(w.people.next_remake_check, std::optional<TimePoint>(at(64) + wait + seconds(3)));
    EXPECT_EQ(w.people.next_post_check, std::optional<TimePoint>(at(64) + seconds(3))) << "no wait in this one";
    // Both failures count from the end of their waits.
    EXPECT_EQ(w.people.post_back_offs.at(0).until, std::optional<TimePoint>(at(0) + wait + seconds(30)));
    ASSERT_EQ(w.people.hire_back_offs.size(), 1u);
    EXPECT_EQ(w.people.hire_back_offs[0].back_off.until, std::optional<TimePoint>(at(64) + wait + seconds(30)));
    set_waiting_frame(nullptr);
}

// All failures are noted at 0 and in the same BackOff, so only the number of earlier failures
// decides the wait. After 240 s doubling would give 480, which is cut to 300.
TEST(Upkeep, BackOffDoublesUpToFiveMinutes) {
    BackOff b;
    const Duration waits[] = {seconds(30), seconds(60), seconds(120), seconds(240), seconds(300), seconds(300)};
    for (Duration wait : waits) {
        note_failure(b, at(0));
        EXPECT_EQ(b.until, std::optional<TimePoint>(at(0) + wait));
        // One step of the clock before the end is still waiting and the end itself is not, so a
        // pass that falls exactly on it may try.
        EXPECT_TRUE(backing_off(b, at(0) + wait - 1));
        EXPECT_FALSE(backing_off(b, at(0) + wait)) << "tried again when the wait is over";
    }
}

// The new handle is put in the hires in memory even when it cannot be written. The passes at 13
// and 16 go by that list; if they went by the file, which still has the empty handle, each would
// make one more ped.
TEST(Upkeep, MadeAgainWhileTheSaveFailsIsNotMadeTwice) {
    PeopleWorld w;
    w.game().write_data_file("bodyguards.txt", hire_line(EntityHandle{}, kGuardModel, 0));
    upkeep(w.people, w.player(), at(0));
    sim::FileFaults faults;
    faults.writes_fail = true;
    faults.replace_fails = true;
    sim::set_file_faults(faults);
    upkeep(w.people, w.player(), at(10));
    upkeep(w.people, w.player(), at(13));
    upkeep(w.people, w.player(), at(16));
    sim::set_file_faults({});
    EXPECT_EQ(w.world().spawn_calls(), 1u);
    ASSERT_EQ(w.people.hires->size(), 1u);
    EXPECT_EQ((*w.people.hires)[0].ped, w.guard(0).ped);
}

TEST(Upkeep, SaveFileWithMoreThanSevenHiresMakesSevenBodyguards) {
    PeopleWorld w;
    std::string file;
    for (int i = 0; i < 9; ++i) file += hire_line(EntityHandle{}, kGuardModel, 0);
    w.game().write_data_file("bodyguards.txt", file);
    // Seven hires need 10 + 6 * 3 = 28 s, so in 60 s there is time for all nine. It is the limit
    // kMaxHired that stops at seven.
    for (int64_t t = 0; t <= 60000; t += 300) upkeep(w.people, w.player(), kT0 + ms(t));
    EXPECT_EQ(w.people.bodyguards.size(), kMaxHired);
    EXPECT_EQ(w.world().spawn_calls(), kMaxHired);
}

TEST(Upkeep, HealthTwentyIsDownAndTwentyOneAlive) {
    PeopleWorld w;
    EntityHandle weak = w.add_hired({2, 0, 0}).ped;
    EntityHandle kept = w.add_hired({-2, 0, 0}).ped;
    uint32_t pid = platform::current_process_id();
    w.game().write_data_file("bodyguards.txt", hire_line(weak, kGuardModel, pid) + hire_line(kept, kGuardModel, pid));
    w.world().set_health(weak, 20);
    w.world().set_health(kept, 21);

    upkeep(w.people, w.player(), at(0));
    EXPECT_TRUE(w.guard(0).down_since.has_value());
    EXPECT_TRUE(w.guard(1).active());
    EXPECT_EQ(current_notice(), std::optional<std::string>("Bodyguard down"));
    // A fallen hire is not made again: it is gone from the file at once.
    std::vector<HireRecord> saved = parse_hires(*w.game().read_data_file("bodyguards.txt"));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].ped, kept);
    // A down bodyguard is not steered any more.
    size_t tasks = w.ped(weak).tasks.size();
    // At 5 s the fallen one is still in the list, since bodies are kept for 10 s; an unchanged
    // number of tasks shows that it was passed over and not that it was gone.
    upkeep(w.people, w.player(), at(5));
    EXPECT_EQ(w.ped(weak).tasks.size(), tasks);
}

// The 10 s run from down_since, which the first tick after the fall sets, and must be exceeded: 10
// keeps the body, 10.001 removes it along with its entry.
TEST(Upkeep, BodyIsRemovedOnlyAfterMoreThanTenSeconds) {
    PeopleWorld w;
    EntityHandle ped = w.add_hired({2, 0, 0}).ped;
    w.add_hired({-2, 0, 0});
    w.world().kill(ped);
    upkeep(w.people, w.player(), at(0));
    ASSERT_TRUE(w.guard(0).down_since.has_value());
    upkeep(w.people, w.player(), at(9.8));
    // The throttle keeps ticks 300 ms apart; the boundary itself is the keep pass's.
    keep_pass(w.people, at(10));
    EXPECT_TRUE(w.world().exists(ped)) << "exactly 10 s down: the body stays";
    EXPECT_EQ(w.people.bodyguards.size(), 2u);
    keep_pass(w.people, at(10.001));
    EXPECT_FALSE(w.world().exists(ped));
    ASSERT_EQ(w.people.bodyguards.size(), 1u);
    EXPECT_NE(w.guard(0).ped, ped);
}

TEST(Upkeep, FallenPostGuardLeavesTheHiresAlone) {
    PeopleWorld w;
    EntityHandle hired = w.add_hired({-2, 0, 0}).ped;
    w.game().write_data_file("bodyguards.txt", hire_line(hired, kGuardModel, platform::current_process_id()));
    w.game().write_data_file("guard-posts.txt", format_post_line(GuardPost{{5, 5, 0}, kGuardModel, 0, 0.0f}));
    upkeep(w.people, w.player(), at(0));  // mans the post
    ASSERT_EQ(w.people.bodyguards.size(), 2u);
    // guard(1) is the post's guard, as the hired one was added first. Its fall gives the same
    // notice, but only a fallen hire takes a line out of the file.
    w.world().kill(w.guard(1).ped);
    upkeep(w.people, w.player(), at(0.3));
    EXPECT_EQ(current_notice(), std::optional<std::string>("Bodyguard down"));
    EXPECT_EQ(parse_hires(*w.game().read_data_file("bodyguards.txt")).size(), 1u);
}

// A ped that vanished is not treated as fallen: it leaves the list at once, without a body to wait
// for, and its hire stays in the file. The remake pass at 10 then finds a hire without a living
// ped.
TEST(Upkeep, BodyguardTheGameRemovedComesBack) {
    PeopleWorld w;
    EntityHandle ped = w.add_hired({2, 0, 0}).ped;
    w.game().write_data_file("bodyguards.txt", hire_line(ped, kGuardModel, platform::current_process_id()));
    w.world().remove(ped);
    upkeep(w.people, w.player(), at(0));
    EXPECT_TRUE(w.people.bodyguards.empty());
    EXPECT_EQ(load_hires(w.people).size(), 1u) << "the hire stays, so it is made again";
    upkeep(w.people, w.player(), at(10));
    ASSERT_EQ(w.people.bodyguards.size(), 1u);
    EXPECT_TRUE(w.world().exists(w.guard(0).ped));
}

// With the list empty after the keep pass, the tick has nobody to give a side or a foe to. It must
// end before the calls checked here, or it would pay for them with nobody to use the result.
TEST(Upkeep, LastBodyguardDroppedEndsTheTickBeforeThePlayersGroupIsRead) {
    PeopleWorld w;
    EntityHandle ped = w.add_hired({2, 0, 0}).ped;
    w.world().remove(ped);
    w.clear_calls();
    upkeep(w.people, w.player(), at(0));
    EXPECT_TRUE(w.people.bodyguards.empty());
    EXPECT_EQ(w.calls_on(Native::GET_PED_RELATIONSHIP_GROUP_HASH, w.player()), 0u);
    EXPECT_TRUE(w.calls_of(Native::GET_PED_NEARBY_PEDS).empty());
}

TEST(Upkeep, GroupSyncWaitsForTheFoesToBeGone) {
    PeopleWorld w;
    EntityHandle ped = w.add_hired({2, 0, 0}).ped;
    Bodyguard& stays = w.add_hired({-2, 0, 0});
    stays.staying = true;
    EntityHandle holder = stays.ped;
    EntityHandle foe = w.add_ped({20, 0, 0});
    w.people.foes.push_back(Foe{foe, at(0)});
    w.world().attack(foe, w.player());

    upkeep(w.people, w.player(), at(0));
    EXPECT_EQ(w.ped(ped).relationship, sim::player_relationship()) << "the side is kept right during a fight";
    EXPECT_TRUE(w.calls_of(Native::SET_PED_AS_GROUP_MEMBER).empty());

    w.world().kill(foe);
    upkeep(w.people, w.player(), at(2));  // the sync comes before the foes are pruned
    EXPECT_TRUE(w.people.foes.empty());
    // At 0 the sync meets the foe and holds off. At 2 it still finds him in the list, dead as he
    // is, and holds off again; the step after it drops him. So the sync at 4 is the first that
    // runs through.
    upkeep(w.people, w.player(), at(4));
    EntityHandle group = w.world().group_of(w.player());
    ASSERT_FALSE(group.empty()) << "the player got a group";
    EXPECT_TRUE(w.world().is_group_member(ped, group));
    // An empty value would mean that it was never set, so this tells an explicit no from a default
    // left alone.
    EXPECT_EQ(w.ped(ped).can_teleport_to_leader, std::optional<bool>(false));
    EXPECT_FALSE(w.world().is_group_member(holder, group)) << "a staying bodyguard is left out of the group";
}

TEST(Upkeep, GroupSyncDoesNotWaitForAStrangerLeftToAPostsGuard) {
    PeopleWorld w;
    w.game().write_data_file("guard-posts.txt", format_post_line(GuardPost{{40, 0, 0}, kGuardModel, 1, 0.0f}));
    load_posts(w.people);
    EntityHandle hired = w.add_hired({2, 0, 0}).ped;
    Bodyguard& guard = w.add_hired({40, 0, 0});
    guard.post = 0;
    guard.staying = true;
    EntityHandle guard_ped = guard.ped;
    w.people.foes.push_back(Foe{w.add_ped({42, 0, 0}), std::nullopt, 0, at(0)});

    group_sync(w.people, w.player(), sim::player_relationship());
    EXPECT_TRUE(w.world().is_group_member(hired, w.world().group_of(w.player())));
    EXPECT_EQ(w.calls_on(Native::SET_PED_COMBAT_ABILITY, hired), 1u) << "its combat profile again";
    EXPECT_EQ(w.calls_on(Native::SET_PED_COMBAT_ABILITY, guard_ped), 0u) << "the guard keeps its fight's";
}

TEST(Upkeep, StrangerWhoWouldNotLeaveIsFoughtByThePostsGuardAlone) {
    // A post 40 from the player, a stranger who stays when told to go and is
    // too tough to fall: the post's guard fights him once, the hired
    // bodyguard stays with the player, in his group, and is still moved up
    // when it falls behind.
    PeopleWorld w;
    w.game().write_data_file("guard-posts.txt", format_post_line(GuardPost{{40, 0, 0}, kGuardModel, 1, 90.0f}));
    EntityHandle hired = w.add_hired({2, 0, 0}).ped;
    EntityHandle stranger = w.add_ped({43, 0, 0});
    w.ped(stranger).obeys_flee = false;
    // With this much health he outlasts the 30 s of fighting, so the one order counted below
    // covers a fight that is still going on at the end.
    w.ped(stranger).health = w.ped(stranger).max_health = 1000000;
    for (int k = 0; k <= 100; ++k) {  // 30 s
        upkeep(w.people, w.player(), at(0.3 * k));
        w.world().tick(ms(300));
    }
    ASSERT_EQ(w.people.bodyguards.size(), 2u);
    EntityHandle guard = w.guard(1).ped;
    EXPECT_EQ(w.count_logged("mod menu: guard post: they would not leave: fought"), 1u);
    EXPECT_EQ(w.calls_on(Native::TASK_COMBAT_PED, guard), 1u) << "ordered once";
    EXPECT_TRUE(w.ped(guard).in_combat_with_ped(stranger));
    EXPECT_EQ(w.calls_on(Native::TASK_COMBAT_PED, hired), 0u);
    EXPECT_EQ(w.calls_on(Native::REMOVE_PED_FROM_GROUP, hired), 0u);
    EXPECT_TRUE(w.world().is_group_member(hired, w.world().group_of(w.player())));

    w.world().move(hired, {0, -50, 0});
    upkeep(w.people, w.player(), at(30.3));
    // The player stands at the origin, so the slot's right and forward offsets are the x and y
    // expected here.
    EXPECT_EQ(w.ped(hired).pos, (Vec3{spawn_slot(0).right, spawn_slot(0).forward, 0}));
}

// A relationship of 0 is taken as no side. Giving it to a bodyguard is left out, but that must not
// end the tick early, since the group does not depend on the side.
TEST(Upkeep, PlayerWithoutSideStillGetsHisGroupSynced) {
    PeopleWorld w;
    w.world().player_ped().relationship = 0;
    EntityHandle ped = w.add_hired({2, 0, 0}).ped;
    upkeep(w.people, w.player(), at(0));
    EXPECT_TRUE(w.calls_of(Native::SET_PED_RELATIONSHIP_GROUP_HASH).empty());
    EXPECT_TRUE(w.world().is_group_member(ped, w.world().group_of(w.player())));
}

TEST(Upkeep, HireMadeAgainThroughTheRunningModule) {
    // The whole path: game check, menu controller, upkeep, spawning that
    // yields frames while the model loads.
    sim::GameSetup setup;
    setup.data_files["bodyguards.txt"] = hire_line(EntityHandle{}, kGuardModel, 0);
    setup.world.models[kGuardModel] = sim::ModelInfo{true, true, 5};
    sim::SimGame game(setup);
    // 9 s is short of the 10 s start wait, and the 3 s after it leave room for the few frames of
    // the start and of loading the model.
    game.run_for(seconds(9));
    EXPECT_EQ(game.world().spawn_calls(), 0u);
    game.run_for(seconds(3));
    EXPECT_EQ(game.world().spawn_calls(), 1u);
    bool made = false;
    for (const sim::LogLine& l : game.log()) made |= l.message == "mod menu: bodyguard made again";
    EXPECT_TRUE(made);
    std::vector<HireRecord> saved = parse_hires(*game.read_data_file("bodyguards.txt"));
    ASSERT_EQ(saved.size(), 1u);
    // The saved handle has to belong to a ped in the world, which holds only if the file was
    // written after the spawn succeeded.
    EXPECT_TRUE(game.world().exists(saved[0].ped));
}
