// Typed calls of every native the module uses, with the fixed values it always
// passes. Each is one line over the shared encoder (native_call.h); the
// argument layout, not the native, decides how slots are filled. A native the
// game check did not verify answers with its zero value.
#pragma once

#include <cstdint>

#include "src/mods/natives/native_call.h"

namespace wk::natives {

using N = Native;
using H = EntityHandle;

// Out areas of GET_SHAPE_TEST_RESULT, laid out as the game writes them.
struct ShapeTestOut {
    // A four-byte int in an eight-byte cell: pad0 fills bytes 4 to 7, so end starts at byte 8,
    // normal at 32 and entity at 56.
    alignas(8) int32_t hit = 0;
    int32_t pad0 = 0;
    // One step is two floats, so x, y and z are end[0], end[2] and end[4]; reading end[1] as y
    // would hit a gap. normal follows the same rule.
    alignas(8) float end[6] = {};     // x, -, y, -, z, - (8-byte steps)
    alignas(8) float normal[6] = {};  // x, -, y, -, z, -
    alignas(8) EntityHandle entity{};
};

// clang-format off
inline H    get_player_ped()                               { return invoke<N::GET_PLAYER_PED>(0).handle(); }
// The handle fills slots 0 and 1. keep_pass drops a bodyguard for whom this is false, so with the
// native unverified it would empty its list.
inline bool does_entity_exist(H e)                         { return invoke<N::DOES_ENTITY_EXIST>(e).boolean(); }
inline H    get_vehicle_ped_is_in(H ped)                   { return invoke<N::GET_VEHICLE_PED_IS_IN>(ped, 0).handle(); }
// A negative seat is zero-extended, not sign-extended: -1 puts 0x00000000FFFFFFFF in slot 4,
// because add(int32_t) goes through uint32_t.
inline void set_ped_into_vehicle(H ped, H veh, int32_t seat) { invoke<N::SET_PED_INTO_VEHICLE>(ped, veh, seat); }
inline void set_entity_as_mission_entity(H e)              { invoke<N::SET_ENTITY_AS_MISSION_ENTITY>(e, 1, 1); }
// The parameter is 64 bits wide so that add(uint64_t) gets the whole hash; a uint32_t here would
// cut off the upper half before the call.
inline bool is_model_a_ped(uint64_t model)                 { return invoke<N::IS_MODEL_A_PED>(model).boolean(); }
// Passes the address of the handle, which the game clears, so a caller that still needs it hands
// over a copy. The cast makes the argument type exactly const void*: kIsAddress knows no other
// pointer type, and a plain H* would put its changing address into the recorder's sum.
inline void delete_ped(H* ped)                             { invoke<N::DELETE_PED>(static_cast<const void*>(ped)); }
inline void task_flee_ped(H ped, H from)                   { invoke<N::TASK_FLEE_PED>(ped, from, 0, 0); }
inline void task_combat_ped(H ped, H target)               { invoke<N::TASK_COMBAT_PED>(ped, target, 0, 0, 0, 0); }
inline void clear_ped_tasks(H ped)                         { invoke<N::CLEAR_PED_TASKS>(ped, 0, 0); }
inline void set_blocking_of_non_temporary_events(H ped)    { invoke<N::SET_BLOCKING_OF_NON_TEMPORARY_EVENTS>(ped, 1); }
inline void set_ped_keep_task(H ped)                       { invoke<N::SET_PED_KEEP_TASK>(ped, 1); }
inline void give_weapon_collection_to_ped(H ped, uint32_t collection) { invoke<N::GIVE_WEAPON_COLLECTION_TO_PED>(ped, collection, uint32_t{0x066532DD}); }
inline H    get_ped_group_index(H ped)                     { return invoke<N::GET_PED_GROUP_INDEX>(ped).handle(); }
inline void set_ped_as_group_member(H ped, H group)        { invoke<N::SET_PED_AS_GROUP_MEMBER>(ped, group); }
inline void remove_ped_from_group(H ped)                   { invoke<N::REMOVE_PED_FROM_GROUP>(ped); }
inline void set_ped_relationship_group_hash(H ped, uint32_t g) { invoke<N::SET_PED_RELATIONSHIP_GROUP_HASH>(ped, g); }
inline uint32_t get_ped_relationship_group_hash(H ped)     { return invoke<N::GET_PED_RELATIONSHIP_GROUP_HASH>(ped).u32(); }
inline void set_ped_combat_ability(H ped)                  { invoke<N::SET_PED_COMBAT_ABILITY>(ped, 2); }
inline void set_ped_combat_attributes(H ped, uint32_t attribute, bool on) { invoke<N::SET_PED_COMBAT_ATTRIBUTES>(ped, attribute, on); }
inline void set_ped_accuracy(H ped)                        { invoke<N::SET_PED_ACCURACY>(ped, 100); }
inline void set_ped_can_teleport_to_group_leader(H ped, H group) { invoke<N::SET_PED_CAN_TELEPORT_TO_GROUP_LEADER>(ped, group, 0); }
// The fixed 0 sits between the handle and the group, so g lands in slot 3, not slot 2.
inline void set_entity_can_be_damaged_by_relationship_group(H ped, uint32_t g) { invoke<N::SET_ENTITY_CAN_BE_DAMAGED_BY_RELATIONSHIP_GROUP>(ped, 0, g); }
inline H    create_group()                                 { return invoke<N::CREATE_GROUP>(0).handle(); }
inline bool is_entity_a_mission_entity(H e)                { return invoke<N::IS_ENTITY_A_MISSION_ENTITY>(e).boolean(); }
inline void disable_control_action(uint32_t control)       { invoke<N::DISABLE_CONTROL_ACTION>(0, control, 0); }
inline uint32_t get_player_index()                         { return invoke<N::GET_PLAYER_INDEX>().u32(); }
// player takes slot 0 and the address slot 1, so the address mask is binary 10 and the sum covers
// only the player. With the native unverified nothing writes *out, so read it only after a true.
inline bool get_player_target_entity(uint32_t player, H* out) { return invoke<N::GET_PLAYER_TARGET_ENTITY>(player, static_cast<const void*>(out)).boolean(); }
inline bool get_entity_player_is_free_aiming_at(uint32_t player, H* out) { return invoke<N::GET_ENTITY_PLAYER_IS_FREE_AIMING_AT>(player, static_cast<const void*>(out)).boolean(); }
// pos packs x and y into slot 2 and z into slot 3. The literals' types matter: 1.0f and -1.0f are
// stored as float bits, the zeros between them as ints, ten slots in all.
inline void task_go_to_coord_any_means(H ped, Vec3 pos)    { invoke<N::TASK_GO_TO_COORD_ANY_MEANS>(ped, pos, 1.0f, 0, 0, 0, 0, -1.0f); }
inline void task_turn_ped_to_face_entity(H ped, H target)  { invoke<N::TASK_TURN_PED_TO_FACE_ENTITY>(ped, target, 3000, 0, 0, 0); }
inline bool is_ped_in_any_vehicle(H ped)                   { return invoke<N::IS_PED_IN_ANY_VEHICLE>(ped, 0, 0, 0).boolean(); }
inline uint32_t get_default_unarmed_weapon_hash(H ped)     { return invoke<N::GET_DEFAULT_UNARMED_WEAPON_HASH>(ped).u32(); }
// -1 and -1.0f are not interchangeable: the int puts 0xFFFFFFFF in slot 3, the float puts
// 0xBF800000 in slot 6.
inline void task_start_scenario_in_place_hash(H ped)       { invoke<N::TASK_START_SCENARIO_IN_PLACE_HASH>(ped, uint32_t{0x03F4C5C7}, -1, 0, 0, -1.0f, 0); }
inline void task_stand_still(H ped)                        { invoke<N::TASK_STAND_STILL>(ped, -1); }
inline bool is_ped_armed(H ped)                            { return invoke<N::IS_PED_ARMED>(ped, 6).boolean(); }
inline uint32_t get_best_ped_weapon(H ped)                 { return invoke<N::GET_BEST_PED_WEAPON>(ped, 0, 0).u32(); }
inline void set_current_ped_weapon(H ped, uint32_t weapon) { invoke<N::SET_CURRENT_PED_WEAPON>(ped, weapon, 1, 0, 0, 0, 0); }
inline void set_ped_as_group_leader(H player, H group)     { invoke<N::SET_PED_AS_GROUP_LEADER>(player, group, 1); }
inline bool is_ped_group_member(H ped, H group)            { return invoke<N::IS_PED_GROUP_MEMBER>(ped, group, 0).boolean(); }
// right and forward become x and y of a Vec3 whose z is zero, packed into slots 4 and 5, and speed
// follows in slot 6. Three separate floats would take three slots and push speed to slot 7.
inline void task_follow_to_offset_of_entity(H ped, H leader, float right, float forward, float speed) { invoke<N::TASK_FOLLOW_TO_OFFSET_OF_ENTITY>(ped, leader, Vec3{right, forward, 0.0f}, speed, -1, 0.75f, 1, 0, 0, 0, 0); }
inline bool is_ped_in_combat(H ped, H other)               { return invoke<N::IS_PED_IN_COMBAT>(ped, other).boolean(); }
inline bool has_entity_been_damaged_by_entity(H e, H other) { return invoke<N::HAS_ENTITY_BEEN_DAMAGED_BY_ENTITY>(e, other, 1, 0).boolean(); }
inline bool has_entity_been_damaged_by_any_ped(H e)        { return invoke<N::HAS_ENTITY_BEEN_DAMAGED_BY_ANY_PED>(e).boolean(); }
inline void clear_entity_last_damage_entity(H e)           { invoke<N::CLEAR_ENTITY_LAST_DAMAGE_ENTITY>(e); }
// Returns nothing, so what the game found is read from block_out alone. The address is in slot 2
// and the -1 in slot 3.
inline void get_ped_nearby_peds(H ped, uint64_t* block_out) { invoke<N::GET_PED_NEARBY_PEDS>(ped, static_cast<const void*>(block_out), -1); }
inline bool is_vehicle_seat_free(H veh, int32_t seat)      { return invoke<N::IS_VEHICLE_SEAT_FREE>(veh, seat).boolean(); }
inline void task_leave_any_vehicle(H ped)                  { invoke<N::TASK_LEAVE_ANY_VEHICLE>(ped, 0, 0); }
inline float get_entity_speed(H e)                         { return invoke<N::GET_ENTITY_SPEED>(e).f32(); }
inline Vec3 get_offset_from_entity_in_world_coords(H e, float right, float forward) { return invoke<N::GET_OFFSET_FROM_ENTITY_IN_WORLD_COORDS>(e, Vec3{right, forward, 0.0f}).vector(); }
inline void register_target(H ped, H target)               { invoke<N::REGISTER_TARGET>(ped, target, 1); }
// The same 400 that set_entity_health writes; changing one without the other would set health and
// its maximum to different values.
inline void set_entity_max_health(H ped)                   { invoke<N::SET_ENTITY_MAX_HEALTH>(ped, 400); }
inline bool is_entity_dead(H e)                            { return invoke<N::IS_ENTITY_DEAD>(e).boolean(); }
inline void set_ped_relationship_group_default_hash(H ped, uint32_t g) { invoke<N::SET_PED_RELATIONSHIP_GROUP_DEFAULT_HASH>(ped, g); }
inline void clear_ped_tasks_immediately(H ped)             { invoke<N::CLEAR_PED_TASKS_IMMEDIATELY>(ped, 0, 0); }
inline void set_ped_combat_movement(H ped, int32_t movement) { invoke<N::SET_PED_COMBAT_MOVEMENT>(ped, movement); }
inline void set_ped_combat_range(H ped)                    { invoke<N::SET_PED_COMBAT_RANGE>(ped, 3); }
inline void set_ped_target_loss_response(H ped)            { invoke<N::SET_PED_TARGET_LOSS_RESPONSE>(ped, 1); }
inline void set_combat_float(H ped, uint32_t id, float value) { invoke<N::SET_COMBAT_FLOAT>(ped, id, value); }
inline void remove_ped_defensive_area(H ped)               { invoke<N::REMOVE_PED_DEFENSIVE_AREA>(ped, 0); }
inline void set_ped_shoot_rate(H ped)                      { invoke<N::SET_PED_SHOOT_RATE>(ped, 400); }
inline void set_entity_heading(H e, float heading)         { invoke<N::SET_ENTITY_HEADING>(e, heading); }
inline bool is_ped_shooting(H ped)                         { return invoke<N::IS_PED_SHOOTING>(ped).boolean(); }
// With no arguments the slot count stays 0. The returned vector is read as three adjacent floats
// at bytes 0, 4 and 8, unlike the 8-byte steps in ShapeTestOut.
inline Vec3 get_gameplay_cam_coord()                       { return invoke<N::GET_GAMEPLAY_CAM_COORD>().vector(); }
// Returns the number that get_shape_test_result takes as test. ignore comes after both points and
// the -1, so it fills slots 5 and 6, and the fixed 7 goes last.
inline uint32_t shape_test_los(Vec3 from, Vec3 to, H ignore) { return invoke<N::SHAPE_TEST_LOS>(from, to, -1, ignore, 7).u32(); }
// Each area goes by its own address, in slots 1 to 4, so the address mask is binary 11110 and the
// recorder sums only test and the last 0. The u32 returned is separate from the areas; with the
// native unverified it is zero and *out stays as the caller set it up.
inline uint32_t get_shape_test_result(uint32_t test, ShapeTestOut* out) {
    return invoke<N::GET_SHAPE_TEST_RESULT>(test, static_cast<const void*>(&out->hit), static_cast<const void*>(out->end),
                  static_cast<const void*>(out->normal), static_cast<const void*>(&out->entity), 0).u32();
}
inline uint32_t perschar_hash_of_ped(H ped)                { return invoke<N::PERSCHAR_HASH_OF_PED>(ped).u32(); }
inline Vec3 get_entity_coords(H e)                         { return invoke<N::GET_ENTITY_COORDS>(e, 1).vector(); }
inline float get_entity_heading(H e)                       { return invoke<N::GET_ENTITY_HEADING>(e).f32(); }
inline void set_entity_coords_and_heading(H e, Vec3 pos, float heading) { invoke<N::SET_ENTITY_COORDS_AND_HEADING>(e, pos, heading, 0, 0, 0); }
inline bool is_entity_in_air(H e)                          { return invoke<N::IS_ENTITY_IN_AIR>(e).boolean(); }
inline void set_entity_visible(H e)                        { invoke<N::SET_ENTITY_VISIBLE>(e, 1); }
inline uint32_t get_entity_health(H e)                     { return invoke<N::GET_ENTITY_HEALTH>(e).u32(); }
inline void set_entity_health(H e)                         { invoke<N::SET_ENTITY_HEALTH>(e, 400, 0, 0, 0, 0); }
inline Vec3 get_camera_rotation()                          { return invoke<N::GET_CAMERA_ROTATION>(2).vector(); }
inline bool has_ped_weapon(H ped, uint32_t weapon)         { return invoke<N::HAS_PED_WEAPON>(ped, weapon, 0, 0).boolean(); }
inline bool is_model_valid(uint64_t model)                 { return invoke<N::IS_MODEL_VALID>(model).boolean(); }
inline void request_model(uint64_t model)                  { invoke<N::REQUEST_MODEL>(model); }
inline bool has_model_loaded(uint64_t model)               { return invoke<N::HAS_MODEL_LOADED>(model).boolean(); }
inline void release_model(uint64_t model)                  { invoke<N::RELEASE_MODEL>(model); }
// Reads eight result bytes, since u32() would lose the upper half of the model hash. remake_pass
// compares the whole value with the hire's model before it takes a ped back.
inline uint64_t get_entity_model(H e)                      { return invoke<N::GET_ENTITY_MODEL>(e).u64(); }
// Has no player parameter: slot 0 is fixed at 0, and the entity comes back through out, to be read
// only after a true.
inline bool get_player_interaction_target_entity(H* out)   { return invoke<N::GET_PLAYER_INTERACTION_TARGET_ENTITY>(0, static_cast<const void*>(out), 0, 0).boolean(); }
inline bool is_ped_a_player(H ped)                         { return invoke<N::IS_PED_A_PLAYER>(ped).boolean(); }
// clang-format on

}  // namespace wk::natives
