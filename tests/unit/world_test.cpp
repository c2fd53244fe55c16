// The simulated world behaves like a game when driven through the real native
// path: typed calls into the game image's handlers, answered by the world.
#include "sim/world.h"

#include <gtest/gtest.h>

#include "sim/game_image.h"
#include "sim/native_dispatch.h"
#include "src/mods/natives/natives.h"
#include "src/platform/platform.h"

using namespace wk;
namespace n = wk::natives;

namespace {

// Joins the two halves of the simulation: typed calls run through handlers in the image, and the
// world supplies the answers. Each test gets a new pair, so peds and options do not carry over.
class WorldTest : public ::testing::Test {
protected:
    WorldTest() {
        std::vector<VerifiedPair> pairs;
        for (const NativeEntry& e : kNativeTable) pairs.push_back({e.hash, e.offset});
        // The table holds offsets, so they mean something only together with the base of this
        // test's image. This must come before the first typed call.
        set_verified_natives(image.base(), pairs);
        world.install_answerer();
    }
    // Requests the model, lets one frame pass and spawns the ped. The tick moves the whole world,
    // so peds spawned earlier also live through a frame.
    EntityHandle spawn(uint64_t model, Vec3 at, float heading = 0.0f) {
        float pos[4] = {at.x, at.y, at.z, 0.0f};
        EntityHandle out;
        n::request_model(model);
        world.tick(ms(16));  // models load a frame after the request
        // A failed spawn is reported but does not stop the test; the handle returned is then still
        // empty.
        EXPECT_NE(world.spawn_ped(model, pos, heading, &out), 0);
        return out;
    }

    sim::GameImage image;
    sim::World world;
};

const uint64_t kModel = sim::kGamePedModels[3];

TEST_F(WorldTest, SpawnedPedHasItsModelPlaceAndHealthAndDeletingRemovesIt) {
    EntityHandle p = spawn(kModel, {10.0f, -4.0f, 21.5f}, 90.0f);
    ASSERT_FALSE(p.empty());
    EXPECT_TRUE(n::does_entity_exist(p));
    EXPECT_EQ(n::get_entity_model(p), kModel);
    EXPECT_EQ(n::get_entity_coords(p), (Vec3{10.0f, -4.0f, 21.5f}));
    EXPECT_EQ(n::get_entity_heading(p), 90.0f);
    EXPECT_GT(n::get_entity_health(p), 100u);
    EXPECT_FALSE(n::is_entity_dead(p));
    EXPECT_FALSE(n::is_ped_a_player(p));
    EXPECT_TRUE(n::is_ped_a_player(n::get_player_ped()));

    // Deleting clears the handle it is given, so a copy is passed and p stays usable for asking
    // about the ped that is gone.
    EntityHandle copy = p;
    n::delete_ped(&copy);
    EXPECT_FALSE(n::does_entity_exist(p));
    // Asking about a removed ped is allowed and gives model 0.
    EXPECT_EQ(n::get_entity_model(p), 0u);
    EXPECT_TRUE(copy.empty());  // the game clears the caller's handle

    EntityHandle player = n::get_player_ped();
    // The player cannot be deleted: the world refuses and counts the attempt, so other tests can
    // prove that the module never tried.
    n::delete_ped(&player);
    EXPECT_TRUE(n::does_entity_exist(n::get_player_ped()));
    EXPECT_EQ(world.player_delete_attempts(), 1u);
}

TEST_F(WorldTest, SpawningFailsForModelsThatAreNotLoadedOrNotPeds) {
    float pos[4] = {};
    EntityHandle out;
    EXPECT_EQ(world.spawn_ped(kModel, pos, 0.0f, &out), 0);  // never requested
    // A failed spawn gives 0 and leaves the handle empty, so either one can be tested.
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(n::is_model_a_ped(sim::kCarModel));
    EXPECT_TRUE(n::is_model_valid(sim::kCarModel));
    EXPECT_FALSE(n::is_model_valid(0x1234));

    // With 3 the model needs three ticks after the request: the loop finds it not loaded before
    // each of them, and it is ready after the third.
    world.set_model(kModel, sim::ModelInfo{true, true, 3});
    n::request_model(kModel);
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_FALSE(n::has_model_loaded(kModel)) << frame;
        world.tick(ms(16));
    }
    EXPECT_TRUE(n::has_model_loaded(kModel));
    n::release_model(kModel);
    // One release undoes the one request at once, without waiting for a tick.
    EXPECT_FALSE(n::has_model_loaded(kModel));
}

TEST_F(WorldTest, KilledOrHurtPedsReadDeadAndDamaged) {
    EntityHandle a = spawn(kModel, {1, 0, 0});
    EntityHandle b = spawn(kModel, {2, 0, 0});
    world.kill(a);
    EXPECT_TRUE(n::is_entity_dead(a));
    EXPECT_EQ(n::get_entity_health(a), 0u);
    EXPECT_TRUE(n::does_entity_exist(a));  // a body stays until removed

    EntityHandle player = n::get_player_ped();
    world.attack(b, player);
    // The attack takes effect in a tick, so the states below would not hold right after the order.
    world.tick(ms(16));
    EXPECT_TRUE(n::is_ped_in_combat(b, player));
    EXPECT_TRUE(n::is_ped_shooting(b));
    EXPECT_TRUE(n::has_entity_been_damaged_by_entity(player, b));
    EXPECT_TRUE(n::has_entity_been_damaged_by_any_ped(player));
    // The damage record stays until it is cleared; whoever waits for a new hit has to clear the
    // old one first.
    n::clear_entity_last_damage_entity(player);
    EXPECT_FALSE(n::has_entity_been_damaged_by_any_ped(player));
    world.kill(b);
    EXPECT_FALSE(n::is_ped_in_combat(b, player));
}

TEST_F(WorldTest, SeatsFillAndFree) {
    // The 2 is the number of passenger seats, numbered 0 and 1.
    EntityHandle car = world.add_vehicle({5, 5, 0}, 0.0f, 2);
    EntityHandle a = spawn(kModel, {1, 0, 0});
    EntityHandle b = spawn(kModel, {2, 0, 0});
    EntityHandle c = spawn(kModel, {3, 0, 0});
    EXPECT_TRUE(n::is_vehicle_seat_free(car, 0));
    n::set_ped_into_vehicle(a, car, 0);
    EXPECT_EQ(n::get_vehicle_ped_is_in(a), car);
    EXPECT_TRUE(n::is_ped_in_any_vehicle(a));
    EXPECT_FALSE(n::is_vehicle_seat_free(car, 0));
    n::set_ped_into_vehicle(b, car, 0);  // taken: b stays on foot
    EXPECT_TRUE(n::get_vehicle_ped_is_in(b).empty());
    n::set_ped_into_vehicle(b, car, 1);
    EXPECT_EQ(n::get_vehicle_ped_is_in(b), car);
    EXPECT_FALSE(n::is_vehicle_seat_free(car, 2));  // the car has two passenger seats
    n::set_ped_into_vehicle(c, car, 2);
    EXPECT_TRUE(n::get_vehicle_ped_is_in(c).empty());

    world.set_speed(car, 10.0f);
    // A ped in a vehicle reports the speed of the vehicle, not its own.
    EXPECT_EQ(n::get_entity_speed(a), 10.0f);
    world.set_speed(car, 0.0f);
    // Leaving takes three frames. The ped still counts as inside before each of the three ticks,
    // and only after the last are both the ped and the seat free.
    world.options().leave_vehicle_frames = 3;
    n::task_leave_any_vehicle(a);
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(n::get_vehicle_ped_is_in(a), car) << frame;
        world.tick(ms(16));
    }
    EXPECT_TRUE(n::get_vehicle_ped_is_in(a).empty());
    EXPECT_TRUE(n::is_vehicle_seat_free(car, 0));
}

TEST_F(WorldTest, OffsetsFollowTheHeading) {
    EntityHandle player = n::get_player_ped();
    world.move(player, {100, 200, 10});
    struct Case {
        // Right is (cos h, sin h) and forward is (-sin h, cos h). At 90 degrees that makes right
        // (0, 1) and forward (-1, 0), so 1 right and 2 forward of (100, 200) is (98, 201).
        float heading, right, forward;
        Vec3 expected;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 2.0f, {101, 202, 10}},
        {90.0f, 1.0f, 2.0f, {98, 201, 10}},  // facing -x: right is +y
        {180.0f, 1.0f, 2.0f, {99, 198, 10}},
    };
    for (const Case& c : cases) {
        n::set_entity_heading(player, c.heading);
        Vec3 v = n::get_offset_from_entity_in_world_coords(player, c.right, c.forward);
        EXPECT_NEAR(v.x, c.expected.x, 1e-3) << c.heading;
        EXPECT_NEAR(v.y, c.expected.y, 1e-3) << c.heading;
        EXPECT_NEAR(v.z, c.expected.z, 1e-3) << c.heading;
    }
}

TEST_F(WorldTest, TasksMoveThePedOverFrames) {
    EntityHandle player = n::get_player_ped();
    EntityHandle guard = spawn(kModel, {0, -20, 0});
    n::task_follow_to_offset_of_entity(guard, player, 1.4f, -1.2f, 2.0f);
    ASSERT_NE(world.ped(guard)->last_task(), nullptr);
    EXPECT_EQ(world.ped(guard)->last_task()->native, Native::TASK_FOLLOW_TO_OFFSET_OF_ENTITY);
    // 600 ticks of 16 ms are 9.6 seconds of game time, in which the guard covers about 19 units.
    for (int i = 0; i < 600; ++i) world.tick(ms(16));
    Vec3 at = n::get_entity_coords(guard);
    // The expected place is the bare offset, which counts on the player standing at the origin
    // with heading 0. The wide tolerance lets the guard stop a little short.
    EXPECT_NEAR(at.x, 1.4f, 0.8f);
    EXPECT_NEAR(at.y, -1.2f, 0.8f);
    // The guard has to come to rest at the offset, not circle around it.
    EXPECT_EQ(n::get_entity_speed(guard), 0.0f);

    EntityHandle stranger = spawn(kModel, {30, 0, 0});
    world.walk_up(stranger, {3, 0, 0}, false);
    // 1800 ticks, or 28.8 seconds, for the 27 units from x = 30 to x = 3.
    for (int i = 0; i < 60 * 30; ++i) world.tick(ms(16));
    EXPECT_LT(distance(n::get_entity_coords(stranger), Vec3{3, 0, 0}), 0.5f);
    n::task_flee_ped(stranger, guard);
    for (int i = 0; i < 60 * 5; ++i) world.tick(ms(16));
    // After 4.8 seconds of flight the distance is measured from where the stranger had stopped,
    // not from the guard.
    EXPECT_GT(distance(n::get_entity_coords(stranger), Vec3{3, 0, 0}), 20.0f);
}

// --- the nearby-peds block, read the way the module must read it ----------------

bool readable_page(uint64_t address) {
    std::optional<platform::PageInfo> info = platform::query_page(address);
    // Windows page values: the page must be committed (0x1000), be neither guarded nor without
    // access (0x101), and have one of the readable protections (0xEE). Read-write, 0x04, passes;
    // with the guard bit, 0x104, it fails. Execute-only, 0x10, is not in the mask and fails too.
    return info && info->state == 0x1000 && (info->protect & 0x101) == 0 && (info->protect & 0xEE) != 0;
}

// Both ends are included. The start is rounded down to its page, so a range of 48 bytes that
// begins 24 bytes before a page end checks both pages.
bool readable_range(uint64_t first, uint64_t last) {
    for (uint64_t page = first & ~uint64_t(4095); page <= last; page += 4096)
        if (!readable_page(page)) return false;
    return true;
}

// The values stay at their defaults from the step where reading stopped. A count above 0 with
// entries_ok false means that the header was readable but the entries were not.
struct BlockRead {
    uint64_t address = 0;
    bool header_ok = false;
    bool entries_ok = false;
    uint64_t count = 0;
    std::vector<EntityHandle> handles;  // the non-empty entries
};

// Follows the block in steps, each of which is allowed only by the one before: address, header
// pages, count, entry pages, entries. The count is 8 bytes at offset 16, and the entries are
// 16-byte handles from offset 40.
BlockRead read_block() {
    BlockRead r;
    n::get_ped_nearby_peds(n::get_player_ped(), &r.address);
    // Windows keeps the lowest 64 KB unmapped, so null and other small values cannot be the
    // address of a block.
    if (r.address < 0x10000) return r;
    r.header_ok = readable_range(r.address, r.address + 47);
    if (!r.header_ok) return r;
    EXPECT_EQ(platform::read_own_memory(r.address + 16, &r.count, 8), 8u);
    // With no entries the end computed below would lie before the start, at 39 against 40. An
    // empty block therefore leaves entries_ok false.
    if (r.count == 0) return r;
    // Two entries take bytes 40 to 71. The count decides how far to check, so it has to be read
    // first.
    r.entries_ok = readable_range(r.address + 40, r.address + 40 + 16 * r.count - 1);
    if (!r.entries_ok) return r;
    for (uint64_t i = 0; i < r.count; ++i) {
        EntityHandle h;
        EXPECT_EQ(platform::read_own_memory(r.address + 40 + 16 * i, &h, 16), 16u);
        // Empty entries are skipped but still belong to the count, which can therefore be larger
        // than the number of handles.
        if (!h.empty()) r.handles.push_back(h);
    }
    return r;
}

TEST_F(WorldTest, NearbyBlockListsThePedsAroundInWorldOrder) {
    EntityHandle a = spawn(kModel, {10, 0, 0});
    spawn(kModel, {300, 0, 0});  // too far
    EntityHandle c = spawn(kModel, {0, -100, 0});
    BlockRead r = read_block();
    ASSERT_TRUE(r.header_ok);
    ASSERT_TRUE(r.entries_ok);
    EXPECT_EQ(r.count, 2u);
    // The order is that of spawning, not of distance.
    EXPECT_EQ(r.handles, (std::vector<EntityHandle>{a, c}));

    world.nearby().include_self = true;
    // A radius of 50 drops the ped 100 units away, and with include_self the player comes first in
    // the list.
    world.nearby().radius = 50.0f;
    EXPECT_EQ(read_block().handles, (std::vector<EntityHandle>{world.player(), a}));
}

TEST_F(WorldTest, HostileNearbyLayoutsReadAsTheyShould) {
    EntityHandle a = spawn(kModel, {1, 0, 0});
    EntityHandle b = spawn(kModel, {2, 0, 0});
    using L = sim::NearbyLayout;
    struct Case {
        L layout;
        // Replaces the count in the block; without a value the world writes its own. The entries
        // stay the same, so a count of 512 still gives two handles.
        std::optional<uint64_t> count;
        bool small_address, header_ok, entries_ok;
        // What read_block leaves in count. It is 0 when the header could not be read, but 2 when
        // only the entries could not.
        uint64_t count_read;
        size_t handles;
    };
    const Case cases[] = {
        {L::Normal, {}, false, true, true, 2, 2},
        {L::HeaderStraddles, {}, false, true, true, 2, 2},
        {L::HeaderStraddlesBad, {}, false, false, false, 0, 0},
        {L::EntriesGuardPage, {}, false, true, false, 2, 0},
        {L::EntriesUnreadable, {}, false, true, false, 2, 0},
        {L::HeaderUnreadable, {}, false, false, false, 0, 0},
        {L::EmptyMiddle, {}, false, true, true, 3, 2},
        {L::Normal, 0, false, true, false, 0, 0},
        {L::Normal, 512, false, true, true, 512, 2},
        {L::Normal, 513, false, true, true, 513, 2},
        {L::NullAddress, {}, true, false, false, 0, 0},
        {L::SmallAddress, {}, true, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.layout));
        // 9999 in a failure message means that the case sets no count.
        SCOPED_TRACE(c.count.value_or(9999));
        world.nearby().layout = c.layout;
        world.nearby().count = c.count;
        BlockRead r = read_block();
        EXPECT_EQ(r.address < 0x10000, c.small_address);
        EXPECT_EQ(r.header_ok, c.header_ok);
        EXPECT_EQ(r.entries_ok, c.entries_ok);
        EXPECT_EQ(r.count, c.count_read);
        EXPECT_EQ(r.handles.size(), c.handles);
        if (c.handles == 2) {
            EXPECT_EQ(r.handles, (std::vector<EntityHandle>{a, b}));
        }
    }
    // The header across a page boundary really straddles, and the bad one
    // still has a readable count: only the page check tells them apart.
    world.nearby().count.reset();
    world.nearby().layout = L::HeaderStraddlesBad;
    uint64_t at = 0;
    n::get_ped_nearby_peds(n::get_player_ped(), &at);
    // The block starts 24 bytes before a page end, so the count at bytes 16 to 23 is the last
    // thing on the good page. Everything from byte 24 on, entries included, is on the next one.
    EXPECT_EQ(at % 4096, 4096u - 24);
    uint64_t count = 0;
    EXPECT_EQ(platform::read_own_memory(at + 16, &count, 8), 8u);
    EXPECT_EQ(count, 2u);
    EXPECT_FALSE(readable_page(at + 40));
}

TEST_F(WorldTest, ShapeTestHitsTheNearestPedAlongTheRayOrTheChosenEntity) {
    EntityHandle near_ped = spawn(kModel, {0, 10, 0});
    spawn(kModel, {0, 20, 0});
    EntityHandle player = n::get_player_ped();
    // The ray starts where the player stands and passes the player as its third argument; the hit
    // must be the ped at y = 10, not the player and not the ped at 20.
    uint32_t test = n::shape_test_los({0, 0, 0}, {0, 1000, 0}, player);
    n::ShapeTestOut out;
    // 2 means that the result is ready, and a miss gives it too. Only the hit field tells the two
    // apart.
    EXPECT_EQ(n::get_shape_test_result(test, &out), 2u);
    EXPECT_EQ(out.hit, 1);
    EXPECT_EQ(out.entity, near_ped);
    // The y coordinate is at index 2 of the array, not 1.
    EXPECT_NEAR(out.end[2], 10.0f, 1e-3);

    n::ShapeTestOut miss;
    EXPECT_EQ(n::get_shape_test_result(n::shape_test_los({5, 0, 0}, {5, 1000, 0}, player), &miss), 2u);
    EXPECT_EQ(miss.hit, 0);
    EXPECT_TRUE(miss.entity.empty());

    // A handle that no spawned ped has, on a ray that has just missed, so the answer can only come
    // from set_ray_hit.
    EntityHandle chosen{77, 88};
    world.set_ray_hit(chosen);
    n::ShapeTestOut forced;
    n::get_shape_test_result(n::shape_test_los({5, 0, 0}, {5, 1000, 0}, player), &forced);
    EXPECT_EQ(forced.entity, chosen);
    EXPECT_EQ(n::get_shape_test_result(12345, &forced), 0u);  // no such test
}

TEST_F(WorldTest, GroupsAndWeaponsKeepWhatTheModuleSet) {
    EntityHandle player = n::get_player_ped();
    EntityHandle guard = spawn(kModel, {1, 0, 0});
    EXPECT_TRUE(n::get_ped_group_index(player).empty());
    EntityHandle g = n::create_group();
    ASSERT_FALSE(g.empty());
    n::set_ped_as_group_leader(player, g);
    // Leading a group also puts the player in it: the group index was empty before and is g
    // afterwards.
    EXPECT_EQ(n::get_ped_group_index(player), g);
    n::set_ped_as_group_member(guard, g);
    EXPECT_TRUE(n::is_ped_group_member(guard, g));
    n::remove_ped_from_group(guard);
    EXPECT_FALSE(n::is_ped_group_member(guard, g));

    EXPECT_FALSE(n::is_ped_armed(guard));
    EXPECT_EQ(n::get_best_ped_weapon(guard), 0u);
    n::give_weapon_collection_to_ped(guard, sim::game_hash("loadout_cheat_heavy_weapons"));
    uint32_t best = n::get_best_ped_weapon(guard);
    EXPECT_NE(best, 0u);
    // Owning a weapon and holding one are separate: the collection makes the ped own it, and the
    // next call puts it in hand.
    EXPECT_TRUE(n::has_ped_weapon(guard, best));
    n::set_current_ped_weapon(guard, best);
    EXPECT_TRUE(n::is_ped_armed(guard));
    // Unarmed is a weapon hash of its own, and choosing it makes is_ped_armed false while the
    // other weapons stay owned.
    n::set_current_ped_weapon(guard, n::get_default_unarmed_weapon_hash(guard));
    EXPECT_FALSE(n::is_ped_armed(guard));
    n::set_current_ped_weapon(guard, 0x12345678);  // not owned: nothing changes
    EXPECT_FALSE(n::is_ped_armed(guard));

    n::set_ped_relationship_group_hash(guard, 0xABCD);
    EXPECT_EQ(n::get_ped_relationship_group_hash(guard), 0xABCDu);
    EXPECT_EQ(n::get_ped_relationship_group_hash(player), sim::player_relationship());
}

TEST_F(WorldTest, WrongSlotCountsAreRecordedAsBadCalls) {
    EXPECT_TRUE(world.bad_calls().empty());
    // Calls invoke directly, as the typed functions cannot get the number wrong. The handle fills
    // two slots and the extra 1 makes three.
    invoke(Native::IS_ENTITY_DEAD, world.player(), 1);  // one slot too many
    ASSERT_EQ(world.bad_calls().size(), 1u);
    EXPECT_EQ(world.bad_calls()[0], Native::IS_ENTITY_DEAD);
    n::disable_control_action(sim::game_hash("INPUT_ATTACK"));
    // The two spellings differ in case only, so this also relies on game_hash treating both alike.
    EXPECT_EQ(world.disabled_controls(), std::vector<uint32_t>{sim::game_hash("input_attack")});
    world.tick(ms(16));
    // A disabled control lasts until the next tick, so it has to be disabled again in every frame.
    EXPECT_TRUE(world.disabled_controls().empty());
    EXPECT_EQ(world.bad_calls().size(), 1u);  // the typed calls all have the game's slot counts
}

}  // namespace
