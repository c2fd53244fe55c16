// Orders: finding the addressed ped, the status the addressed bodyguard
// reports, which order keys fire, and what each order changes in the record
// and in the game.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sim/world.h"
#include "src/mods/natives/native_table.h"
#include "src/mods/people/orders.h"
#include "src/platform/platform.h"
#include "tests/unit/menu_fixture.h"

using namespace wk;
using namespace wk::test;
using K = KeyAction;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// --- decisions ------------------------------------------------------------------------------

TEST(OrderKeys, OnlyKeysThatWentDownFireInOrderAndPostOnlyOffPost) {
    struct Case {
        const char* what;
        // The four flags stand for stay, follow, weapon and post, which is also the order in which
        // the orders fire. A key counts when its flag is set in now and clear in before, so {true,
        // false, true, false} against nothing held gives Stay, then Arm.
        OrderKeys now, before;
        // Gates Post alone: the fourth key going down with off_post false fires nothing, while
        // Stay and Arm fire regardless of it.
        bool off_post;
        std::vector<Order> fired;
    } cases[] = {
        {"nothing held", {}, {}, true, {}},
        {"held since the last pass", {true, true, true, true}, {true, true, true, true}, true, {}},
        {"all four at once", {true, true, true, true}, {}, true, {Order::Stay, Order::Follow, Order::Arm, Order::Post}},
        {"post at its post", {false, false, false, true}, {}, false, {}},
        {"stay and weapon", {true, false, true, false}, {}, false, {Order::Stay, Order::Arm}},
        {"released keys", {}, {true, true, true, true}, true, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(orders_to_fire(c.now, c.before, c.off_post), c.fired) << c.what;
}

// Pins the length of the ray as well as its direction: with no rotation the end is the start plus
// 1000 on y, here 20 + 1000 = 1020.
TEST(CameraRay, PointsAlongTheRotationAsTheNativeGivesIt) {
    const Vec3 start{10.0f, 20.0f, 5.0f};
    // No turn: straight along +y.
    std::optional<Vec3> end = camera_ray_end(start, {0.0f, 0.0f, 0.0f});
    ASSERT_TRUE(end);
    EXPECT_FLOAT_EQ(end->x, 10.0f);
    EXPECT_FLOAT_EQ(end->y, 1020.0f);
    EXPECT_FLOAT_EQ(end->z, 5.0f);

    // The angles go into sine and cosine unconverted: z = 1 turns the ray by one radian.
    const float x = 0.5f, z = 1.0f;
    end = camera_ray_end(start, {x, 0.0f, z});
    ASSERT_TRUE(end);
    // A positive z turns the ray towards -x and a positive x raises it. With x = 0.5 and z = 1 the
    // end is about (-728.5, 494.2, 484.4); had the angles been taken as degrees, x would have
    // moved by less than 10 units from the start.
    EXPECT_NEAR(end->x, 10.0f - 1000.0f * std::sin(z) * std::cos(x), 1e-3);
    EXPECT_NEAR(end->y, 20.0f + 1000.0f * std::cos(z) * std::cos(x), 1e-3);
    EXPECT_NEAR(end->z, 5.0f + 1000.0f * std::sin(x), 1e-3);
}

TEST(CameraRay, AnyNumberNotFiniteCastsNoRay) {
    for (int i = 0; i < 6; ++i) {
        for (float bad : {kNaN, kInf, -kInf}) {
            // Built afresh in each round so that exactly one of the six numbers, three of the
            // position and three of the rotation, is bad at a time. One bad number must be enough
            // to give no ray.
            float v[6] = {1.0f, 2.0f, 3.0f, 0.1f, 0.2f, 0.3f};
            v[i] = bad;
            EXPECT_FALSE(camera_ray_end({v[0], v[1], v[2]}, {v[3], v[4], v[5]})) << "number " << i;
        }
    }
}

TEST(BodyguardStatus, FirstActiveRecordOfThePedAndOffPostOnlyForPostGuards) {
    const EntityHandle a{1, 1}, b{2, 1}, stranger{3, 1};
    People people;
    Bodyguard down = new_bodyguard(a);
    // Any time in down_since marks the record as down, however small the value.
    down.down_since = TimePoint{5};
    Bodyguard alive = new_bodyguard(a);
    alive.staying = true;
    alive.weapon_out = false;
    Bodyguard hired = new_bodyguard(b);
    hired.off_post = true;  // not a post guard: never reported off post
    // The down record comes first and holds the same ped as the second one, so a search that
    // stopped at the first matching handle would report the wrong record. A new record has its
    // weapon out, so weapon_out == false below shows that the second one answered.
    people.bodyguards = {down, alive, hired};

    std::optional<BodyguardStatus> s = bodyguard_status(people, a);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->staying);
    EXPECT_FALSE(s->weapon_out);
    s = bodyguard_status(people, b);
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->off_post);
    EXPECT_FALSE(bodyguard_status(people, stranger));

    // Having a post is what counts, not its value: 0 is a valid post. The off_post flag set
    // earlier is reported from here on.
    people.bodyguards[2].post = 0;
    EXPECT_TRUE(bodyguard_status(people, b)->off_post);
    // Leaves just the down record, so the ped is still listed but has no active record.
    people.bodyguards.resize(1);
    EXPECT_FALSE(bodyguard_status(people, a)) << "a bodyguard that is down is not addressed";
}

// --- give_order, called directly in a live game -------------------------------------------------

struct GiveOrder : LiveGame {
    // The records are handed to give_order directly and no frame runs in these tests, so what
    // changes in them or in the recorded calls comes from the order itself.
    People people;
    EntityHandle ped;
    // Passed in as the time of the order, which lets the tests compare last_task exactly instead
    // of with a tolerance.
    TimePoint now{seconds(50)};

    void SetUp() override {
        LiveGame::SetUp();
        ped = game.world().add_ped(sim::kCivilianModel, {0.0f, 2.0f, 0.0f});
        people.bodyguards.push_back(new_bodyguard(ped));
        // Must stay last: calls recorded during the set-up would otherwise turn up in the lists
        // that the tests compare whole.
        game.clear_calls();
    }
    // A reference into the vector, so it must be fetched again after records are added or removed.
    Bodyguard& b() { return people.bodyguards[0]; }
    // The order-relevant calls made on the ped, in order.
    std::vector<Native> calls_on_ped() const {
        std::vector<Native> out;
        for (const sim::RecordedCall& c : game.calls()) {
            switch (c.native) {
                case Native::REMOVE_PED_FROM_GROUP:
                case Native::CLEAR_PED_TASKS_IMMEDIATELY:
                case Native::TASK_STAND_STILL:
                case Native::TASK_START_SCENARIO_IN_PLACE_HASH:
                case Native::SET_CURRENT_PED_WEAPON:
                    // The ped handle is the first argument of all these natives and takes two
                    // slots, its low and high halves. Comparing both keeps calls made on other
                    // peds out of the list.
                    if (c.slots[0] == ped.lo && c.slots[1] == ped.hi) out.push_back(c.native);
                    break;
                default: break;
            }
        }
        return out;
    }
    std::vector<sim::LogLine> order_events() const {
        std::vector<sim::LogLine> out;
        for (const sim::LogLine& l : game.log())
            if (l.message == "mod menu: bodyguard: order") out.push_back(l);
        return out;
    }
};

TEST_F(GiveOrder, StayHoldsThePlaceArmedAndLeavesTheGroup) {
    EXPECT_EQ(give_order(people, Order::Stay, ped, now), "Bodyguard: staying here");
    EXPECT_TRUE(b().staying);
    EXPECT_FALSE(b().off_post);
    EXPECT_EQ(b().task, kTaskHold);
    EXPECT_EQ(b().last_task, now);
    const std::vector<Native> calls = calls_on_ped();
    // Guards the back() below, which is undefined on an empty vector.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), Native::REMOVE_PED_FROM_GROUP);
    // The weapon is out in a new record, so holding means standing still; with the weapon away the
    // same hold task plays a scenario instead, as the Arm test shows.
    EXPECT_EQ(game.world().ped(ped)->activity, sim::Activity::StandStill);

    const std::vector<sim::LogLine> events = order_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].level, "INFO");
    EXPECT_EQ(events[0].target, "wardkeep::mods::people");
    // Both fields must be present before they are dereferenced below.
    ASSERT_TRUE(events[0].field("order") && events[0].field("posted"));
    EXPECT_EQ(*events[0].field("order"), "Stay");
    EXPECT_EQ(*events[0].field("posted"), "false");
}

TEST_F(GiveOrder, StayWhileFightingKeepsTheFightButLeavesTheGroup) {
    // A target in the record is what makes the guard count as fighting. Stay then sets the flag
    // and takes the ped out of the group but gives no hold task, so task keeps its old value and
    // last_task stays empty.
    b().target = EntityHandle{99, 1};
    b().task = kTaskFollow2;
    EXPECT_EQ(give_order(people, Order::Stay, ped, now), "Bodyguard: staying here");
    EXPECT_TRUE(b().staying);
    EXPECT_EQ(b().task, kTaskFollow2);
    EXPECT_FALSE(b().last_task);
    EXPECT_EQ(calls_on_ped(), std::vector<Native>{Native::REMOVE_PED_FROM_GROUP});
}

TEST_F(GiveOrder, PostGuardToldToFollowIsOffPostUntilSentBack) {
    b().post = 0;
    b().staying = true;
    b().task = kTaskHold;
    // The times are filled in beforehand because a field that started out empty could not show
    // that an order had cleared it.
    b().last_task = TimePoint{seconds(1)};
    b().walk_back_since = TimePoint{seconds(2)};

    EXPECT_EQ(give_order(people, Order::Follow, ped, now), "Bodyguard: following you");
    EXPECT_FALSE(b().staying);
    EXPECT_TRUE(b().off_post);
    EXPECT_EQ(b().task, kTaskNone);
    EXPECT_FALSE(b().last_task);
    // Follow gives no new task itself: it clears the running one and leaves task at kTaskNone with
    // no last_task.
    EXPECT_EQ(calls_on_ped(), std::vector<Native>{Native::CLEAR_PED_TASKS_IMMEDIATELY});

    game.clear_calls();
    // Follow has just emptied last_task, so it is filled again to show that Post empties it too.
    b().last_task = now;
    EXPECT_EQ(give_order(people, Order::Post, ped, now), "Bodyguard: back to its post");
    EXPECT_TRUE(b().staying);
    EXPECT_FALSE(b().off_post);
    EXPECT_EQ(b().task, kTaskNone);
    EXPECT_FALSE(b().last_task);
    EXPECT_FALSE(b().walk_back_since);
    // Sending the guard back resets the record and takes the ped out of the group. No hold task is
    // given yet, unlike with Stay, which holds on the spot.
    EXPECT_EQ(calls_on_ped(), std::vector<Native>{Native::REMOVE_PED_FROM_GROUP});

    const std::vector<sim::LogLine> events = order_events();
    // Both orders are still there because clear_calls drops the recorded native calls but not the
    // log.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(*events[0].field("order"), "Follow");
    EXPECT_EQ(*events[1].field("order"), "Post");
    EXPECT_EQ(*events[1].field("posted"), "true");
}

// Staying where it is told is not standing at its post, so Stay sets off_post for a post guard. A
// guard without a post keeps the flag false under the same order.
TEST_F(GiveOrder, PostGuardToldToStayIsOffPost) {
    b().post = 0;
    give_order(people, Order::Stay, ped, now);
    EXPECT_TRUE(b().off_post);
}

TEST_F(GiveOrder, ArmFlipsTheWeaponAndAStayingGuardStandsGuardAgainWithIt) {
    b().staying = true;
    EXPECT_EQ(give_order(people, Order::Arm, ped, now), "Bodyguard: weapon away");
    EXPECT_FALSE(b().weapon_out);
    EXPECT_EQ(b().task, kTaskHold);
    EXPECT_EQ(b().last_task, now);
    EXPECT_EQ(game.world().ped(ped)->activity, sim::Activity::Scenario);

    // One second later, so that last_task shows the hold task was given a second time and not just
    // left from the first flip.
    EXPECT_EQ(give_order(people, Order::Arm, ped, now + seconds(1)), "Bodyguard: weapon out");
    EXPECT_TRUE(b().weapon_out);
    EXPECT_EQ(b().last_task, now + seconds(1));
    EXPECT_EQ(game.world().ped(ped)->activity, sim::Activity::StandStill);
}

TEST_F(GiveOrder, ArmOnAFollowingGuardOnlySetsTheWeapon) {
    b().task = kTaskFollow1;
    EXPECT_EQ(give_order(people, Order::Arm, ped, now), "Bodyguard: weapon away");
    EXPECT_EQ(b().task, kTaskFollow1);
    EXPECT_FALSE(b().last_task);
    // Checks for the absence of the two hold natives instead of comparing the whole list, since
    // setting the weapon may make watched calls of its own.
    for (Native n : calls_on_ped())
        EXPECT_TRUE(n != Native::TASK_STAND_STILL && n != Native::TASK_START_SCENARIO_IN_PLACE_HASH);
}

TEST_F(GiveOrder, APedNoRecordHoldsIsNotOurs) {
    const EntityHandle stranger = game.world().add_ped(sim::kCivilianModel, {5.0f, 0.0f, 0.0f});
    // A copy, not a reference: it has to keep the old values for the comparison after the orders.
    const Bodyguard before = b();
    for (Order o : {Order::Stay, Order::Follow, Order::Arm, Order::Post})
        EXPECT_EQ(give_order(people, o, stranger, now), "Not your bodyguard");
    EXPECT_EQ(b().staying, before.staying);
    EXPECT_EQ(b().weapon_out, before.weapon_out);
    // Adding the stranger through the world records no native call, so even a single call here
    // would come from a refused order.
    EXPECT_TRUE(game.calls().empty());
    EXPECT_TRUE(order_events().empty());
}

// --- the addressed ped ---------------------------------------------------------------------------

using Addressed = LiveGame;

TEST_F(Addressed, TheInteractionTargetAloneDecidesWhenTheGameHasIt) {
    ASSERT_TRUE(is_verified(Native::GET_PLAYER_INTERACTION_TARGET_ENTITY));
    const EntityHandle player = game.world().player();
    const EntityHandle ped = game.world().add_ped(sim::kCivilianModel, {0.0f, 3.0f, 0.0f});
    // The other three ways of finding a ped all point at a valid one. An empty answer below
    // therefore proves that none of them is tried once the interaction-target native is available.
    game.world().set_player_target({true, ped});
    game.world().set_free_aim_target({true, ped});
    game.world().set_ray_hit(ped);

    // The answer has two parts, a result flag and a handle, and both must hold: a false flag with
    // a good handle names nobody, and neither does a true flag with an empty handle.
    game.world().set_interaction_target({false, ped});
    EXPECT_TRUE(pick_addressed_ped(player, true).empty());
    game.world().set_interaction_target({true, EntityHandle{}});
    EXPECT_TRUE(pick_addressed_ped(player, true).empty());
    game.world().set_interaction_target({true, ped});
    // Passing false for aiming makes no difference here; it matters only on the path without this
    // native.
    EXPECT_EQ(pick_addressed_ped(player, false), ped);
    EXPECT_TRUE(game.calls_of(Native::GET_PLAYER_TARGET_ENTITY).empty());
}

// Without the interaction-target native the player must aim. The check stores
// the verified natives only once, so leaving that one row out beforehand
// gives a game that passed the check but cannot name interaction targets.
struct Aiming : LiveGame {
    void SetUp() override {
        std::vector<VerifiedPair> pairs;
        for (const NativeEntry& e : kNativeTable)
            if (std::string_view(e.name) != "GET_PLAYER_INTERACTION_TARGET_ENTITY") pairs.push_back({e.hash, e.offset});
        // Has to run before LiveGame::SetUp, whose own check would otherwise store the full list
        // first and make this shorter one come too late.
        ASSERT_TRUE(set_verified_natives(game.image()->base(), std::move(pairs)));
        LiveGame::SetUp();
        ASSERT_FALSE(is_verified(Native::GET_PLAYER_INTERACTION_TARGET_ENTITY));
        player = game.world().player();
        ped = game.world().add_ped(sim::kCivilianModel, {0.0f, 3.0f, 0.0f});
        other = game.world().add_ped(sim::kCivilianModel, {3.0f, 0.0f, 0.0f});
        // With no rotation the ray runs along +y from here, ending at (0, 997, 1).
        game.world().set_camera({0.0f, -3.0f, 1.0f}, {0.0f, 0.0f, 0.0f});
    }
    EntityHandle player, ped, other;
};

TEST_F(Aiming, TargetThenFreeAimThenTheCameraRay) {
    game.world().set_player_target({true, ped});
    game.world().set_free_aim_target({true, other});
    EXPECT_TRUE(pick_addressed_ped(player, false).empty()) << "not aiming";
    EXPECT_EQ(pick_addressed_ped(player, true), ped);

    // A true flag with an empty handle counts as no target, so the search moves on to the free-aim
    // entity.
    game.world().set_player_target({true, EntityHandle{}});
    EXPECT_EQ(pick_addressed_ped(player, true), other);

    // Now the free-aim flag is false although its handle is good, which leaves the ray. The ray
    // hits the other ped, so its answer cannot be mistaken for the handle left in the free-aim
    // result.
    game.world().set_free_aim_target({false, ped});
    game.world().set_ray_hit(other);
    game.clear_calls();
    EXPECT_EQ(pick_addressed_ped(player, true), other);
    const std::vector<sim::RecordedCall> rays = game.calls_of(Native::SHAPE_TEST_LOS);
    ASSERT_EQ(rays.size(), 1u);
    const std::vector<sim::ShapeTest>& tests = game.world().shape_tests();
    ASSERT_FALSE(tests.empty());
    EXPECT_EQ(tests.back().from, (Vec3{0.0f, -3.0f, 1.0f}));
    EXPECT_EQ(tests.back().to, *camera_ray_end({0.0f, -3.0f, 1.0f}, {0.0f, 0.0f, 0.0f}));
    // The ray passes over the player, who may stand between the camera and the ped.
    EXPECT_EQ(tests.back().ignore, player);
}

TEST_F(Aiming, ARayThatIsNotReadyOrHitsNothingAddressesNobody) {
    game.world().set_ray_hit(EntityHandle{});
    EXPECT_TRUE(pick_addressed_ped(player, true).empty());
    game.world().set_ray_hit(ped);
    // The hit on the ped stays set, so the status alone makes the answer empty: 1 is not ready
    // yet, 2 has a result.
    game.world().set_shape_test_status(1);
    EXPECT_TRUE(pick_addressed_ped(player, true).empty());
    game.world().set_shape_test_status(2);
    EXPECT_EQ(pick_addressed_ped(player, true), ped);
}

TEST_F(Aiming, ANonFiniteCameraRotationCastsNoRay) {
    game.world().set_ray_hit(ped);
    for (Vec3 rot : {Vec3{kNaN, 0.0f, 0.0f}, Vec3{0.0f, kInf, 0.0f}, Vec3{0.0f, 0.0f, -kInf}}) {
        game.world().set_camera({0.0f, -3.0f, 1.0f}, rot);
        // Cleared in every round so that the check below covers this rotation alone. An empty
        // answer would not be enough, since a ray that was cast and missed gives one too.
        game.clear_calls();
        EXPECT_TRUE(pick_addressed_ped(player, true).empty());
        EXPECT_TRUE(game.calls_of(Native::SHAPE_TEST_LOS).empty());
    }
}

TEST_F(Aiming, TheRightButtonOrThePadTriggerAimsInThePass) {
    // The pass works on the game's shared records, so the ped is entered there and not in a local
    // People.
    with_people([&](People& p) { p.bodyguards.push_back(new_bodyguard(ped)); });
    game.world().set_player_target({true, ped});
    game.frame();
    // The ped is a bodyguard and is already the player's target; the status is missing just
    // because the player is not aiming.
    EXPECT_FALSE(target_status());

    game.set_async_key(2, true);
    game.frame();
    EXPECT_TRUE(target_status());
    game.set_async_key(2, false);
    game.frame();
    EXPECT_FALSE(target_status());

    std::array<uint8_t, 12> pad{};
    // The mouse button was released a frame earlier, so the status that follows can come only from
    // the pad.
    pad[2] = 41;
    game.set_pad(1, pad);
    game.frame();
    EXPECT_TRUE(target_status());
}

// --- order keys in the pass ------------------------------------------------------------------------

using OrderPass = LiveGame;

TEST_F(OrderPass, AHeldKeyGivesOneOrderAndPressingAgainAnother) {
    const EntityHandle ped = add_bodyguard();
    point_at(ped);
    hold(K::stay);
    game.frames(4);
    EXPECT_EQ(notices(), std::vector<std::string>{"Bodyguard: staying here"});
    // The release needs a frame of its own: the pass compares the keys with those of the pass
    // before, and without it the next press would look like the same hold.
    let_go(K::stay);
    game.frame();
    tap(K::stay);
    EXPECT_EQ(notices(), (std::vector<std::string>{"Bodyguard: staying here", "Bodyguard: staying here"}));
}

// Two order keys first seen in one frame: one order a pass, stay first.
TEST_F(OrderPass, StayAndWeaponInOneFrameStayFirstThenArm) {
    const EntityHandle ped = add_bodyguard();
    point_at(ped);
    hold(K::stay);
    hold(K::weapon);
    game.frame();
    EXPECT_EQ(notices(), (std::vector<std::string>{"Bodyguard: staying here"}));
    // Published as it was before the order.
    ASSERT_TRUE(target_status());
    EXPECT_FALSE(target_status()->staying);
    // The pass publishes the status first and gives the order afterwards, so the status lags one
    // frame behind the record.
    EXPECT_TRUE(target_status()->weapon_out);

    // The weapon key went down in the frame before but still fires here, so an order that had to
    // wait is not lost. The status now shows the Stay of the first frame but not yet this Arm,
    // while the record read below already has both.
    game.frame();
    EXPECT_EQ(notices(), (std::vector<std::string>{"Bodyguard: staying here", "Bodyguard: weapon away"}));
    ASSERT_TRUE(target_status());
    EXPECT_TRUE(target_status()->staying);
    EXPECT_TRUE(target_status()->weapon_out);
    const Bodyguard b = guard(0);
    EXPECT_TRUE(b.staying);
    EXPECT_FALSE(b.weapon_out);
    EXPECT_EQ(b.task, kTaskHold);
    EXPECT_EQ(game.world().ped(ped)->activity, sim::Activity::Scenario);  // standing guard, weapon away

    game.frame();
    ASSERT_TRUE(target_status());
    EXPECT_TRUE(target_status()->staying);
    EXPECT_FALSE(target_status()->weapon_out);
}

TEST_F(OrderPass, PostKeyActsOnlyOnAGuardOffItsPost) {
    // Without a post the guard cannot be off it, so the post key does nothing for this one. The
    // guard added next has a post but is still at it, with the same result.
    const EntityHandle hired = add_bodyguard();
    const EntityHandle guard_ped = add_bodyguard(true);

    point_at(hired);
    tap(K::post);
    point_at(guard_ped);
    tap(K::post);
    EXPECT_TRUE(notices().empty());

    // The player still points at the post guard, so this sends it off its post and makes the next
    // post key count.
    tap(K::follow);
    ASSERT_TRUE(target_status());
    EXPECT_TRUE(target_status()->off_post);
    tap(K::post);
    EXPECT_EQ(notices(), (std::vector<std::string>{"Bodyguard: following you", "Bodyguard: back to its post"}));
    EXPECT_FALSE(guard(1).off_post);
}

TEST_F(OrderPass, NoBodyguardsNoStatusButTheKeysAreStored) {
    const EntityHandle ped = game.world().add_ped(sim::kCivilianModel, {0.0f, 2.0f, 0.0f});
    point_at(ped);
    hold(K::stay);
    game.frames(2);
    EXPECT_FALSE(target_status());
    EXPECT_TRUE(notices().empty());

    // The ped becomes a bodyguard while the key is still held: its edge is gone.
    with_people([&](People& p) { p.bodyguards.push_back(new_bodyguard(ped)); });
    // The status appears at once, but Stay does not fire: the earlier passes stored the key as
    // held although there was no bodyguard to order.
    game.frames(2);
    EXPECT_TRUE(target_status());
    EXPECT_TRUE(notices().empty());
}

TEST_F(OrderPass, AKeyPressedWhilePointingAwayFiresNothingLater) {
    const EntityHandle ped = add_bodyguard();
    const EntityHandle stranger = game.world().add_ped(sim::kCivilianModel, {4.0f, 0.0f, 0.0f});
    point_at(stranger);
    hold(K::weapon);
    game.frame();
    EXPECT_FALSE(target_status());
    // The key is still down when the player turns to the guard. Its press was used up while a
    // stranger was addressed, so no order follows and the weapon stays out.
    point_at(ped);
    game.frames(2);
    EXPECT_TRUE(target_status());
    EXPECT_TRUE(notices().empty());
    EXPECT_TRUE(guard(0).weapon_out);
}

}  // namespace
