// Every typed native call, made through the handlers of a real game image:
// the slots the handler sees, the result it reads, and the verified-only rule.
#include "src/mods/natives/natives.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "sim/game_image.h"
#include "sim/native_dispatch.h"
#include "src/lib/recorder/recording.h"
#include "src/lib/recorder/replay.h"
#include "src/platform/platform.h"

using namespace wk;

namespace {

// --- what a typed call gave back -------------------------------------------

enum class Kind { None, Handle, Vector, Bool, F32, U32, U64 };

// A result as raw bytes, so that results of different types can be compared in one way. The array
// is as long as the largest result, a handle of two 64-bit halves, and starts as zeros, so bytes
// beyond a shorter result compare equal.
struct Got {
    Kind kind = Kind::None;
    std::array<uint8_t, 16> bytes{};
};

template <typename T>
Got bytes_of(Kind kind, const T& v) {
    // Without this check a larger type would make the copy below run past the array.
    static_assert(sizeof(T) <= 16);
    Got g{kind, {}};
    std::memcpy(g.bytes.data(), &v, sizeof v);
    return g;
}
// The overloads choose the kind from the C++ type a wrapper returns. A case that names another
// kind than the wrapper's real return type therefore fails on the kind, even if the bytes should
// agree.
Got got(EntityHandle v) { return bytes_of(Kind::Handle, v); }
Got got(Vec3 v) { return bytes_of(Kind::Vector, v); }
// A bool is stored as exactly 1 or 0, so the comparison rests on its truth value and not on how
// the compiler lays a bool out.
Got got(bool v) { return bytes_of(Kind::Bool, uint8_t(v ? 1 : 0)); }
Got got(float v) { return bytes_of(Kind::F32, v); }
Got got(uint32_t v) { return bytes_of(Kind::U32, v); }
Got got(uint64_t v) { return bytes_of(Kind::U64, v); }

// Runs a call and wraps what it returns. The void branch has to be chosen at compile time, because
// passing a void expression to got would not compile; such a call gives kind None and zero bytes.
template <typename F>
Got got_of(F f) {
    if constexpr (std::is_void_v<decltype(f())>) {
        f();
        return Got{};
    } else {
        return got(f());
    }
}

// Wraps an expression so that it runs only when the case is invoked: a table can be built before
// anything is verified without calling a native. The macro is variadic because the expressions
// contain commas, and the lambdas capture nothing, so arguments must be constants or globals.
#define CALL(...) [] { return got_of([] { return __VA_ARGS__; }); }

// --- arguments and their expected slots ---------------------------------------

constexpr uint64_t A0 = 0xA1A1A1A1A1A1A1A1, A1 = 0xA2A2A2A2A2A2A2A2;
// The two halves of each handle differ from each other and from those of the other handle, so
// swapped halves or swapped arguments show up as a wrong slot.
constexpr uint64_t B0 = 0xB1B1B1B1B1B1B1B1, B1 = 0xB2B2B2B2B2B2B2B2;
constexpr EntityHandle A{A0, A1}, B{B0, B1};
constexpr Vec3 V{1.5f, -2.0f, 3.25f};
constexpr uint64_t V_xy = 0xC00000003FC00000, V_z = 0x40500000;
constexpr Vec3 W{4.0f, 5.0f, -0.5f};
constexpr uint64_t W_xy = 0x40A0000040800000, W_z = 0xBF000000;
constexpr uint64_t kModel = 0x8877665544332211;
// The upper half must be zero: a wrapper that sign-extended -1 to 64 bits would fill the slot with
// ones and fail the comparison.
constexpr uint64_t kMinus1 = 0x00000000FFFFFFFF;  // -1 as a 32-bit integer
// Floats as their 32-bit patterns, again with the upper half of the slot zero. They are passed as
// bits and not converted to integers: 0.75f arrives as 3F400000, not as 0.
constexpr uint64_t kF1 = 0x3F800000, kFMinus1 = 0xBF800000, kF075 = 0x3F400000;
constexpr uint64_t kF2_5 = 0x40200000, kF12_5 = 0x41480000, kF90 = 0x42B40000;

// Targets for the wrappers that take a pointer. They are globals because the calls capture
// nothing, and because their addresses must be the same when the expected slots are written down
// and when the call runs.
EntityHandle g_handle_out;
uint64_t g_nearby[64];
natives::ShapeTestOut g_shape;

uint64_t addr(const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }

// One typed call with the table row it must reach, the kind of its result and the exact slots. The
// length of `slots` is checked too, so arguments the wrapper fills in by itself have to be listed.
struct CallCase {
    Native native;
    Kind kind;
    std::function<Got()> call;
    std::vector<uint64_t> slots;
};

// Gives a fresh list of cases, at least one for each row of the native table. Arguments the C++
// call does not show, such as the two ones after the handle in SET_ENTITY_AS_MISSION_ENTITY, are
// constants of the wrapper and are pinned here. A native may have several cases, as
// SET_PED_COMBAT_ATTRIBUTES has for true and false. Two floats in a row pack like a vector's x and
// y, which is why V_xy also appears for plain offsets.
std::vector<CallCase> call_cases() {
    using N = Native;
    using K = Kind;
    namespace n = natives;
    const uint64_t out = addr(&g_handle_out);
    // clang-format off
    return {
        {N::GET_PLAYER_PED, K::Handle, CALL(n::get_player_ped()), {0}},
        {N::DOES_ENTITY_EXIST, K::Bool, CALL(n::does_entity_exist(A)), {A0, A1}},
        {N::GET_VEHICLE_PED_IS_IN, K::Handle, CALL(n::get_vehicle_ped_is_in(A)), {A0, A1, 0}},
        {N::SET_PED_INTO_VEHICLE, K::None, CALL(n::set_ped_into_vehicle(A, B, -1)), {A0, A1, B0, B1, kMinus1}},
        {N::SET_ENTITY_AS_MISSION_ENTITY, K::None, CALL(n::set_entity_as_mission_entity(A)), {A0, A1, 1, 1}},
        {N::IS_MODEL_A_PED, K::Bool, CALL(n::is_model_a_ped(kModel)), {kModel}},
        {N::DELETE_PED, K::None, CALL(n::delete_ped(&g_handle_out)), {out}},
        {N::TASK_FLEE_PED, K::None, CALL(n::task_flee_ped(A, B)), {A0, A1, B0, B1, 0, 0}},
        {N::TASK_COMBAT_PED, K::None, CALL(n::task_combat_ped(A, B)), {A0, A1, B0, B1, 0, 0, 0, 0}},
        {N::CLEAR_PED_TASKS, K::None, CALL(n::clear_ped_tasks(A)), {A0, A1, 0, 0}},
        {N::SET_BLOCKING_OF_NON_TEMPORARY_EVENTS, K::None, CALL(n::set_blocking_of_non_temporary_events(A)), {A0, A1, 1}},
        {N::SET_PED_KEEP_TASK, K::None, CALL(n::set_ped_keep_task(A)), {A0, A1, 1}},
        {N::GIVE_WEAPON_COLLECTION_TO_PED, K::None, CALL(n::give_weapon_collection_to_ped(A, 0xCAFEF00D)),
         {A0, A1, 0xCAFEF00D, 0x066532DD}},
        {N::GET_PED_GROUP_INDEX, K::Handle, CALL(n::get_ped_group_index(A)), {A0, A1}},
        {N::SET_PED_AS_GROUP_MEMBER, K::None, CALL(n::set_ped_as_group_member(A, B)), {A0, A1, B0, B1}},
        {N::REMOVE_PED_FROM_GROUP, K::None, CALL(n::remove_ped_from_group(A)), {A0, A1}},
        {N::SET_PED_RELATIONSHIP_GROUP_HASH, K::None, CALL(n::set_ped_relationship_group_hash(A, 0xDEADBEEF)),
         {A0, A1, 0xDEADBEEF}},
        {N::GET_PED_RELATIONSHIP_GROUP_HASH, K::U32, CALL(n::get_ped_relationship_group_hash(A)), {A0, A1}},
        {N::SET_PED_COMBAT_ABILITY, K::None, CALL(n::set_ped_combat_ability(A)), {A0, A1, 2}},
        {N::SET_PED_COMBAT_ATTRIBUTES, K::None, CALL(n::set_ped_combat_attributes(A, 46, true)), {A0, A1, 46, 1}},
        {N::SET_PED_COMBAT_ATTRIBUTES, K::None, CALL(n::set_ped_combat_attributes(A, 102, false)), {A0, A1, 102, 0}},
        {N::SET_PED_ACCURACY, K::None, CALL(n::set_ped_accuracy(A)), {A0, A1, 100}},
        {N::SET_PED_CAN_TELEPORT_TO_GROUP_LEADER, K::None, CALL(n::set_ped_can_teleport_to_group_leader(A, B)),
         {A0, A1, B0, B1, 0}},
        {N::SET_ENTITY_CAN_BE_DAMAGED_BY_RELATIONSHIP_GROUP, K::None,
         CALL(n::set_entity_can_be_damaged_by_relationship_group(A, 0xDEADBEEF)), {A0, A1, 0, 0xDEADBEEF}},
        {N::CREATE_GROUP, K::Handle, CALL(n::create_group()), {0}},
        {N::IS_ENTITY_A_MISSION_ENTITY, K::Bool, CALL(n::is_entity_a_mission_entity(A)), {A0, A1}},
        {N::DISABLE_CONTROL_ACTION, K::None, CALL(n::disable_control_action(0x12345678)), {0, 0x12345678, 0}},
        {N::GET_PLAYER_INDEX, K::U32, CALL(n::get_player_index()), {}},
        {N::GET_PLAYER_TARGET_ENTITY, K::Bool, CALL(n::get_player_target_entity(7, &g_handle_out)), {7, out}},
        {N::GET_ENTITY_PLAYER_IS_FREE_AIMING_AT, K::Bool, CALL(n::get_entity_player_is_free_aiming_at(7, &g_handle_out)),
         {7, out}},
        {N::TASK_GO_TO_COORD_ANY_MEANS, K::None, CALL(n::task_go_to_coord_any_means(A, V)),
         {A0, A1, V_xy, V_z, kF1, 0, 0, 0, 0, kFMinus1}},
        {N::TASK_TURN_PED_TO_FACE_ENTITY, K::None, CALL(n::task_turn_ped_to_face_entity(A, B)),
         {A0, A1, B0, B1, 3000, 0, 0, 0}},
        {N::IS_PED_IN_ANY_VEHICLE, K::Bool, CALL(n::is_ped_in_any_vehicle(A)), {A0, A1, 0, 0, 0}},
        {N::GET_DEFAULT_UNARMED_WEAPON_HASH, K::U32, CALL(n::get_default_unarmed_weapon_hash(A)), {A0, A1}},
        {N::TASK_START_SCENARIO_IN_PLACE_HASH, K::None, CALL(n::task_start_scenario_in_place_hash(A)),
         {A0, A1, 0x03F4C5C7, kMinus1, 0, 0, kFMinus1, 0}},
        {N::TASK_STAND_STILL, K::None, CALL(n::task_stand_still(A)), {A0, A1, kMinus1}},
        {N::IS_PED_ARMED, K::Bool, CALL(n::is_ped_armed(A)), {A0, A1, 6}},
        {N::GET_BEST_PED_WEAPON, K::U32, CALL(n::get_best_ped_weapon(A)), {A0, A1, 0, 0}},
        {N::SET_CURRENT_PED_WEAPON, K::None, CALL(n::set_current_ped_weapon(A, 0x1B06D571)),
         {A0, A1, 0x1B06D571, 1, 0, 0, 0, 0}},
        {N::SET_PED_AS_GROUP_LEADER, K::None, CALL(n::set_ped_as_group_leader(A, B)), {A0, A1, B0, B1, 1}},
        {N::IS_PED_GROUP_MEMBER, K::Bool, CALL(n::is_ped_group_member(A, B)), {A0, A1, B0, B1, 0}},
        {N::TASK_FOLLOW_TO_OFFSET_OF_ENTITY, K::None, CALL(n::task_follow_to_offset_of_entity(A, B, 1.5f, -2.0f, 2.5f)),
         {A0, A1, B0, B1, V_xy, 0, kF2_5, kMinus1, kF075, 1, 0, 0, 0, 0}},
        {N::IS_PED_IN_COMBAT, K::Bool, CALL(n::is_ped_in_combat(A, B)), {A0, A1, B0, B1}},
        {N::HAS_ENTITY_BEEN_DAMAGED_BY_ENTITY, K::Bool, CALL(n::has_entity_been_damaged_by_entity(A, B)),
         {A0, A1, B0, B1, 1, 0}},
        {N::HAS_ENTITY_BEEN_DAMAGED_BY_ANY_PED, K::Bool, CALL(n::has_entity_been_damaged_by_any_ped(A)), {A0, A1}},
        {N::CLEAR_ENTITY_LAST_DAMAGE_ENTITY, K::None, CALL(n::clear_entity_last_damage_entity(A)), {A0, A1}},
        {N::GET_PED_NEARBY_PEDS, K::None, CALL(n::get_ped_nearby_peds(A, g_nearby)), {A0, A1, addr(g_nearby), kMinus1}},
        {N::IS_VEHICLE_SEAT_FREE, K::Bool, CALL(n::is_vehicle_seat_free(B, 2)), {B0, B1, 2}},
        {N::TASK_LEAVE_ANY_VEHICLE, K::None, CALL(n::task_leave_any_vehicle(A)), {A0, A1, 0, 0}},
        {N::GET_ENTITY_SPEED, K::F32, CALL(n::get_entity_speed(A)), {A0, A1}},
        {N::GET_OFFSET_FROM_ENTITY_IN_WORLD_COORDS, K::Vector,
         CALL(n::get_offset_from_entity_in_world_coords(A, 1.5f, -2.0f)), {A0, A1, V_xy, 0}},
        {N::REGISTER_TARGET, K::None, CALL(n::register_target(A, B)), {A0, A1, B0, B1, 1}},
        {N::SET_ENTITY_MAX_HEALTH, K::None, CALL(n::set_entity_max_health(A)), {A0, A1, 400}},
        {N::IS_ENTITY_DEAD, K::Bool, CALL(n::is_entity_dead(A)), {A0, A1}},
        {N::SET_PED_RELATIONSHIP_GROUP_DEFAULT_HASH, K::None,
         CALL(n::set_ped_relationship_group_default_hash(A, 0xDEADBEEF)), {A0, A1, 0xDEADBEEF}},
        {N::CLEAR_PED_TASKS_IMMEDIATELY, K::None, CALL(n::clear_ped_tasks_immediately(A)), {A0, A1, 0, 0}},
        {N::SET_PED_COMBAT_MOVEMENT, K::None, CALL(n::set_ped_combat_movement(A, 2)), {A0, A1, 2}},
        {N::SET_PED_COMBAT_RANGE, K::None, CALL(n::set_ped_combat_range(A)), {A0, A1, 3}},
        {N::SET_PED_TARGET_LOSS_RESPONSE, K::None, CALL(n::set_ped_target_loss_response(A)), {A0, A1, 1}},
        {N::SET_COMBAT_FLOAT, K::None, CALL(n::set_combat_float(A, 9, 12.5f)), {A0, A1, 9, kF12_5}},
        {N::REMOVE_PED_DEFENSIVE_AREA, K::None, CALL(n::remove_ped_defensive_area(A)), {A0, A1, 0}},
        {N::SET_PED_SHOOT_RATE, K::None, CALL(n::set_ped_shoot_rate(A)), {A0, A1, 400}},
        {N::SET_ENTITY_HEADING, K::None, CALL(n::set_entity_heading(A, 90.0f)), {A0, A1, kF90}},
        {N::IS_PED_SHOOTING, K::Bool, CALL(n::is_ped_shooting(A)), {A0, A1}},
        {N::GET_GAMEPLAY_CAM_COORD, K::Vector, CALL(n::get_gameplay_cam_coord()), {}},
        {N::SHAPE_TEST_LOS, K::U32, CALL(n::shape_test_los(V, W, B)), {V_xy, V_z, W_xy, W_z, kMinus1, B0, B1, 7}},
        {N::GET_SHAPE_TEST_RESULT, K::U32, CALL(n::get_shape_test_result(0x55, &g_shape)),
         {0x55, addr(&g_shape.hit), addr(g_shape.end), addr(g_shape.normal), addr(&g_shape.entity), 0}},
        {N::PERSCHAR_HASH_OF_PED, K::U32, CALL(n::perschar_hash_of_ped(A)), {A0, A1}},
        {N::GET_ENTITY_COORDS, K::Vector, CALL(n::get_entity_coords(A)), {A0, A1, 1}},
        {N::GET_ENTITY_HEADING, K::F32, CALL(n::get_entity_heading(A)), {A0, A1}},
        {N::SET_ENTITY_COORDS_AND_HEADING, K::None, CALL(n::set_entity_coords_and_heading(A, W, 90.0f)),
         {A0, A1, W_xy, W_z, kF90, 0, 0, 0}},
        {N::IS_ENTITY_IN_AIR, K::Bool, CALL(n::is_entity_in_air(A)), {A0, A1}},
        {N::SET_ENTITY_VISIBLE, K::None, CALL(n::set_entity_visible(A)), {A0, A1, 1}},
        {N::GET_ENTITY_HEALTH, K::U32, CALL(n::get_entity_health(A)), {A0, A1}},
        {N::SET_ENTITY_HEALTH, K::None, CALL(n::set_entity_health(A)), {A0, A1, 400, 0, 0, 0, 0}},
        {N::GET_CAMERA_ROTATION, K::Vector, CALL(n::get_camera_rotation()), {2}},
        {N::HAS_PED_WEAPON, K::Bool, CALL(n::has_ped_weapon(A, 0x1B06D571)), {A0, A1, 0x1B06D571, 0, 0}},
        {N::IS_MODEL_VALID, K::Bool, CALL(n::is_model_valid(kModel)), {kModel}},
        {N::REQUEST_MODEL, K::None, CALL(n::request_model(kModel)), {kModel}},
        {N::HAS_MODEL_LOADED, K::Bool, CALL(n::has_model_loaded(kModel)), {kModel}},
        {N::RELEASE_MODEL, K::None, CALL(n::release_model(kModel)), {kModel}},
        {N::GET_ENTITY_MODEL, K::U64, CALL(n::get_entity_model(A)), {A0, A1}},
        {N::GET_PLAYER_INTERACTION_TARGET_ENTITY, K::Bool, CALL(n::get_player_interaction_target_entity(&g_handle_out)),
         {0, out, 0, 0}},
        {N::IS_PED_A_PLAYER, K::Bool, CALL(n::is_ped_a_player(A)), {A0, A1}},
    };
    // clang-format on
}

// --- the world's side ----------------------------------------------------------

// Result bytes 01 02 .. 10, and what the handler found in the block.
struct Answered {
    // Counts the handler's runs since the last reset, which the first test does before each case.
    int calls = 0;
    // Starts true and is only ever and-ed, so one stray byte or slot anywhere in the block keeps
    // it false until the next reset.
    bool block_clean = true;  // unused slots, the zero fields and the result area were all zero
};
Answered g_answered;

// Stands in for the game's handler. It inspects the whole block first and writes its answer last;
// the other way round it would find its own pattern in the result area.
void answer_pattern(Native, NativeCall& call, void*) {
    ++g_answered.calls;
    // Slots from arg_count upward must be zero, so nothing of an earlier call with more arguments
    // may remain. After a call with two slots, for example, the check begins at the third.
    for (size_t i = call.arg_count; i < kArgSlots; ++i) g_answered.block_clean &= call.args[i] == 0;
    g_answered.block_clean &= call.zero0 == 0 && call.zero1 == 0;
    for (size_t i = 0; i < kResultRoom; ++i) g_answered.block_clean &= call.result[i] == 0;
    uint8_t pattern[kResultBytes];
    // The numbers start at 1 so that no byte of the pattern is zero, and each differs from the
    // next, so a result read from the wrong position or at the wrong length is noticed.
    for (size_t i = 0; i < kResultBytes; ++i) pattern[i] = uint8_t(i + 1);
    sim::put_result(call, pattern, sizeof pattern);
}

// What a reader of each kind must make of the pattern.
Got pattern_read_as(Kind kind) {
    // Keeps as many leading bytes of the pattern as the kind is long and leaves the rest zero: a
    // U32 gives 01 02 03 04 and then twelve zeros, a vector three floats and then four zeros. A
    // wrapper that reads too much or too little cannot match.
    Got g{kind, {}};
    size_t n = 0;
    switch (kind) {
        case Kind::None:
            break;
        case Kind::Handle:
            n = 16;
            break;
        case Kind::Vector:
            n = 12;
            break;
        case Kind::F32:
        case Kind::U32:
            n = 4;
            break;
        case Kind::U64:
            n = 8;
            break;
        case Kind::Bool:
            // The pattern's first byte is 01, which reads as true, and got stores true as 1.
            g.bytes[0] = 1;
            break;
    }
    for (size_t i = 0; i < n; ++i) g.bytes[i] = uint8_t(i + 1);
    return g;
}

// Takes hash and offset from the table itself, so each row counts as verified in the tests that
// use this list.
std::vector<VerifiedPair> all_rows() {
    std::vector<VerifiedPair> pairs;
    for (const NativeEntry& e : kNativeTable) pairs.push_back({e.hash, e.offset});
    return pairs;
}

// Looks at the bytes only, not at the kind. A call that returns nothing passes trivially; for the
// others a zero handle, false, 0.0f and 0 all pass.
bool is_zero(const Got& g) {
    for (uint8_t b : g.bytes)
        if (b != 0) return false;
    return true;
}

}  // namespace

// Checks both directions of each call: what the handler finds in the block, and what the wrapper
// makes of the answer. The row's name goes with each check, since all the cases run in this one
// test.
TEST(NativeCalls, EveryTypedCallFillsTheSlotsAndReadsTheResultOfItsKind) {
    sim::GameImage image;
    // Has to come before the calls: without verified pairs the wrappers return zeros and no
    // handler is reached.
    ASSERT_TRUE(set_verified_natives(image.base(), all_rows()));
    sim::set_native_answer(answer_pattern, nullptr);

    std::set<Native> covered;
    for (const CallCase& c : call_cases()) {
        const char* name = native_entry(c.native).name;
        covered.insert(c.native);
        // Clears the log for each case, so that exactly one entry is expected and the first one
        // belongs to this case.
        sim::clear_recorded_calls();
        g_answered = {};
        Got result = c.call();

        std::vector<sim::RecordedCall> calls = sim::recorded_calls();
        // Stops the test on a wrong count, because the checks after it index the first entry.
        ASSERT_EQ(calls.size(), 1u) << name;
        EXPECT_EQ(calls[0].native, c.native) << name;
        // Stops on a wrong length as well, before the loop compares slot by slot over the expected
        // length.
        ASSERT_EQ(calls[0].arg_count, int32_t(c.slots.size())) << name;
        for (size_t i = 0; i < c.slots.size(); ++i) EXPECT_EQ(calls[0].slots[i], c.slots[i]) << name << " slot " << i;
        EXPECT_TRUE(g_answered.block_clean) << name;

        Got expected = pattern_read_as(c.kind);
        EXPECT_EQ(result.kind, expected.kind) << name;
        EXPECT_EQ(result.bytes, expected.bytes) << name;
    }

    // Builds the full set from the row numbers, which relies on the values of Native being the
    // table's indices from 0. A row added to the table without a case in call_cases makes the two
    // sets differ.
    std::set<Native> every_row;
    for (size_t i = 0; i < kNativeTable.size(); ++i) every_row.insert(Native(i));
    EXPECT_EQ(covered, every_row);
}

// Here the image exists but no pair has been verified. A wrapper must then give back a zero result
// without entering the game, and the log must stay empty even though a handler is ready to answer.
TEST(NativeCalls, NothingIsCalledBeforeVerification) {
    sim::GameImage image;
    sim::set_native_answer(answer_pattern, nullptr);
    for (const CallCase& c : call_cases()) EXPECT_TRUE(is_zero(c.call())) << native_entry(c.native).name;
    EXPECT_EQ(sim::recorded_call_count(), 0u);
    EXPECT_EQ(g_answered.calls, 0);
}

// Uses two real rows with their offsets exchanged. A check that looked for the hash and the offset
// separately would find both and let the call through; only a check of the pair refuses it.
TEST(NativeCalls, AVerifiedPairMustMatchHashAndOffsetTogether) {
    sim::GameImage image;
    const NativeEntry& a = native_entry(Native::IS_ENTITY_DEAD);
    const NativeEntry& b = native_entry(Native::GET_ENTITY_HEALTH);
    // Each hash is verified, but only together with the other row's offset.
    ASSERT_TRUE(set_verified_natives(image.base(), {{a.hash, b.offset}, {b.hash, a.offset}}));
    // False and 0 could also come from a handler that wrote nothing; the empty log below is what
    // proves that no call was made.
    EXPECT_FALSE(natives::is_entity_dead(A));
    EXPECT_EQ(natives::get_entity_health(A), 0u);
    EXPECT_EQ(sim::recorded_call_count(), 0u);
}

// With no answer set, the handlers still run and are logged but write nothing. The zeros must come
// from the block being cleared for each call, not from whatever lay in memory.
TEST(NativeCalls, ANativeThatWritesNoResultLeavesItZero) {
    sim::GameImage image;
    ASSERT_TRUE(set_verified_natives(image.base(), all_rows()));
    sim::set_native_answer(nullptr, nullptr);
    for (const CallCase& c : call_cases()) EXPECT_TRUE(is_zero(c.call())) << native_entry(c.native).name;
    // One logged call for each case shows that the natives were really reached, so these zeros
    // differ from the refusal of unverified natives.
    EXPECT_EQ(sim::recorded_call_count(), call_cases().size());
}

// While the recorder runs, the game writes a call's result straight into
// the record: a typed call reads the same result as without it, and zero
// where the game wrote nothing, though the call before wrote past its result.
TEST(NativeCalls, WhileRecordingEveryCallReadsTheSameResult) {
    // Each case runs twice, first with the pattern and then with a handler that writes nothing.
    // The second call must not see the bytes the first one left where the recorder keeps its
    // results.
    sim::GameImage image;
    ASSERT_TRUE(set_verified_natives(image.base(), all_rows()));
    ASSERT_TRUE(rec::start_recording());
    for (const CallCase& c : call_cases()) {
        const char* name = native_entry(c.native).name;
        sim::set_native_answer(answer_pattern, nullptr);
        Got result = c.call();
        EXPECT_EQ(result.bytes, pattern_read_as(c.kind).bytes) << name;
        sim::set_native_answer(nullptr, nullptr);
        EXPECT_TRUE(is_zero(c.call())) << name << " after a call that wrote";
    }
    rec::stop_recording();
}

namespace {

// Answers each call with a number that grows, so that a replay's answers
// can be told from the game's.
uint8_t g_next_answer = 0;
// The counter is raised before it is used, so the first answer is 1 and reads as true for a bool.
// The number fills one byte and wraps to 0 after 255, so a long run also gives false; compare such
// answers with what was recorded, not with a fixed value. The counter is not reset between tests.
void answer_counting(Native, NativeCall& call, void*) {
    const uint8_t bytes[8] = {++g_next_answer, 0, 0, 0, 0, 0, 0, 0};
    sim::put_result(call, bytes, sizeof bytes);
}

// The stream of one chunk from its first record.
std::vector<uint8_t> chunk_stream(uint64_t seq) {
    // Copies the bytes between the chunk's first record and the end of its used part, leaving out
    // what comes before that record. A sequence number the recorder has no bytes for gives an
    // empty vector, which the callers rule out with an assertion.
    rec::ChunkInfo info;
    const uint8_t* bytes = rec::chunk_bytes(seq, &info);
    if (bytes == nullptr) return {};
    return std::vector<uint8_t>(bytes + info.first, bytes + info.used);
}

// A ped's questions one after another, as the people code asks them.
struct Asked {
    bool exists, dead;
    uint32_t health;
};
// Puts the first question about one ped and the next two about another, or about the same one if
// both arguments are equal. The order of the statements is part of the test: a replay expects the
// calls as they were recorded, and the cases below count them from 0.
Asked ask_about(EntityHandle lead, EntityHandle then) {
    Asked a{};
    a.exists = natives::does_entity_exist(lead);
    a.dead = natives::is_entity_dead(then);
    a.health = natives::get_entity_health(then);
    return a;
}

}  // namespace

// A question about the ped the one before it asked about is noted without
// its argument sum (the row marked so); a replay takes the sum kept from
// the call before and still tells other arguments from the same.
TEST(NativeCalls, AQuestionAboutTheSamePedLeavesItsSumOutAndStillReplays) {
    // Records the three questions about A, a health change and one question about B, checks the
    // bytes noted, and then replays them once with the same arguments and once with others. The
    // game's answers are 1 to 5 in the order of the calls, so no two of them can be confused.
    sim::GameImage image;
    ASSERT_TRUE(set_verified_natives(image.base(), all_rows()));
    sim::set_native_answer(answer_counting, nullptr);
    ASSERT_TRUE(rec::start_recording());
    const Asked recorded = ask_about(A, A);
    // It has to stand between the two health questions: the question after it must be noted with
    // its sum.
    natives::set_entity_health(B);  // a native of no role between
    const uint32_t other_health = natives::get_entity_health(B);
    rec::stop_recording();
    // From here the game would answer nothing but zeros, so the nonzero values seen in the replay
    // can only come from the stream.
    sim::set_native_answer(nullptr, nullptr);
    const std::vector<uint8_t> stream = chunk_stream(0);
    // A whole record starts with one byte for the row and then the argument sum; the answer
    // follows at this offset.
    constexpr size_t head = 1 + rec::kNativeSumBytes;
    // Covers the three records checked from the front: head + 1 bytes for the first with its bool,
    // 2 for the marked row with its bool, and 5 for the marked row with a 32-bit health. That
    // makes head + 8.
    ASSERT_GE(stream.size(), head + 8);
    // DOES_ENTITY_EXIST: row, sum, a bool; then the next two rows marked,
    // each with its answer only (a bool).
    EXPECT_EQ(stream[0], uint8_t(Native::DOES_ENTITY_EXIST));
    // The mark is a bit or-ed into the row byte, so row numbers must stay clear of it.
    EXPECT_EQ(stream[head + 1], uint8_t(Native::IS_ENTITY_DEAD) | rec::kTagSameSum);
    EXPECT_EQ(stream[head + 3], uint8_t(Native::GET_ENTITY_HEALTH) | rec::kTagSameSum);
    // The health of B follows a native that keeps no sum: noted whole.
    EXPECT_EQ(stream[stream.size() - head - 4], uint8_t(Native::GET_ENTITY_HEALTH));

    const struct {
        const char* what;
        EntityHandle then;
        bool same;
        // The number of the first call that departs from the recording, counted from 0. The
        // question whether A exists is call 0 and still agrees; the one about B being dead is call
        // 1.
        uint64_t differs_at;
    } cases[] = {
        {"the same questions", A, true, 0},
        {"the next questions about another ped", B, false, 1},
    };
    for (const auto& c : cases) {
        // Each case replays the same stream from its beginning.
        rec::start_replay(stream.data(), stream.size());
        const Asked replayed = ask_about(A, c.then);
        EXPECT_EQ(rec::g_replay.differed, !c.same) << c.what;
        // Answers are compared only while the replay agrees with the recording; after a difference
        // they would mean nothing, so the other case looks only at where it happened.
        if (c.same) {
            EXPECT_EQ(replayed.exists, recorded.exists) << c.what;
            EXPECT_EQ(replayed.dead, recorded.dead) << c.what;
            EXPECT_EQ(replayed.health, recorded.health) << c.what;
            // The replay has to make this call too, in its recorded place, or the question about B
            // would meet the wrong record.
            natives::set_entity_health(B);
            EXPECT_EQ(natives::get_entity_health(B), other_health) << c.what;
            EXPECT_FALSE(rec::g_replay.differed) << c.what;
            // Nothing may be left over: a position short of the end would mean that a call took
            // fewer bytes than were noted for it.
            EXPECT_EQ(rec::g_replay.at, rec::g_replay.end) << c.what;
        } else {
            EXPECT_EQ(rec::g_replay.difference.call, c.differs_at) << c.what;
        }
        // Ends the replay by hand, so that later calls are not answered from a stream that belongs
        // to this test.
        rec::g_recorder.mode = rec::Mode::off;
    }
    // Five calls were made while recording. Had one of the two replays reached a handler that
    // counts, the number would be higher.
    EXPECT_EQ(g_next_answer, 5u) << "a replay asks the game nothing";
}

// What a record leaves out it takes from its own chunk: the first question
// after a chunk's first record is noted whole, so that a report whose ring
// dropped the chunk before replays from that record.
TEST(NativeCalls, NoRecordLeavesOutASumNotedBeforeItsChunksFirstRecord) {
    // Fills the first chunk with questions about one ped, then asks about that ped again in the
    // second chunk and replays that chunk alone. If the question were marked as having the same
    // sum, the replay would have no earlier call to take the sum from.
    sim::GameImage image;
    ASSERT_TRUE(set_verified_natives(image.base(), all_rows()));
    sim::set_native_answer(answer_counting, nullptr);
    ASSERT_TRUE(rec::start_recording());
    // Questions about A until one of them runs into the second chunk.
    while (rec::g_recorder.ring.seq == 0) natives::does_entity_exist(A);
    // The clock is read through the platform layer, which notes it in the stream; the replay below
    // must therefore ask for the time first and the ped second.
    const TimePoint now = platform::monotonic_now();  // the second chunk's first record
    const bool dead = natives::is_entity_dead(A);
    rec::stop_recording();
    sim::set_native_answer(nullptr, nullptr);

    // Sequence numbers count from 0, so this is the second chunk, and the first one is not given
    // to the replay at all.
    const std::vector<uint8_t> stream = chunk_stream(1);
    // An empty stream would mean that the chunk was not found, and the replay would have nothing
    // to start from.
    ASSERT_FALSE(stream.empty());
    rec::start_replay(stream.data(), stream.size());
    // The clock goes on running, so an equal time can only be the recorded one.
    EXPECT_EQ(platform::monotonic_now(), now);
    EXPECT_EQ(natives::is_entity_dead(A), dead);
    EXPECT_FALSE(rec::g_replay.differed) << rec::g_replay.difference.recorded;
    EXPECT_EQ(rec::g_replay.at, rec::g_replay.end);
    rec::g_recorder.mode = rec::Mode::off;
}

// A record a replay may start at, other than a chunk's first, forgets what
// came before it in the same way: the next question about the same ped,
// and the next read of the same bytes, are noted whole.
TEST(NativeCalls, NothingAfterForgottenReferencesLeavesOutWhatCameBefore) {
    // Makes the same ped question and the same memory read on both sides of the call that forgets,
    // then measures how many bytes the second pair takes. A sum or a block of bytes left out as
    // already known would make the count smaller.
    sim::GameImage image;
    ASSERT_TRUE(set_verified_natives(image.base(), all_rows()));
    uint8_t list[32] = {7, 7, 7};
    ASSERT_TRUE(rec::start_recording());
    natives::does_entity_exist(A);
    // Source and destination are the same array, so its contents stay as they are and the second
    // read meets the very same bytes, the case in which a recorder could leave them out.
    platform::read_own_memory(uint64_t(reinterpret_cast<uintptr_t>(list)), list, sizeof list);
    rec::forget_references();
    // Measured after the forgetting, so that whatever that step itself writes is not counted.
    const uint64_t before = rec::stream_bytes();
    natives::is_entity_dead(A);
    platform::read_own_memory(uint64_t(reinterpret_cast<uintptr_t>(list)), list, sizeof list);
    const uint64_t noted = rec::stream_bytes() - before;
    rec::stop_recording();
    // Both whole: the native's row, sum and bool; the read's head, value, mark and bytes.
    EXPECT_EQ(noted, (1 + rec::kNativeSumBytes + 1) + (6 + 9 + sizeof list));
}

TEST(NativeCalls, ABoolIsByteZeroOnly) {
    sim::GameImage image;
    ASSERT_TRUE(set_verified_natives(image.base(), all_rows()));
    // Static, so that the lambda can use it without a capture and still convert to the plain
    // function pointer that the simulator takes.
    static uint8_t result[kResultBytes];
    sim::set_native_answer([](Native, NativeCall& call, void*) { sim::put_result(call, result, sizeof result); },
                           nullptr);
    // Every byte but the first is set, so a wrapper that read the bool as a wider integer would
    // wrongly see true.
    std::memset(result, 0xFF, sizeof result);
    result[0] = 0;
    EXPECT_FALSE(natives::does_entity_exist(A));
    std::memset(result, 0, sizeof result);
    // Any nonzero value counts as true, not just 1: a wrapper that tested only the lowest bit
    // would see false for 0x80.
    result[0] = 0x80;
    EXPECT_TRUE(natives::does_entity_exist(A));
}

// Duplicates collapse in a set, so a hash or an offset used by two rows makes its set smaller than
// the table. Two rows with one offset would send two natives to the same handler.
TEST(NativeTable, Has83RowsWithDistinctHashesAndOffsets) {
    std::set<uint64_t> hashes, offsets;
    for (const NativeEntry& e : kNativeTable) {
        hashes.insert(e.hash);
        offsets.insert(e.offset);
        // Keeps each offset within 32 bits.
        EXPECT_LT(e.offset, uint64_t(1) << 32) << e.name;
    }
    EXPECT_EQ(kNativeTable.size(), 83u);
    EXPECT_EQ(hashes.size(), kNativeTable.size());
    EXPECT_EQ(offsets.size(), kNativeTable.size());
}

// Holds a second copy of the table, so that a change to a name, hash, offset or position has to be
// made on purpose in both places. The order matters beyond this test: Native values are the row
// numbers, and recordings store them as the first byte of a call's record, so moving a row changes
// what an existing recording means.
TEST(NativeTable, TheRowsInOrderWithTheirHashesAndOffsets) {
    const struct {
        const char* name;
        uint64_t hash;
        uint64_t offset;
    } rows[] = {
        {"GET_PLAYER_PED", 0x2DFE46C8D8A0DAA1, 0x45013E0},
        {"DOES_ENTITY_EXIST", 0xD1F0E9882BD42914, 0x3C07510},
        {"GET_VEHICLE_PED_IS_IN", 0xE5D157829F6B52FE, 0x4BF5050},
        {"SET_PED_INTO_VEHICLE", 0x61E3F9C208A4F29D, 0x4BF8EA0},
        {"SET_ENTITY_AS_MISSION_ENTITY", 0xF7D1A79123E63D77, 0x3C12F00},
        {"IS_MODEL_A_PED", 0x292E82253C0F6216, 0x44604E0},
        {"DELETE_PED", 0x066C9A3A33F10EBF, 0x4BC9280},
        {"TASK_FLEE_PED", 0x9202831602BAE8A5, 0x44C5260},
        {"TASK_COMBAT_PED", 0xF8453B7B0E991B7B, 0x44C4990},
        {"CLEAR_PED_TASKS", 0xE9500D321E10C3ED, 0x44BD630},
        {"SET_BLOCKING_OF_NON_TEMPORARY_EVENTS", 0x9268240B607556B2, 0x4BD5CB0},
        {"SET_PED_KEEP_TASK", 0xF043FD1068E2C789, 0x4BD95E0},
        {"GIVE_WEAPON_COLLECTION_TO_PED", 0x338DA2FB7665FB50, 0x4A87EA0},
        {"GET_PED_GROUP_INDEX", 0x4B18598A0E9D1ECC, 0x4BCC890},
        {"SET_PED_AS_GROUP_MEMBER", 0x9A24CE4A60CB7F01, 0x4BD7B80},
        {"REMOVE_PED_FROM_GROUP", 0x04EB943D128BFF80, 0x4BD43F0},
        {"SET_PED_RELATIONSHIP_GROUP_HASH", 0x7D62226D37F58B53, 0x4BDA5D0},
        {"GET_PED_RELATIONSHIP_GROUP_HASH", 0x9D26A0FB82422FB7, 0x4BCD6A0},
        {"SET_PED_COMBAT_ABILITY", 0xC94D0257389DD3F2, 0x3CD79C0},
        {"SET_PED_COMBAT_ATTRIBUTES", 0xF86A1FE660886B8C, 0x3CD7A40},
        {"SET_PED_ACCURACY", 0xE2B62149851047A3, 0x4BD78E0},
        {"SET_PED_CAN_TELEPORT_TO_GROUP_LEADER", 0x4C0DB9B8D1D0BDBF, 0x4BD8430},
        {"SET_ENTITY_CAN_BE_DAMAGED_BY_RELATIONSHIP_GROUP", 0x79B61FEAF10E504E, 0x3C132B0},
        {"CREATE_GROUP", 0xF011E5C26FC8F141, 0x4BC8C20},
        {"IS_ENTITY_A_MISSION_ENTITY", 0xB24B442EEC7E6F09, 0x3C0D820},
        {"DISABLE_CONTROL_ACTION", 0xF863094301664992, 0x4BC94F0},
        {"GET_PLAYER_INDEX", 0x26A8372BB81C7A4F, 0x4501320},
        {"GET_PLAYER_TARGET_ENTITY", 0x6637598F5199C222, 0x45014D0},
        {"GET_ENTITY_PLAYER_IS_FREE_AIMING_AT", 0xF47CF152597E83EE, 0x44FF1E0},
        {"TASK_GO_TO_COORD_ANY_MEANS", 0x8705C177A43BB734, 0x44C5EF0},
        {"TASK_TURN_PED_TO_FACE_ENTITY", 0xEEACAC53A52DC2BF, 0x44C87F0},
        {"IS_PED_IN_ANY_VEHICLE", 0xE2DA35F466854298, 0x4BF5E90},
        {"GET_DEFAULT_UNARMED_WEAPON_HASH", 0x12D191DEF700EF66, 0x4A82C80},
        {"TASK_START_SCENARIO_IN_PLACE_HASH", 0xEDD6EAB0ADB4ABC9, 0x44C85F0},
        {"TASK_STAND_STILL", 0x126CE6A66E641EC1, 0x44C84E0},
        {"IS_PED_ARMED", 0xF5C1568E3496F097, 0x4A89230},
        {"GET_BEST_PED_WEAPON", 0x7477751D7B7C1671, 0x4A821A0},
        {"SET_CURRENT_PED_WEAPON", 0xAB6883F352096D4D, 0x4A8ECA0},
        {"SET_PED_AS_GROUP_LEADER", 0xAB9A0431D587E69F, 0x4BD7AF0},
        {"IS_PED_GROUP_MEMBER", 0xCB98EE6E644FE1C7, 0x4BD0840},
        {"TASK_FOLLOW_TO_OFFSET_OF_ENTITY", 0xCA847381CFB51BD1, 0x44C58A0},
        {"IS_PED_IN_COMBAT", 0x9959D871B7A60E03, 0x3CD46A0},
        {"HAS_ENTITY_BEEN_DAMAGED_BY_ENTITY", 0xEEBC537984918413, 0x3C0D1A0},
        {"HAS_ENTITY_BEEN_DAMAGED_BY_ANY_PED", 0xD2AD278166CB163B, 0x3C0D050},
        {"CLEAR_ENTITY_LAST_DAMAGE_ENTITY", 0xB23102F044E65382, 0x3C063A0},
        {"GET_PED_NEARBY_PEDS", 0x8173B594DC070A03, 0x4BCB640},
        {"IS_VEHICLE_SEAT_FREE", 0x355B131B1FAD3E4E, 0x4A8A720},
        {"TASK_LEAVE_ANY_VEHICLE", 0xC090DDB8AFB2AB20, 0x44C7440},
        {"GET_ENTITY_SPEED", 0x5ACC207E04945AEF, 0x3C0A900},
        {"GET_OFFSET_FROM_ENTITY_IN_WORLD_COORDS", 0x4F1ED7B7E7660CD7, 0x3C0BD10},
        {"REGISTER_TARGET", 0x05CB045DD0DA2651, 0x3CD5B20},
        {"SET_ENTITY_MAX_HEALTH", 0x7A68274AE9918309, 0x3C14790},
        {"IS_ENTITY_DEAD", 0x18AFB44582A4E077, 0x3C0DDB0},
        {"SET_PED_RELATIONSHIP_GROUP_DEFAULT_HASH", 0xAE786617524C0DF9, 0x4BDA570},
        {"CLEAR_PED_TASKS_IMMEDIATELY", 0x834CDF67555CB075, 0x44BD5C0},
        {"SET_PED_COMBAT_MOVEMENT", 0x65042FA8B2635EFF, 0x3CD7CC0},
        {"SET_PED_COMBAT_RANGE", 0x4DC1B684C39F98B8, 0x3CD7D40},
        {"SET_PED_TARGET_LOSS_RESPONSE", 0x67DC25B5F8FC46F8, 0x3CD8610},
        {"SET_COMBAT_FLOAT", 0xBE1267E300BE4B4E, 0x3CD6A00},
        {"REMOVE_PED_DEFENSIVE_AREA", 0xEF8BAF568B2B1FD7, 0x3CD5DF0},
        {"SET_PED_SHOOT_RATE", 0x66F8AD239EB25FDD, 0x3CD84D0},
        {"SET_ENTITY_HEADING", 0xBA3B9AE430D463F9, 0x3C13B80},
        {"IS_PED_SHOOTING", 0x32F80E5ECB9E97D7, 0x4BD1930},
        {"GET_GAMEPLAY_CAM_COORD", 0xF467A691A6ACDFDF, 0x3CD1E40},
        {"SHAPE_TEST_LOS", 0x5CE1AA79C886F927, 0x4462E00},
        {"GET_SHAPE_TEST_RESULT", 0xAEF704E212175383, 0x445F390},
        {"PERSCHAR_HASH_OF_PED", 0xE14D40F7F7B2B95D, 0x4BCDE10},
        {"GET_ENTITY_COORDS", 0x6C660BB25792A0F9, 0x3C09D00},
        {"GET_ENTITY_HEADING", 0x91D0AAF83DCF226A, 0x3C09ED0},
        {"SET_ENTITY_COORDS_AND_HEADING", 0xA3DF0FC3F6E71CA9, 0x3C135B0},
        {"IS_ENTITY_IN_AIR", 0xB68DFF497791C813, 0x3C0DED0},
        {"SET_ENTITY_VISIBLE", 0x37B27ED0E86B4B03, 0x3C14F80},
        {"GET_ENTITY_HEALTH", 0x158C3F087DC97878, 0x3C09F50},
        {"SET_ENTITY_HEALTH", 0x742054EA53D89812, 0x3C13BE0},
        {"GET_CAMERA_ROTATION", 0xA7D6A859FDAD2D4A, 0x3CD1FC0},
        {"HAS_PED_WEAPON", 0x770BD74372134FD0, 0x4A881D0},
        {"IS_MODEL_VALID", 0xF848F103C6D37271, 0x445F9B0},
        {"REQUEST_MODEL", 0x9DB903CF05D701C5, 0x4461060},
        {"HAS_MODEL_LOADED", 0x622A2E49ED7C4747, 0x44695E0},
        {"RELEASE_MODEL", 0xD742B065B5269106, 0x4460770},
        {"GET_ENTITY_MODEL", 0x6DEF2C9A2589560C, 0x3C0A460},
        {"GET_PLAYER_INTERACTION_TARGET_ENTITY", 0x3CD0DB1EC11E0857, 0x4501370},
        {"IS_PED_A_PLAYER", 0x73934974EDACB3CB, 0x4BCFB50},
    };
    // Stops before the loop if the lengths differ, since the loop runs over the rows here and
    // would otherwise index past a shorter table.
    ASSERT_EQ(kNativeTable.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        // Compares the text of the names, not the pointers. The message counts rows from 1,
        // whereas Native values start at 0.
        EXPECT_STREQ(kNativeTable[i].name, rows[i].name) << "row " << i + 1;
        EXPECT_EQ(kNativeTable[i].hash, rows[i].hash) << rows[i].name;
        EXPECT_EQ(kNativeTable[i].offset, rows[i].offset) << rows[i].name;
    }
}
