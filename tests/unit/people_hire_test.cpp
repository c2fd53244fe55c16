// Hiring, spawning, seating, dismissing and the ped set-up, against the
// simulated world through the real native path.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "src/mods/people/hiring.h"
#include "src/mods/people/ped_setup.h"
#include "src/mods/people/save_files.h"
#include "src/mods/people/threats.h"
#include "src/mods/people/weapons.h"
#include "tests/unit/people_fixture.h"

using namespace wk;
using namespace wk::test;
using N = Native;

namespace {

// Set as the process id in SetUp, so the number saved with each hire is known in advance and whole
// records can be compared.
constexpr uint32_t kPid = 4242;
// First row of the hire table, 0x338C29CB996D7D58. The expected log lines below spell that number
// out, so moving another row to the top breaks them.
const uint64_t kModel = kHireModels[0].model;

// Matches the side= field of the log: lower case, padded to eight digits, so 0 gives 0x00000000.
// The ten characters and the terminator fit the buffer.
std::string hex8(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08x", v);
    return buf;
}

// Fixture for hiring with the whole host: all natives verified and spawnPed present. Both are
// settled once per process, so a test that needs a native or spawnPed to be absent can't use it
// and has its own fixture further down.
struct Hire : PeopleWorld {
    void SetUp() override {
        verify_natives();
        bind_test_host(true);
        PeopleWorld::SetUp();
        sim::set_process_id(kPid);
    }
    // Where spawn slot n puts a ped beside a player facing heading 0.
    Vec3 slot_pos(Vec3 player_pos, uint64_t n) {
        // (right, forward) of the seven slots, in slot order.
        constexpr float kSlots[7][2] = {{-1.4f, -1.2f}, {1.4f, -1.2f},  {-2.4f, -2.6f}, {2.4f, -2.6f},
                                        {0.0f, -3.0f},  {-3.4f, -0.2f}, {3.4f, -0.2f}};
        const float* s = kSlots[n % 7];
        return Vec3{player_pos.x + s[0], player_pos.y + s[1], player_pos.z};
    }
    // Puts a ped into the world only: it is in neither people.bodyguards nor the saved hires, and
    // a test adds those itself where it needs them.
    EntityHandle add_bodyguard_ped() { return world().add_ped(kModel, Vec3{50, 50, 0}); }
};

// Compares with a small tolerance, since the positions come out of float sums.
void expect_near(Vec3 got, Vec3 want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-4) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4) << what;
}

// --- the hire path ---------------------------------------------------------------------

TEST_F(Hire, FirstHireSpawnsSetsUpAndRemembers) {
    // Slot positions are worked out for heading 0, so the heading is fixed before hiring.
    world().move(player(), Vec3{10, 20, 5});
    world().set_heading(player(), 0.0f);

    EXPECT_EQ(hire(people, kModel, player(), 0), "Bodyguard 1 of 7 hired");

    // The exact order of every native one hire makes on foot. HAS_MODEL_LOADED stands twice
    // because the model is not there at the first ask and one frame is waited, which is the single
    // wait checked below. A call added to or moved in the hire path has to be entered here too.
    std::vector<Native> want = {
        N::GET_ENTITY_HEADING, N::GET_OFFSET_FROM_ENTITY_IN_WORLD_COORDS,
        // spawning
        N::IS_MODEL_VALID, N::IS_MODEL_A_PED, N::REQUEST_MODEL, N::HAS_MODEL_LOADED, N::HAS_MODEL_LOADED,
        N::RELEASE_MODEL, N::SET_ENTITY_AS_MISSION_ENTITY, N::SET_ENTITY_VISIBLE,
        // set-up as a bodyguard
        N::SET_ENTITY_VISIBLE, N::GET_PED_RELATIONSHIP_GROUP_HASH, N::SET_ENTITY_AS_MISSION_ENTITY,
        N::SET_PED_RELATIONSHIP_GROUP_HASH, N::SET_PED_RELATIONSHIP_GROUP_DEFAULT_HASH,
        N::SET_ENTITY_CAN_BE_DAMAGED_BY_RELATIONSHIP_GROUP, N::GET_PED_GROUP_INDEX, N::CREATE_GROUP,
        N::SET_PED_AS_GROUP_LEADER, N::GET_PED_GROUP_INDEX, N::IS_PED_GROUP_MEMBER, N::SET_PED_AS_GROUP_MEMBER,
        N::SET_PED_CAN_TELEPORT_TO_GROUP_LEADER,
        // combat profile
        N::SET_BLOCKING_OF_NON_TEMPORARY_EVENTS, N::SET_PED_KEEP_TASK, N::SET_PED_ACCURACY, N::SET_PED_SHOOT_RATE,
        N::SET_PED_COMBAT_ABILITY, N::SET_PED_COMBAT_MOVEMENT, N::SET_PED_COMBAT_RANGE,
        N::SET_PED_TARGET_LOSS_RESPONSE};
    // Only the number of these calls is taken from the tables, so this list follows when rows are
    // added. The ids and values are checked in CombatProfileInTableOrder.
    want.insert(want.end(), kCombatAttributesOn.size() + kCombatAttributesOff.size(), N::SET_PED_COMBAT_ATTRIBUTES);
    want.insert(want.end(), kCombatFloats.size(), N::SET_COMBAT_FLOAT);
    // The player is on foot, so seating ends with the vehicle question and no seat is asked about.
    want.insert(want.end(), {N::SET_ENTITY_MAX_HEALTH, N::SET_ENTITY_HEALTH, N::CLEAR_PED_TASKS_IMMEDIATELY,
                             N::GIVE_WEAPON_COLLECTION_TO_PED,
                             // seating, then the group lookup of the log line
                             N::GET_VEHICLE_PED_IS_IN, N::GET_PED_GROUP_INDEX});
    EXPECT_EQ(natives_of(sim::recorded_calls()), want);
    EXPECT_TRUE(world().bad_calls().empty());
    EXPECT_EQ(g_host.waits, 1u);
    // The position is handed over as four floats; the fourth has to be 0.
    EXPECT_EQ(g_host.last_pos4[3], 0.0f);

    ASSERT_EQ(people.bodyguards.size(), 1u);
    const Bodyguard& b = people.bodyguards[0];
    const sim::Ped* ped = world().ped(b.ped);
    ASSERT_NE(ped, nullptr);
    EXPECT_EQ(ped->model, kModel);
    expect_near(ped->pos, slot_pos(Vec3{10, 20, 5}, 0), "slot 0");
    EXPECT_TRUE(ped->mission);
    EXPECT_TRUE(ped->visible);
    EXPECT_EQ(ped->health, 400);
    EXPECT_EQ(ped->max_health, 400);
    EXPECT_EQ(ped->relationship, sim::player_relationship());
    ASSERT_TRUE(people.group.has_value());
    EXPECT_TRUE(world().is_group_member(b.ped, *people.group));
    // The optional tells "set to false" from "not set at all", so the call has to have been made.
    EXPECT_EQ(ped->can_teleport_to_leader, std::optional<bool>(false));
    // Checks that the whole collection is among the weapons; the ped may hold others besides.
    for (uint32_t w : sim::World::collection(name_hash(kLoadouts[0])))
        EXPECT_NE(std::find(ped->weapons.begin(), ped->weapons.end(), w), ped->weapons.end());
    // creation values
    EXPECT_FALSE(b.post || b.ride || b.target || b.last_task || b.down_since);
    EXPECT_TRUE(b.weapon_out);
    EXPECT_FALSE(b.staying || b.off_post);
    EXPECT_EQ(b.task, kTaskNone);

    // The same record must be in memory and, as the only line, in the file, so a hire is on disk
    // by the time hire returns.
    HireRecord record{b.ped, kModel, 0, kPid};
    EXPECT_EQ(people.hires, std::vector<HireRecord>{record});
    EXPECT_EQ(platform::read_file(data_file("bodyguards.txt")), format_hire_line(record));

    EXPECT_EQ(log_events("mod menu: ped spawn"), std::vector<std::string>{"model=0x338c29cb996d7d58 made=true"});
    EXPECT_EQ(log_events("mod menu: bodyguards: made you a group"), std::vector<std::string>{"led=true"});
    EXPECT_EQ(log_events("mod menu: bodyguard added"),
              std::vector<std::string>{"group=true side=" + hex8(sim::player_relationship())});
}

// Each hire uses another row of the model table, so a spawn that ignored the model asked for would
// show. The slot used equals the number already hired: the first goes to slot 0, the seventh to
// slot 6.
TEST_F(Hire, SevenFillTheSlotsInOrderAndTheEighthIsRefused) {
    world().move(player(), Vec3{10, 20, 5});
    for (uint64_t i = 0; i < 7; ++i) {
        uint64_t model = kHireModels[i].model;
        EXPECT_EQ(hire(people, model, player(), 0), "Bodyguard " + std::to_string(i + 1) + " of 7 hired");
        ASSERT_EQ(people.bodyguards.size(), i + 1);
        const sim::Ped* ped = world().ped(people.bodyguards[i].ped);
        ASSERT_NE(ped, nullptr);
        EXPECT_EQ(ped->model, model);
        expect_near(ped->pos, slot_pos(Vec3{10, 20, 5}, i), "slot " + std::to_string(i));
    }
    // Kept so that the refusals can be shown to come before spawnPed is reached, not after a ped
    // was made.
    uint64_t spawns = g_host.spawns;
    EXPECT_EQ(hire(people, kModel, player(), 0), "7 bodyguards is the most");
    EXPECT_EQ(g_host.spawns, spawns);
    EXPECT_EQ(people.bodyguards.size(), 7u);
    EXPECT_EQ(parse_hires(platform::read_file(data_file("bodyguards.txt")).value_or("")).size(), 7u);

    // Seven live ones refuse an eighth even when fewer hires are remembered.
    people.hires->pop_back();
    EXPECT_EQ(hire(people, kModel, player(), 0), "7 bodyguards is the most");
    EXPECT_EQ(g_host.spawns, spawns);
}

// Remembered hires fill places even with no live bodyguard in the list.
TEST_F(Hire, SavedHiresCountTowardTheLimit) {
    std::string six;
    // Six full lines, to which the two-field line "0x1 3" is added. That short line has to be read
    // as a hire as well: with it the count is seven and the hire is refused, while the six alone
    // leave room for one.
    for (int i = 0; i < 6; ++i) six += "0x338c29cb996d7d58 0 1 0000000000000001 0000000000000002\n";
    write_data_file("bodyguards.txt", six + "0x1 3\n");
    EXPECT_EQ(hire(people, kModel, player(), 0), "7 bodyguards is the most");
    EXPECT_EQ(g_host.spawns, 0u);
    EXPECT_TRUE(people.bodyguards.empty());

    // A new People holds no hires in memory, so its six come from the rewritten file. The message
    // counts live bodyguards, hence "1 of 7", although the new hire is the seventh one remembered.
    People fresh;
    write_data_file("bodyguards.txt", six);
    EXPECT_EQ(hire(fresh, kModel, player(), 0), "Bodyguard 1 of 7 hired");
    EXPECT_EQ(load_hires(fresh).size(), 7u);
}

// Three post guards and seven handles that name no ped are in the list. The seven are dropped on
// hiring and the three are not counted, so the new one is number 1 of 7 and the list ends with 3 +
// 1 entries.
TEST_F(Hire, GonePedsFreeTheirPlacesAndPostGuardsDoNotCount) {
    world().move(player(), Vec3{0, 0, 0});
    for (int i = 0; i < 3; ++i) {
        Bodyguard guard = new_bodyguard(add_bodyguard_ped());
        guard.post = uint64_t(i);
        people.bodyguards.push_back(guard);
    }
    for (uint64_t i = 0; i < 7; ++i) people.bodyguards.push_back(new_bodyguard(EntityHandle{900 + i, 77}));
    // A copy, because hire removes and appends entries in the list itself.
    std::vector<Bodyguard> posts(people.bodyguards.begin(), people.bodyguards.begin() + 3);

    EXPECT_EQ(hire(people, kModel, player(), 0), "Bodyguard 1 of 7 hired");
    ASSERT_EQ(people.bodyguards.size(), 4u);
    // Dropping the gone ones must keep the order of those that stay.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(people.bodyguards[i].ped, posts[i].ped);
    // With no counted bodyguard left, placing starts again at slot 0.
    expect_near(world().ped(people.bodyguards[3].ped)->pos, slot_pos(Vec3{0, 0, 0}, 0), "slot 0");
}

// Three ways through the seats: the first two are taken, so seat 2; seat 0 is empty but refuses,
// so the next one is tried; all eight are taken, so the bodyguard stays on foot and the hire still
// succeeds.
TEST_F(Hire, SeatsTheNewBodyguardInTheFirstSeatThatTakesIt) {
    struct Case {
        std::vector<int32_t> taken;
        std::vector<int32_t> refusing;
        int32_t seat;  // -2: stays on foot
    } cases[] = {
        {{0, 1}, {}, 2},
        {{}, {0}, 1},
        {{0, 1, 2, 3, 4, 5, 6, 7}, {}, -2},
    };
    for (const Case& c : cases) {
        // Each case starts with a new world and a new People, since handles kept from the last
        // world would mean nothing in this one. It also empties the recorded calls that are read
        // at the end of the case.
        make_world();
        People fresh;
        EntityHandle car = world().add_vehicle(Vec3{0, 0, 0}, 0.0f, 8);
        // The player sits in seat -1; the seats offered to bodyguards are 0 to 7.
        ASSERT_TRUE(world().enter_vehicle(player(), car, -1));
        for (int32_t s : c.taken) ASSERT_TRUE(world().enter_vehicle(add_bodyguard_ped(), car, s));
        for (int32_t s : c.refusing) world().vehicle(car)->refusing_seats.insert(s);

        EXPECT_EQ(hire(fresh, kModel, player(), 0), "Bodyguard 1 of 7 hired");
        ASSERT_EQ(fresh.bodyguards.size(), 1u);
        const Bodyguard& b = fresh.bodyguards[0];
        const sim::Ped* ped = world().ped(b.ped);
        EXPECT_EQ(ped->seat, c.seat) << "seat " << c.seat;
        if (c.seat >= 0) {
            EXPECT_EQ(ped->vehicle, car);
            EXPECT_EQ(b.ride, std::optional<EntityHandle>(car));
        } else {
            EXPECT_FALSE(ped->in_vehicle());
            EXPECT_FALSE(b.ride.has_value());
            std::vector<int32_t> asked;
            // The vehicle handle fills slots 0 and 1, so the seat number is in slot 2. The list
            // must show each seat asked once, in rising order, and seat -1 not at all.
            for (const sim::RecordedCall& call : sim::recorded_calls_of(N::IS_VEHICLE_SEAT_FREE))
                asked.push_back(int32_t(uint32_t(call.slots[2])));
            EXPECT_EQ(asked, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
        }
    }
}

// --- spawning ------------------------------------------------------------------------------

TEST_F(Hire, ModelLoadingWaitsOneFrameAtATimeAtMost200) {
    struct Case {
        int32_t load_frames;
        uint64_t waits;
        const char* result;  // empty: made
    } cases[] = {
        {0, 0, ""},
        {3, 3, ""},
        {200, 200, ""},
        {-1, 200, kNotMadeText},  // never loads: tried anyway, and the game refuses
    };
    for (const Case& c : cases) {
        make_world();
        const uint64_t model = 0x1234;
        world().set_model(model, sim::ModelInfo{true, true, c.load_frames});
        // The host's counters outlive a world and make_world leaves them alone, so each case
        // resets them.
        g_host.waits = 0;
        g_host.spawns = 0;
        SpawnResult r = spawn_guard_ped(people, model, Vec3{1, 2, 3}, 45.0f, Asker::menu);
        EXPECT_EQ(r.error, c.result) << c.load_frames;
        EXPECT_EQ(g_host.waits, c.waits) << c.load_frames;
        // One ask before each wait, and one more that finds the model loaded: 3 frames give 3
        // waits and 4 asks. At the limit there is no ask after the last wait, so 200 frames give
        // 200 asks, not 201.
        EXPECT_EQ(count_of(N::HAS_MODEL_LOADED), std::min<uint64_t>(c.waits + 1, 200)) << c.load_frames;
        EXPECT_EQ(g_host.spawns, 1u);
        // The model is released once in every case, also when no ped was made, so a failed spawn
        // does not keep it requested.
        EXPECT_EQ(world().released_models(), std::vector<uint64_t>{model});
        EXPECT_EQ(g_host.last_heading, 45.0f);
        if (r.ok()) expect_near(world().ped(r.ped)->pos, Vec3{1, 2, 3}, "spawn position");
    }
}

// A refused or failed spawn must leave no trace: no bodyguard, no remembered hire, no file and no
// set-up calls. Only the two cases that reach spawnPed write a log line.
TEST_F(Hire, SpawnFailuresLeaveTheListsAlone) {
    struct Case {
        uint64_t model;
        sim::SpawnFailure failure;
        const char* text;
        bool requested;
        const char* logged;  // the ped spawn line; empty: none
    } cases[] = {
        {0xDEAD, sim::SpawnFailure::None, kNotAPedText, false, ""},          // not a model at all
        {sim::kCarModel, sim::SpawnFailure::None, kNotAPedText, false, ""},  // a model, not a ped
        {kModel, sim::SpawnFailure::ReturnZero, kNotMadeText, true, "model=0x338c29cb996d7d58 made=false"},
        {kModel, sim::SpawnFailure::NoHandle, kNotMadeText, true, "model=0x338c29cb996d7d58 made=true"},
    };
    for (const Case& c : cases) {
        make_world();
        // The captured log runs on through the whole test, so lines of the last case have to go
        // first.
        g_log.clear();
        People fresh;
        // The failure belongs to the world, so it is set after the new one is made.
        world().set_spawn_failure(c.failure);
        EXPECT_EQ(hire(fresh, c.model, player(), 0), c.text);
        EXPECT_TRUE(fresh.bodyguards.empty());
        EXPECT_TRUE(load_hires(fresh).empty());
        EXPECT_FALSE(platform::is_file(data_file("bodyguards.txt")));
        EXPECT_EQ(count_of(N::REQUEST_MODEL), c.requested ? 1u : 0u);
        // Requests and releases go in pairs: a model turned down by the checks is neither
        // requested nor released.
        EXPECT_EQ(count_of(N::RELEASE_MODEL), c.requested ? 1u : 0u);
        EXPECT_EQ(count_of(N::SET_ENTITY_AS_MISSION_ENTITY), 0u);
        std::vector<std::string> logged = log_events("mod menu: ped spawn");
        EXPECT_EQ(logged, *c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>{});
    }
}

// --- dismissing ------------------------------------------------------------------------------

TEST_F(Hire, DismissAllKeepsPostGuardsAndNeverDeletesThePlayer) {
    ASSERT_EQ(hire(people, kModel, player(), 0), "Bodyguard 1 of 7 hired");
    ASSERT_EQ(hire(people, kModel, player(), 0), "Bodyguard 2 of 7 hired");
    // Copied now, because dismissing removes the entries these handles are read from.
    EntityHandle hired1 = people.bodyguards[0].ped, hired2 = people.bodyguards[1].ped;
    Bodyguard post_guard = new_bodyguard(add_bodyguard_ped());
    post_guard.post = 0;
    // Placed between the two hired ones, so that keeping it means picking entries out and not just
    // cutting off one end of the list.
    people.bodyguards.insert(people.bodyguards.begin() + 1, post_guard);
    people.bodyguards.push_back(new_bodyguard(player()));              // should never be there, but must be safe
    people.bodyguards.push_back(new_bodyguard(EntityHandle{999, 1}));  // gone already
    // A threat with no tie to a post: the one foe of the three that dismissing forgets.
    people.foes.push_back(Foe{add_bodyguard_ped(), TimePoint{}});
    // The post guard's stays: one who would not leave, one who also attacks.
    const EntityHandle staying = add_bodyguard_ped(), attacking = add_bodyguard_ped();
    people.foes.push_back(Foe{staying, std::nullopt, 0, TimePoint{}});
    people.foes.push_back(Foe{attacking, TimePoint{}, 0, TimePoint{}});
    // From here on the counts cover the dismissal alone, without the calls of the two hires.
    sim::clear_recorded_calls();

    // The message counts each entry that is not a post guard: the two hired, the player's and the
    // one already gone.
    EXPECT_EQ(dismiss_all(people), "4 bodyguards dismissed");
    ASSERT_EQ(people.bodyguards.size(), 1u);
    EXPECT_EQ(people.bodyguards[0].ped, post_guard.ped);
    EXPECT_TRUE(world().exists(post_guard.ped));
    EXPECT_FALSE(world().exists(hired1));
    EXPECT_FALSE(world().exists(hired2));
    EXPECT_TRUE(world().exists(player()));
    EXPECT_EQ(world().player_delete_attempts(), 0u);
    // Four entries leave the list but only the two hired peds are deleted: the player's is kept
    // and handle 999/1 names no ped.
    EXPECT_EQ(count_of(N::DELETE_PED), 2u);
    EXPECT_EQ(count_of(N::REMOVE_PED_FROM_GROUP), 3u);
    ASSERT_EQ(people.foes.size(), 2u) << "the threat is forgotten, the post's foes kept";
    EXPECT_EQ(people.foes[0].ped, staying);
    EXPECT_EQ(people.foes[1].ped, attacking);
    // The one that also attacked stays in the list, but from now on it stands as the post's foe
    // only.
    for (const Foe& f : people.foes) EXPECT_EQ(standing_of(&f), FoeStanding::OfPost);
    EXPECT_EQ(people.hires, std::vector<HireRecord>{});
    // The file is emptied, not removed: reading a file that isn't there would give no value
    // instead of an empty text.
    EXPECT_EQ(platform::read_file(data_file("bodyguards.txt")), "");
}

// The saved hires are cleared even when nobody is there to dismiss. Otherwise lines left from
// before would go on taking places under the limit of seven.
TEST_F(Hire, NoBodyguardsStillEmptiesTheSavedHires) {
    write_data_file("bodyguards.txt", "0x1 0 1 0000000000000001 0000000000000001\n");
    Bodyguard post_guard = new_bodyguard(add_bodyguard_ped());
    post_guard.post = 0;
    people.bodyguards.push_back(post_guard);

    EXPECT_EQ(dismiss_all(people), "No bodyguards");
    EXPECT_EQ(people.bodyguards.size(), 1u);
    EXPECT_EQ(people.hires, std::vector<HireRecord>{});
    EXPECT_EQ(platform::read_file(data_file("bodyguards.txt")), "");
    EXPECT_EQ(count_of(N::DELETE_PED), 0u);
}

// The rows are written out again here so that a changed hash, name or order in the real table is
// noticed. Other tests pick models by their index.
TEST(HireModels, EightRowsInOrderAndTheNextModelWraps) {
    const struct {
        const char* name;
        uint64_t model;
    } rows[] = {
        {"Private security", 0x338C29CB996D7D58},
        {"Elite coast guard", 0x9840711075AE2DD8},
        {"Penthouse security", 0x0CF7D6E42B585A9F},
        {"Bouncer", 0xF63449A8E51DB6A3},
        {"Guardia", 0x47A40FB31D871395},
        {"Hitman", 0x47552309E06E00EB},
        {"Valentina's bodyguard", 0x93DC85E366C863A5},
        {"Female security", 0x1DB6838691F188B1},
    };
    ASSERT_EQ(kHireModels.size(), std::size(rows));
    for (uint64_t i = 0; i < std::size(rows); ++i) {
        EXPECT_STREQ(kHireModels[i].name, rows[i].name) << i;
        EXPECT_EQ(kHireModels[i].model, rows[i].model) << i;
        NextModel next = next_model(i);
        // After the last row, index 7, the next is (7 + 1) % 8 = 0, "Private security" again.
        uint64_t want = (i + 1) % std::size(rows);
        EXPECT_EQ(next.index, want);
        EXPECT_EQ(next.message, std::string("Next to hire: ") + rows[want].name);
    }
}

// --- ped set-up ----------------------------------------------------------------------------------

TEST_F(Hire, CombatProfileInTableOrder) {
    // A float argument is recorded as its bit pattern in the low half of a 64-bit slot, so 250.0f
    // has to be compared as 0x437A0000 and not as 250.
    auto f32 = [](float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return uint64_t(bits);
    };
    // Each call with its arguments after the ped, in the order they are made.
    std::vector<std::pair<Native, std::vector<uint64_t>>> want = {
        {N::SET_BLOCKING_OF_NON_TEMPORARY_EVENTS, {1}},
        {N::SET_PED_KEEP_TASK, {1}},
        {N::SET_PED_ACCURACY, {100}},
        {N::SET_PED_SHOOT_RATE, {400}},
        {N::SET_PED_COMBAT_ABILITY, {2}},
        {N::SET_PED_COMBAT_MOVEMENT, {0}},
        {N::SET_PED_COMBAT_RANGE, {3}},
        {N::SET_PED_TARGET_LOSS_RESPONSE, {1}},
    };
    for (uint64_t a : {7, 43, 38, 42, 48, 50, 54, 23, 115, 75, 61, 127, 113})
        want.push_back({N::SET_PED_COMBAT_ATTRIBUTES, {a, 1}});
    for (uint64_t a : {8, 15, 16, 17, 19, 25, 64, 65, 76, 78, 80, 90, 96, 102, 122, 123, 124, 144, 145, 13})
        want.push_back({N::SET_PED_COMBAT_ATTRIBUTES, {a, 0}});
    const std::pair<uint64_t, float> floats[] = {{8, 0.0f},    {7, 0.0f},    {69, 0.0f}, {12, 0.0f}, {44, 0.0f},
                                                 {55, 250.0f}, {30, 100.0f}, {61, 1e5f}, {62, 1e5f}};
    for (auto [id, value] : floats) want.push_back({N::SET_COMBAT_FLOAT, {id, f32(value)}});

    EntityHandle ped = add_bodyguard_ped();
    sim::clear_recorded_calls();
    apply_combat_profile(ped);
    std::vector<std::pair<Native, std::vector<uint64_t>>> got;
    for (const sim::RecordedCall& c : sim::recorded_calls()) {
        // Stops before the copy below, which skips the two handle slots and would run backwards
        // for a call with fewer arguments.
        ASSERT_GE(c.arg_count, 2) << native_entry(c.native).name;
        EXPECT_EQ(c.slots[0], ped.lo);
        EXPECT_EQ(c.slots[1], ped.hi);
        // Only the first arg_count slots belong to the call, so the rest are left out of the
        // comparison.
        got.push_back({c.native, std::vector<uint64_t>(c.slots.begin() + 2, c.slots.begin() + c.arg_count)});
    }
    // Has to stop the test on a mismatch, since the loop reads both lists at the same index.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].first, want[i].first) << "call " << i;
        EXPECT_EQ(got[i].second, want[i].second) << "call " << i << " " << native_entry(want[i].first).name;
    }
    const sim::Ped* p = world().ped(ped);
    EXPECT_TRUE(p->blocking_events && p->keep_task);
    EXPECT_EQ(p->accuracy, 100);
    EXPECT_EQ(p->combat_range, 3);
    EXPECT_TRUE(world().bad_calls().empty());
}

// people.group remembers only a group made here. When the player already has one, the bodyguard
// joins that and people.group stays empty.
TEST_F(Hire, PlayersOwnGroupIsUsedAndNoneIsMade) {
    sim::WorldOptions options;
    options.player_has_group = true;
    // Replaces the world made in SetUp, so player handles are taken after this line.
    make_world(options);
    EntityHandle group = world().group_of(player());
    ASSERT_FALSE(group.empty());
    ASSERT_EQ(hire(people, kModel, player(), 0), "Bodyguard 1 of 7 hired");
    EXPECT_EQ(count_of(N::CREATE_GROUP), 0u);
    EXPECT_FALSE(people.group.has_value());
    EXPECT_TRUE(world().is_group_member(people.bodyguards[0].ped, group));
}

// The game does not report the player's group even after one was made. The second hire must then
// go by people.group, or each hire would make another group and split the bodyguards. The log says
// led=false because asking again after the making still finds none, and it says so once for both
// hires.
TEST_F(Hire, GroupMadeOnceWhenThePlayerNeverReportsIt) {
    world().set_player_group_reported(false);
    ASSERT_EQ(hire(people, kModel, player(), 0), "Bodyguard 1 of 7 hired");
    ASSERT_EQ(hire(people, kModel, player(), 0), "Bodyguard 2 of 7 hired");
    EXPECT_EQ(count_of(N::CREATE_GROUP), 1u);
    ASSERT_TRUE(people.group.has_value());
    for (const Bodyguard& b : people.bodyguards) EXPECT_TRUE(world().is_group_member(b.ped, *people.group));
    EXPECT_EQ(log_events("mod menu: bodyguards: made you a group"), std::vector<std::string>{"led=false"});
}

// Joining is skipped when the ped is already a member, but the teleport setting is made on every
// set-up: one join, two settings.
TEST_F(Hire, SetUpTwiceJoinsTheGroupOnce) {
    EntityHandle ped = add_bodyguard_ped();
    set_up_bodyguard(people, ped, player(), 0, false);
    set_up_bodyguard(people, ped, player(), 0, false);
    EXPECT_EQ(count_of(N::SET_PED_AS_GROUP_MEMBER), 1u);
    EXPECT_EQ(count_of(N::SET_PED_CAN_TELEPORT_TO_GROUP_LEADER), 2u);
    EXPECT_EQ(count_of(N::GIVE_WEAPON_COLLECTION_TO_PED), 0u);  // taken back: keeps its weapons
}

// With side 0 all three relationship calls are left out, while the rest of the hire, the group
// included, goes on as usual.
TEST_F(Hire, SideZeroLeavesThePedItsOwnRelationshipGroup) {
    world().player_ped().relationship = 0;
    ASSERT_EQ(hire(people, kModel, player(), 0), "Bodyguard 1 of 7 hired");
    EXPECT_EQ(count_of(N::SET_PED_RELATIONSHIP_GROUP_HASH), 0u);
    EXPECT_EQ(count_of(N::SET_PED_RELATIONSHIP_GROUP_DEFAULT_HASH), 0u);
    EXPECT_EQ(count_of(N::SET_ENTITY_CAN_BE_DAMAGED_BY_RELATIONSHIP_GROUP), 0u);
    EXPECT_EQ(log_events("mod menu: bodyguard added"), std::vector<std::string>{"group=true side=0x00000000"});
}

// A post guard gets the player's relationship, health and visibility like a bodyguard, but the
// group isn't even looked up. The 2 in the post picks kLoadouts[2] and 123.5 is the heading it
// must face.
TEST_F(Hire, PostGuardFacesItsPostArmedAndOutsideTheGroup) {
    EntityHandle ped = add_bodyguard_ped();
    GuardPost post{{5, 5, 0}, kModel, 2, 123.5f};
    set_up_post_guard(ped, player(), post);
    const sim::Ped* p = world().ped(ped);
    EXPECT_EQ(p->heading, 123.5f);
    EXPECT_EQ(p->activity, sim::Activity::StandStill);
    EXPECT_NE(p->current_weapon, sim::kUnarmed);
    EXPECT_TRUE(p->group.empty());
    EXPECT_EQ(count_of(N::GET_PED_GROUP_INDEX), 0u);
    EXPECT_EQ(p->relationship, sim::player_relationship());
    EXPECT_TRUE(p->mission && p->visible);
    EXPECT_EQ(p->health, 400);
    std::vector<sim::RecordedCall> given = sim::recorded_calls_of(N::GIVE_WEAPON_COLLECTION_TO_PED);
    ASSERT_EQ(given.size(), 1u);
    // Slots 0 and 1 hold the ped, so the collection's hash is in slot 2.
    EXPECT_EQ(uint32_t(given[0].slots[2]), name_hash(kLoadouts[2]));
}

// --- without the whole host ------------------------------------------------------------------------
// The host is bound once per process; these run in a process of their own
// under CTest and skip when another test bound the host first.

struct HostMissing : PeopleWorld {
    void SetUp() override {
        verify_natives();
        PeopleWorld::SetUp();
    }
};

TEST_F(HostMissing, NoHostNoSpawn) {
    if (host_api() != nullptr) GTEST_SKIP() << "the host is already bound in this process";
    EXPECT_EQ(hire(people, kModel, player(), 0), kNoHostText);
    // The host is looked for before the model is checked, so no native is spent on a hire that
    // can't succeed.
    EXPECT_EQ(count_of(N::IS_MODEL_VALID), 0u);
}

TEST_F(HostMissing, HostWithoutSpawnPed) {
    // This host answers every name but spawnPed, so it binds and only that one entry is null. The
    // refusal has its own text, different from that for no host.
    bind_test_host(false);
    if (host_api() == nullptr || host_api()->spawnPed != nullptr) GTEST_SKIP() << "bound with spawnPed already";
    EXPECT_EQ(hire(people, kModel, player(), 0), kNoSpawnText);
    EXPECT_TRUE(people.bodyguards.empty());
}

// Leaves CREATE_GROUP out of the verified natives. This works only as the first verification of
// the process, because a later call cannot change the set; hence the skip in the test.
struct NoCreateGroup : PeopleWorld {
    void SetUp() override {
        verify_natives({N::CREATE_GROUP});
        bind_test_host(true);
        PeopleWorld::SetUp();
    }
};

TEST_F(NoCreateGroup, BodyguardStaysOutsideAnyGroup) {
    if (is_verified(N::CREATE_GROUP)) GTEST_SKIP() << "natives were verified in full in this process";
    // Not being able to make a group does not fail the hire: the bodyguard is set up and counted,
    // only outside any group, and the log records group=false.
    EXPECT_EQ(hire(people, kModel, player(), 0), "Bodyguard 1 of 7 hired");
    EXPECT_FALSE(people.group.has_value());
    EXPECT_TRUE(world().group_of(people.bodyguards[0].ped).empty());
    EXPECT_EQ(log_events("mod menu: bodyguard added"),
              std::vector<std::string>{"group=false side=" + hex8(sim::player_relationship())});
}

}  // namespace
