// Bodyguard steering: the fix for a bodyguard that turned on the player,
// vehicles, stragglers, holding and following.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "src/mods/natives/natives.h"
#include "src/mods/people/save_files.h"
#include "src/mods/people/steering.h"
#include "src/mods/people/upkeep.h"
#include "tests/unit/people_world.h"

using namespace wk;
using namespace wk::test;

namespace {

// Runs one upkeep pass as if the clock stood at t seconds. The simulated world's own clock is not
// advanced here; a test that needs it to move calls w.world().tick as well. Within a test the
// times must rise, since the waits checked below are measured from earlier passes.
void tick(PeopleWorld& w, double t) { upkeep(w.people, w.player(), at(t)); }

// Where slot n puts a ped beside the player standing at the origin facing 0.
Vec3 slot_point(uint64_t n) { return Vec3{spawn_slot(n).right, spawn_slot(n).forward, 0.0f}; }

}  // namespace

TEST(Steering, FollowSpeedsByThePlayersSpeed) {
    struct Case {
        float speed;
        FollowSpeeds expected;
    };
    const Case cases[] = {{0.0f, {1, 2}},  {2.19f, {1, 2}}, {2.2f, {2, 3}},
                          {4.99f, {2, 3}}, {5.0f, {3, 3}},  {9.0f, {3, 3}}};
    for (const Case& c : cases) EXPECT_EQ(follow_speeds(c.speed), c.expected) << c.speed;
}

TEST(Steering, FollowersKeepUpWhenThePlayerRuns) {
    PeopleWorld w;
    EntityHandle close = w.add_hired({0, -3, 0}).ped;
    EntityHandle behind = w.add_hired({0, -8, 0}).ped;
    // With the player at the origin this ped is exactly 7.0 away, which pins the comparison as
    // strictly greater than 7.0 for the far speed.
    EntityHandle edge = w.add_hired({7, 0, 0}).ped;
    tick(w, 0);
    EXPECT_EQ(w.ped(close).activity, sim::Activity::Follow);
    EXPECT_EQ(w.ped(close).move_speed, 1.0f);
    EXPECT_EQ(w.ped(behind).move_speed, 2.0f) << "farther than 7.0: the far speed";
    EXPECT_EQ(w.ped(edge).move_speed, 1.0f) << "exactly 7.0: the near speed";
    EXPECT_EQ(w.ped(close).task_point, slot_point(0));
    EXPECT_EQ(w.ped(behind).task_point, slot_point(1));

    // 2.5 lies in the band from 2.2 up to 5.0, so the wanted pair changes from {1, 2} to {2, 3}.
    // The change alone does not bring a new order: the task given at 0 must first be more than 1 s
    // old, so 0.9 changes nothing and 1.2 does.
    w.world().set_speed(w.player(), 2.5f);
    tick(w, 0.9);
    EXPECT_EQ(w.ped(close).move_speed, 1.0f) << "its follow task is not older than 1 s yet";
    tick(w, 1.2);
    EXPECT_EQ(w.ped(close).move_speed, 2.0f);
    EXPECT_EQ(w.ped(behind).move_speed, 3.0f);
    // While a bodyguard follows, its task field matches the speed it was last told to use, here
    // the near speed of 2.
    EXPECT_EQ(w.guard(0).task, 2);
}

TEST(Steering, FollowerStandingStillFarAwayIsToldAgain) {
    PeopleWorld w;
    EntityHandle g = w.add_hired({0, -8, 0}).ped;
    std::vector<double> told;
    for (int k = 0; k <= 10; ++k) {
        // The call count is taken before and after each pass, so the list holds the times of the
        // passes that gave an order, not just how many there were.
        size_t before = w.calls_on(Native::TASK_FOLLOW_TO_OFFSET_OF_ENTITY, g);
        tick(w, 0.3 * k);
        if (w.calls_on(Native::TASK_FOLLOW_TO_OFFSET_OF_ENTITY, g) != before) told.push_back(0.3 * k);
    }
    ASSERT_GE(told.size(), 2u);
    EXPECT_DOUBLE_EQ(told[0], 0.0);
    // Passes come at 0.3 s steps, so the 1 s limit is first exceeded at 1.2. The comparison is a
    // near one because 0.3 * k is not exact in binary.
    EXPECT_NEAR(told[1], 1.2, 1e-9) << "the first tick more than 1 s after its last task";
}

TEST(Steering, CloseFollowerStandingOffItsOwnSpotIsToldAgainAtMostOnceASecond) {
    PeopleWorld w;
    // This one stands exactly on the spot of slot 0 and takes that slot, which leaves slots 1 and
    // 2 to the two added after it.
    w.add_hired({-1.4f, -1.2f, 0});
    // Left standing 0.45 from the first one's spot, 2.84 from its own; and
    // one 1.5 from its own spot, near enough.
    const EntityHandle astray = w.add_hired({-1.4f, -0.75f, 0}).ped;
    const EntityHandle near_enough = w.add_hired({-2.4f, -1.1f, 0}).ped;
    std::vector<double> told_astray, told_near;
    for (int k = 0; k <= 11; ++k) {
        const size_t a = w.calls_on(Native::TASK_FOLLOW_TO_OFFSET_OF_ENTITY, astray);
        const size_t n = w.calls_on(Native::TASK_FOLLOW_TO_OFFSET_OF_ENTITY, near_enough);
        // The two counts above must be read before this pass and compared after it, so that an
        // order is credited to the pass that gave it.
        tick(w, 0.3 * k);
        if (w.calls_on(Native::TASK_FOLLOW_TO_OFFSET_OF_ENTITY, astray) != a) told_astray.push_back(0.3 * k);
        if (w.calls_on(Native::TASK_FOLLOW_TO_OFFSET_OF_ENTITY, near_enough) != n) told_near.push_back(0.3 * k);
    }
    // First seen off its spot at 0.3 (the task of 0.0 was its first); told
    // again at the first tick more than 1 s later, and so on (a tick may
    // fall a hair within the throttle and wait for the next).
    ASSERT_EQ(told_astray.size(), 3u);
    // The wait runs from 0.3, when it was first seen standing off its spot, and not from the order
    // at 0.0. At 1.2 just 0.9 s have gone by; 1.5 is the first pass beyond 1 s.
    EXPECT_NEAR(told_astray[1], 1.5, 1e-9);
    // After the order at 1.5 it must again be seen off its spot, one pass later, and then wait
    // more than 1 s. That rules out 2.7 and allows 3.0 or 3.3, the last pass of the loop.
    EXPECT_GT(told_astray[2] - told_astray[1], 1.0 + 0.3);
    EXPECT_LE(told_astray[2] - told_astray[1], 1.0 + 0.3 + 0.6);
    // The single order is the first one at 0.0. Standing 1.5 from its own spot brings no repeat.
    EXPECT_EQ(told_near.size(), 1u);
    EXPECT_EQ(w.ped(astray).task_point, slot_point(1));

    // Moving it is no standing: a follower on its way is left alone.
    w.world().set_speed(astray, 0.5f);
    // These passes cover 3.6 to 6.0, well over the 1 s wait, so a repeat would show up here if a
    // moving ped still counted as standing.
    for (int k = 12; k <= 20; ++k) {
        const size_t a = w.calls_on(Native::TASK_FOLLOW_TO_OFFSET_OF_ENTITY, astray);
        tick(w, 0.3 * k);
        EXPECT_EQ(w.calls_on(Native::TASK_FOLLOW_TO_OFFSET_OF_ENTITY, astray), a) << 0.3 * k;
    }
}

// Checks the module's own rotation of a slot offset against the game's native. The steering
// compares a ped's place with this point, while the follow task gets the offset itself, so a
// difference between the two would make a ped standing correctly look astray.
TEST(Steering, SlotPointIsWhereTheGamePutsTheOffset) {
    PeopleWorld w;
    w.world().move(w.player(), {10, -20, 3});
    // Headings such as 37 and 181.5 matter most: at right angles a sine or cosine is zero, and a
    // mixed-up term could go unnoticed.
    for (float heading : {0.0f, 37.0f, 90.0f, 181.5f, 270.0f, 359.0f}) {
        w.world().set_heading(w.player(), heading);
        // Slot 0 is behind and to the left, 4 straight behind, 6 far to the right, and 9 lies in
        // the second ring.
        for (uint64_t n : {0u, 4u, 6u, 9u}) {
            const SpawnSlot slot = spawn_slot(n);
            const Vec3 game = natives::get_offset_from_entity_in_world_coords(w.player(), slot.right, slot.forward);
            EXPECT_LT(distance(slot_point({10, -20, 3}, heading, slot), game), 1e-4f) << heading << " " << n;
        }
    }
}

TEST(Steering, BodyguardRunningOffIsStoppedBeforeItIsToldToFollow) {
    PeopleWorld w;
    Bodyguard& b = w.add_hired({0, -7, 0});
    // Running off is judged from two things: the ped is moving, and its distance has grown since
    // the previous pass, here from 5.0 to 7.0. Both are set by hand so that the first pass already
    // sees it.
    b.last_distance = 5.0f;
    w.world().set_speed(b.ped, 4.0f);
    EntityHandle g = b.ped;
    tick(w, 0);
    // The order matters: clearing the tasks after the follow order would wipe out that order and
    // leave the ped with nothing to do.
    ASSERT_EQ(w.ped(g).tasks.size(), 2u);
    EXPECT_EQ(w.ped(g).tasks[0].native, Native::CLEAR_PED_TASKS_IMMEDIATELY);
    EXPECT_EQ(w.ped(g).tasks[1].native, Native::TASK_FOLLOW_TO_OFFSET_OF_ENTITY);
    // The pass stores the distance it measured, which is what the next pass compares with.
    EXPECT_EQ(w.guard(0).last_distance, 7.0f);
}

TEST(Steering, SlotsBeyondTheSeventhLieInRingsThreeFartherBack) {
    // A slot takes its place from n % 7 and moves 3.0 back for each full seven. Slot 11 is place 4
    // at (0, -3) in the second ring, so (0, -6); slot 20 is place 6 at (3.4, -0.2) in the third,
    // so (3.4, -6.2).
    const struct {
        uint64_t slot;
        float right, forward;
    } cases[] = {{0, -1.4f, -1.2f}, {6, 3.4f, -0.2f},   {7, -1.4f, -4.2f},
                 {11, 0.0f, -6.0f}, {14, -1.4f, -7.2f}, {20, 3.4f, -6.2f}};
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(spawn_slot(c.slot).right, c.right) << c.slot;
        EXPECT_FLOAT_EQ(spawn_slot(c.slot).forward, c.forward) << c.slot;
    }
}

TEST(Steering, EveryFollowerHasASlotOfItsOwn) {
    // Each step changes the list as the module does and gives the slots
    // after it, one character per bodyguard in list order: the slot number
    // (before the modulo) of each follower, '-' for one that takes none.
    // Events: "hire"; "post" (a post's guard on duty); "fall N" (down);
    // "drop N" (out of the list); "stay N" / "follow N" (orders);
    // "dismiss" (the hired ones go, post guards stay).
    struct Step {
        const char* event;
        const char* slots;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // Hired followers are numbered first, in list order, and post guards who follow come after
    // them. In the first case the post guard holds slot 2 until the third hire takes it; the guard
    // moves on to 3, and in list order that reads 0132.
    const Case cases[] = {
        {"a third hire beside a post guard told to follow",
         {{"hire", "0"}, {"hire", "01"}, {"post", "01-"}, {"follow 2", "012"}, {"hire", "0132"}}},
        {"five post guards told to stay and one told to follow",
         {{"hire", "0"},
          {"hire", "01"},
          {"post", "01-"},
          {"post", "01--"},
          {"post", "01---"},
          {"post", "01----"},
          {"post", "01-----"},
          {"post", "01------"},
          {"stay 2", "01------"},
          {"stay 3", "01------"},
          {"stay 4", "01------"},
          {"stay 5", "01------"},
          {"stay 6", "01------"},
          {"follow 7", "01-----2"},
          {"hire", "01-----32"}}},
        {"a fallen hire dropped and a new hire",
         {{"hire", "0"}, {"hire", "01"}, {"hire", "012"}, {"fall 0", "-01"}, {"drop 0", "01"}, {"hire", "012"}}},
        {"a staying hire gives up its slot and takes one again",
         {{"hire", "0"}, {"hire", "01"}, {"hire", "012"}, {"stay 1", "0-1"}, {"follow 1", "012"}}},
        {"a dismissal leaves the post guard that follows",
         {{"hire", "0"}, {"post", "0-"}, {"follow 1", "01"}, {"hire", "021"}, {"dismiss", "0"}}},
        {"a post guard sent back to its post",
         {{"post", "-"}, {"post", "--"}, {"follow 0", "0-"}, {"follow 1", "01"}, {"stay 0", "-0"}}},
        {"ten followers: the eighth and up take the second ring",
         {{"hire", "0"},
          {"hire", "01"},
          {"hire", "012"},
          {"hire", "0123"},
          {"hire", "01234"},
          {"hire", "012345"},
          {"hire", "0123456"},
          {"post", "0123456-"},
          {"post", "0123456--"},
          {"post", "0123456---"},
          {"post", "0123456----"},
          {"follow 7", "01234567---"},
          {"follow 8", "012345678--"},
          {"follow 9", "0123456789-"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The list lives through all steps of a case, so each expected string depends on the
        // events before it. Peds are bare handles with rising numbers; no world is needed to work
        // out slots.
        std::vector<Bodyguard> list;
        uint64_t next_ped = 1;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.event);
            std::string event = step.event;
            size_t n = event.find(' ') == std::string::npos ? 0 : std::stoul(event.substr(event.find(' ') + 1));
            std::optional<uint64_t> hired_at;
            if (event == "hire") {
                // The slot must be asked for before the new one joins the list, as it is when a
                // ped is about to be created. It is compared with the computed slot further down.
                hired_at = new_hire_slot(list);
                list.push_back(new_bodyguard(EntityHandle{next_ped++, 1}));
            } else if (event == "post") {
                list.push_back(new_bodyguard(EntityHandle{next_ped++, 1}));
                // All post guards here share post 0, and the expected slots still differ, because
                // they follow from list order and not from which post is held.
                list.back().post = 0;
                list.back().staying = true;
            } else if (event.rfind("fall", 0) == 0) {
                // A fallen bodyguard stays in the list but is no longer active, so it loses its
                // slot at once. A later drop then changes no one's number: "-01" becomes "01".
                list.at(n).down_since = at(0);
            } else if (event.rfind("drop", 0) == 0) {
                list.erase(list.begin() + int64_t(n));
            } else if (event.rfind("stay", 0) == 0) {
                list.at(n).staying = true;
                // Either order takes a post guard off its post, while for a hired one the flag
                // stays false.
                list.at(n).off_post = list.at(n).is_post_guard();
            } else if (event.rfind("follow", 0) == 0) {
                list.at(n).staying = false;
                list.at(n).off_post = list.at(n).is_post_guard();
            } else if (event == "dismiss") {
                std::erase_if(list, [](const Bodyguard& b) { return !b.is_post_guard(); });
            }

            std::vector<uint64_t> slots;
            formation_slots(list, slots);
            ASSERT_EQ(slots.size(), list.size());
            std::string seen;
            uint64_t followers = 0;
            for (size_t i = 0; i < list.size(); ++i) {
                bool follows = list[i].active() && !list[i].staying;
                followers += follows;
                // One digit per slot works up to slot 9, which the longest case reaches. A case
                // with more than ten followers would need another notation.
                seen += follows ? char('0' + slots[i]) : '-';
            }
            EXPECT_EQ(seen, step.slots);
            if (hired_at) {
                // The new hire was pushed last, so its computed slot is the last entry. Without
                // this match it would appear at one spot and then walk to another.
                EXPECT_EQ(*hired_at, slots.back()) << "a new hire is made at the slot it keeps";
            }
            // Those without a slot are moved to the first one after the followers.
            for (size_t i = 0; i < list.size(); ++i) {
                if (seen[i] != '-') continue;
                // With "01-----2" there are three followers, so each of the five guards without a
                // slot gets 3, the first free number.
                EXPECT_EQ(slots[i], followers) << i;
            }
            // No two followers' spots, nor a follower's and the spot of one
            // without a slot, lie within 1.0 of each other.
            for (size_t i = 0; i < list.size(); ++i)
                for (size_t k = i + 1; k < list.size(); ++k) {
                    // Two bodyguards without a slot share the same number and hence the same spot,
                    // so their distance would be 0 and says nothing about the followers.
                    if (seen[i] == '-' && seen[k] == '-') continue;
                    EXPECT_GE(distance(slot_point(slots[i]), slot_point(slots[k])), 1.0f) << i << " and " << k;
                }
        }
    }
}

TEST(Steering, FollowersWhoseSlotsMoveAreToldAgainInTheSameTick) {
    PeopleWorld w;
    EntityHandle first = w.add_hired({-1.4f, -1.2f, 0}).ped;
    EntityHandle second = w.add_hired({1.4f, -1.2f, 0}).ped;
    EntityHandle third = w.add_hired({-2.4f, -2.6f, 0}).ped;
    tick(w, 0);
    EXPECT_EQ(w.ped(third).task_point, slot_point(2));

    // The first falls; in the tick that finds it down the others move up.
    w.world().kill(first);
    w.clear_calls();
    // The orders come 0.3 s after the last ones, so a changed slot does not wait for the 1 s limit
    // that holds back repeats. The second moves from slot 1 to 0 and the third from 2 to 1.
    tick(w, 0.3);
    EXPECT_EQ(w.calls_on(Native::TASK_FOLLOW_TO_OFFSET_OF_ENTITY, second), 1u);
    EXPECT_EQ(w.ped(second).task_point, slot_point(0));
    EXPECT_EQ(w.ped(third).task_point, slot_point(1));

    // A slot that stays the same gives no new task.
    w.clear_calls();
    // The second ped still stands 2.8 from its new spot, since nothing has moved it. Its slot is
    // unchanged and its last order is 0.3 s old, so it is left alone.
    tick(w, 0.6);
    EXPECT_EQ(w.calls_on(Native::TASK_FOLLOW_TO_OFFSET_OF_ENTITY, second), 0u);
}

TEST(Steering, AHireInAPassSendsTheFollowingPostGuardOnInThatPass) {
    PeopleWorld w;
    w.add_hired({-1.4f, -1.2f, 0});
    w.add_hired({1.4f, -1.2f, 0});
    // Gives the guard below a post to belong to: its post number 0 stands for this single line.
    w.game().write_data_file("guard-posts.txt", format_post_line(GuardPost{{8, 8, 0}, kGuardModel, 0, 0.0f}));
    Bodyguard& guard = w.add_hired({-2.4f, -2.6f, 0});
    guard.post = 0;
    guard.off_post = true;  // told to follow
    // The handle is copied now because the next add_hired may move the list's entries and leave
    // the reference dangling.
    const EntityHandle follower = guard.ped;
    tick(w, 0);
    ASSERT_EQ(w.ped(follower).task_point, slot_point(2));

    // A third hire takes slot 2; the post guard goes to slot 3 at once.
    const EntityHandle hired = w.add_hired({0, -2, 0}).ped;
    w.clear_calls();
    // Called directly rather than through a full upkeep pass, to show that this step alone sends
    // on a follower whose slot has changed. The newcomer has had no follow order yet, so it is
    // passed over.
    send_moved_followers(w.people, w.player(), at(0.1));
    EXPECT_EQ(w.calls_on(Native::TASK_FOLLOW_TO_OFFSET_OF_ENTITY, follower), 1u);
    EXPECT_EQ(w.ped(follower).task_point, slot_point(3));
    EXPECT_EQ(w.calls_on(Native::TASK_FOLLOW_TO_OFFSET_OF_ENTITY, hired), 0u) << "the new one is the steering's";

    // Nothing moved since: nothing is told again.
    w.clear_calls();
    send_moved_followers(w.people, w.player(), at(0.2));
    EXPECT_EQ(w.calls_on(Native::TASK_FOLLOW_TO_OFFSET_OF_ENTITY, follower), 0u);
}

TEST(Steering, HiredBodyguardsKeepTheirSlotsWhileTheirPostsComeAndGo) {
    // One hire, six manned posts, a second hire: the hired two follow at
    // slots 0 and 1, and a post guard sent to follow takes a slot after them.
    PeopleWorld w;
    std::string posts;
    for (int i = 0; i < 6; ++i) posts += format_post_line(GuardPost{{float(i) * 2.0f, 3, 0}, kGuardModel, 0, 0.0f});
    w.game().write_data_file("guard-posts.txt", posts);
    EntityHandle first = w.add_hired({-4, -3, 0}).ped;
    for (int i = 0; i < 6; ++i) {
        Bodyguard& b = w.add_hired({float(i) * 2.0f, 3, 0});
        // These five fields make the guards look as if they had already been told to hold at time
        // 0, so the pass below has no first order to give them.
        b.post = uint64_t(i);
        b.staying = true;
        b.task = kTaskHold;
        b.last_task = at(0);
    }
    EntityHandle second = w.add_hired({4, -3, 0}).ped;
    // The list now holds the first hire at 0, the post guards at 1 to 6 and the second hire at 7,
    // so index 6 is the last post guard.
    w.guard(6).staying = false;  // the last post guard is told to follow
    w.guard(6).off_post = true;
    w.guard(6).task = kTaskNone;
    EntityHandle follower = w.guard(6).ped;

    tick(w, 0);
    EXPECT_EQ(w.ped(first).task_point, slot_point(0));
    EXPECT_EQ(w.ped(second).task_point, slot_point(1));
    EXPECT_EQ(w.ped(follower).task_point, slot_point(2));
    EXPECT_EQ(w.calls_on(Native::TASK_FOLLOW_TO_OFFSET_OF_ENTITY, w.guard(1).ped), 0u);

    // A post guard gone from the list moves no hired bodyguard.
    w.people.bodyguards.erase(w.people.bodyguards.begin() + 1);
    // After the erase the follower has moved to index 5 and the second hire to 6. Clearing their
    // tasks forces fresh orders; otherwise the points checked below could be left over from the
    // first pass.
    w.guard(0).task = w.guard(5).task = w.guard(6).task = kTaskNone;
    w.clear_calls();
    tick(w, 0.3);
    EXPECT_EQ(w.calls_on(Native::TASK_FOLLOW_TO_OFFSET_OF_ENTITY, second), 1u);
    EXPECT_EQ(w.ped(first).task_point, slot_point(0));
    EXPECT_EQ(w.ped(second).task_point, slot_point(1));
    EXPECT_EQ(w.ped(follower).task_point, slot_point(2));
}

TEST(Steering, BodyguardsGetIntoThePlayersCarWithinSixtyAfterTwoAndAHalfSeconds) {
    PeopleWorld w;
    EntityHandle car = w.world().add_vehicle({0, 0, 0});
    ASSERT_TRUE(w.world().enter_vehicle(w.player(), car, -1));
    // 59.9 and 60.0 lie on either side of the boarding limit, which 60.0 itself does not meet.
    EntityHandle n = w.add_hired({59.9f, 0, 0}).ped;
    EntityHandle f = w.add_hired({0, 60.0f, 0}).ped;
    w.guard(0).last_teleport = w.guard(1).last_teleport = at(0);  // keep the straggler move out of this

    // This pass starts the boarding wait. It must be exceeded, not just reached, so the passes at
    // 2.5 and 2.8 fall on either side of it.
    tick(w, 0);
    tick(w, 2.5);
    EXPECT_FALSE(w.ped(n).in_vehicle()) << "exactly 2.5 s: not yet";
    tick(w, 2.8);
    EXPECT_EQ(w.ped(n).vehicle, car);
    // The car is remembered as the ride, which is how the bodyguard is later known to belong in it
    // when the player gets out.
    EXPECT_EQ(w.guard(0).ride, std::optional<EntityHandle>(car));
    EXPECT_FALSE(w.guard(0).board_wait.has_value());
    EXPECT_FALSE(w.ped(f).in_vehicle()) << "60.0 away is too far";
}

TEST(Steering, BodyguardsLeaveTheCarWithThePlayer) {
    PeopleWorld w;
    EntityHandle car = w.world().add_vehicle({0, 0, 0});
    EntityHandle other_car = w.world().add_vehicle({10, 10, 0});
    ASSERT_TRUE(w.world().enter_vehicle(w.player(), car, -1));
    EntityHandle r = w.add_hired({0, 0, 0}).ped;
    ASSERT_TRUE(w.world().enter_vehicle(r, car, 0));
    EntityHandle s = w.add_hired({10, 10, 0}).ped;
    ASSERT_TRUE(w.world().enter_vehicle(s, other_car, 0));
    // This pass notes the player's car as the ride of the one already sitting in it, without any
    // boarding wait. The one in the other car gets no such note.
    tick(w, 0);
    ASSERT_EQ(w.guard(0).ride, std::optional<EntityHandle>(car));

    w.world().leave_vehicle(w.player());
    // The player ends up 14.1 from the other car, under the 30 that makes a straggler, so its
    // passenger is not moved for that reason either.
    w.world().move(w.player(), {0, 20, 0});
    tick(w, 1);
    EXPECT_EQ(w.ped(r).last_task()->native, Native::TASK_LEAVE_ANY_VEHICLE);
    EXPECT_EQ(w.calls_on(Native::TASK_LEAVE_ANY_VEHICLE, s), 0u) << "a bodyguard in another car stays there";

    // It does not get out by itself: moved next to the player after more
    // than 4 s, but not while he is in the air.
    w.world().set_in_air(w.player(), true);
    // The wait runs from the order to leave at 1, so 5.0 is exactly 4 s and 5.3 is past it. At 5.3
    // being in the air is the one thing holding the move back, and it goes through on the first
    // pass after he lands.
    tick(w, 5.0);
    EXPECT_TRUE(w.ped(r).in_vehicle()) << "exactly 4 s";
    tick(w, 5.3);
    EXPECT_TRUE(w.ped(r).in_vehicle()) << "the player is in the air";
    w.world().set_in_air(w.player(), false);
    tick(w, 5.6);
    EXPECT_FALSE(w.ped(r).in_vehicle());
    // slot_point assumes a player at the origin facing 0. He still faces 0 but stands at y = 20,
    // so that is added.
    EXPECT_EQ(w.ped(r).pos, (Vec3{slot_point(0).x, 20 + slot_point(0).y, 0}));
    EXPECT_FALSE(w.guard(0).ride.has_value());
    EXPECT_FALSE(w.guard(0).leave_since.has_value());
    EXPECT_TRUE(w.ped(s).in_vehicle());
}

TEST(Steering, StragglersAreMovedNextToThePlayerAtMostEveryFourSeconds) {
    PeopleWorld w;
    EntityHandle edge = w.add_hired({30.0f, 0, 0}).ped;
    EntityHandle far = w.add_hired({0, 30.1f, 0}).ped;
    Bodyguard& staying = w.add_hired({0, -40, 0});
    staying.staying = true;
    EntityHandle held = staying.ped;

    // No earlier move is on record, so the ped at 30.1 is moved in the very first pass. It goes to
    // slot 1 because the one at exactly 30.0 keeps slot 0.
    tick(w, 0);
    EXPECT_EQ(w.ped(edge).pos, (Vec3{30.0f, 0, 0})) << "exactly 30.0 is not far enough";
    EXPECT_EQ(w.ped(far).pos, slot_point(1));
    EXPECT_EQ(w.ped(held).pos, (Vec3{0, -40, 0})) << "a staying bodyguard holds its ground";

    w.world().move(far, {0, 50, 0});
    tick(w, 4.0);
    EXPECT_EQ(w.ped(far).pos, (Vec3{0, 50, 0})) << "moved 4 s ago exactly";
    tick(w, 4.3);
    EXPECT_EQ(w.ped(far).pos, slot_point(1));

    // Never while there are foes, however far.
    w.world().move(far, {0, 90, 0});
    EntityHandle foe = w.add_ped({10, 0, 0});
    w.world().attack(foe, w.player());
    // The last move was at 4.3, so at 9 and at 14 the 4 s wait has long passed. The foe is what
    // keeps the ped where it is.
    tick(w, 9);
    tick(w, 14);
    EXPECT_EQ(w.ped(far).pos, (Vec3{0, 90, 0}));
}

TEST(Steering, NoStragglerIsMovedWhileThePlayerDrives) {
    // The car is full: the bodyguard left on foot stays where it is while
    // the player drives, and is moved up once he is on foot again.
    PeopleWorld w;
    EntityHandle car = w.world().add_vehicle({0, 0, 0}, 0.0f, 0);
    ASSERT_TRUE(w.world().enter_vehicle(w.player(), car, -1));
    w.world().set_speed(car, 15.0f);
    EntityHandle walker = w.add_hired({0, -5, 0}).ped;
    for (int k = 0; k < 70; ++k) {  // about 20 s
        tick(w, 0.3 * k);
        // The world moves on by the same 300 ms as the passes, so the car really drives away. At
        // speed 15 over 70 rounds that is about 315, far beyond the 30 at which a bodyguard on
        // foot would be fetched.
        w.world().tick(ms(300));
    }
    EXPECT_EQ(w.calls_on(Native::SET_ENTITY_COORDS_AND_HEADING, walker), 0u);
    EXPECT_EQ(w.ped(walker).pos, (Vec3{0, -5, 0}));

    w.world().set_speed(car, 0.0f);
    w.world().leave_vehicle(w.player());
    tick(w, 21);
    EXPECT_EQ(w.calls_on(Native::SET_ENTITY_COORDS_AND_HEADING, walker), 1u);
    // As the sole follower it gets slot 0, which lies about 1.84 from the player whichever way he
    // faces, so a limit of 3.0 holds without knowing his heading.
    EXPECT_LT(distance(w.ped(walker).pos, w.ped(w.player()).pos), 3.0f);
}

TEST(Steering, StayingBodyguardInACarStandsGuardAgainEveryFiveSeconds) {
    PeopleWorld w;
    EntityHandle car = w.world().add_vehicle({5, 5, 0});
    Bodyguard& b = w.add_hired({5, 5, 0});
    b.staying = true;
    EntityHandle g = b.ped;
    ASSERT_TRUE(w.world().enter_vehicle(g, car, 0));
    // In a car the order is to stand still, and it is repeated once more than 5 s have passed: not
    // at 5.0, but at 5.3.
    tick(w, 0);
    EXPECT_EQ(w.calls_on(Native::TASK_STAND_STILL, g), 1u);
    tick(w, 5.0);
    EXPECT_EQ(w.calls_on(Native::TASK_STAND_STILL, g), 1u);
    tick(w, 5.3);
    EXPECT_EQ(w.calls_on(Native::TASK_STAND_STILL, g), 2u);
}

TEST(Steering, StayingBodyguardOnFootIsToldToHoldOnce) {
    PeopleWorld w;
    Bodyguard& b = w.add_hired({5, 5, 0});
    b.staying = true;
    b.weapon_out = false;
    EntityHandle g = b.ped;
    // Thirty passes reach 8.7 s, past the 5 s after which the order would be repeated in a car. On
    // foot it is given once and left to run.
    for (int k = 0; k < 30; ++k) tick(w, 0.3 * k);
    EXPECT_EQ(w.calls_on(Native::TASK_START_SCENARIO_IN_PLACE_HASH, g), 1u) << "weapon away: the guard scenario";
    EXPECT_EQ(w.calls_on(Native::TASK_FOLLOW_TO_OFFSET_OF_ENTITY, g), 0u);
}

TEST(Steering, BodyguardTurnedOnThePlayerIsPutBackOnTheSecondTickInARow) {
    PeopleWorld w;
    Bodyguard& b = w.add_hired({2, 0, 0});
    EntityHandle g = b.ped;
    auto fixes = [&] { return w.count_logged("mod menu: bodyguard turned on you: put back on your side"); };
    // Sets or clears the ped's fight with the player by hand. The list is emptied first, so
    // calling it twice never enters him twice.
    auto fight = [&](bool on) {
        auto& list = w.ped(g).in_combat_with;
        list.clear();
        if (on) list.push_back(w.player());
    };

    fight(true);
    tick(w, 0);
    EXPECT_EQ(fixes(), 0u) << "one tick is tolerated";
    // A pass without a fight sets the count back, so the one at 0.6 counts as the first again and
    // the one at 0.9 as the second.
    fight(false);
    tick(w, 0.3);
    fight(true);
    tick(w, 0.6);
    EXPECT_EQ(fixes(), 0u) << "not two ticks in a row";
    // The ped is made a civilian so that the check below proves its relationship is set again and
    // was not simply left as it was.
    w.ped(g).relationship = sim::civilian_relationship();
    w.clear_calls();
    tick(w, 0.9);
    EXPECT_EQ(fixes(), 1u);
    EXPECT_EQ(w.calls_on(Native::CLEAR_PED_TASKS_IMMEDIATELY, g), 1u);
    EXPECT_EQ(w.ped(g).relationship, sim::player_relationship());
    EXPECT_EQ(w.guard(0).turned_count, 0);
    // The fight is still set, so the count goes from 0 to 1 here and reaches 2 at 1.5, which puts
    // the ped back once more.
    tick(w, 1.2);
    EXPECT_EQ(fixes(), 1u) << "counting starts again after the fix";
    tick(w, 1.5);
    EXPECT_EQ(fixes(), 2u);
}

TEST(Steering, MoveNextToThePlayerUsesHisHeading) {
    PeopleWorld w;
    EntityHandle g = w.add_ped({50, 50, 0});
    w.world().move(w.player(), {10, 0, 0});
    w.world().set_heading(w.player(), 90.0f);
    // At heading 90 the player faces along negative x, so 3.0 behind him is 3.0 further along
    // positive x: from (10, 0) to (13, 0). Ignoring the heading would give (10, -3).
    move_next_to_player(g, w.player(), spawn_slot(4));  // (0, -3): behind him
    EXPECT_NEAR(w.ped(g).pos.x, 13.0f, 1e-4);
    EXPECT_NEAR(w.ped(g).pos.y, 0.0f, 1e-4);
    // The ped also takes on the player's heading, so it faces the same way he does after the move.
    EXPECT_EQ(w.ped(g).heading, 90.0f);
}
