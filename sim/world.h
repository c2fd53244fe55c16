// The simulated game world: the peds, vehicles, groups, models, camera and
// targeting that the game's natives answer from. Every native of the table is
// answered here (`answer`), with plausible game behaviour rather than canned
// replies, so that the module's passes can be proved against it. Tests and
// scenarios change the world between frames through the events below and read
// it back through the entity records.
//
// Conventions:
// - Headings are in degrees, 0 faces +y, and grow counter-clockwise (90 faces
//   -x). The forward vector of heading h is (-sin h, cos h, 0), the right
//   vector (cos h, sin h, 0); GET_OFFSET_FROM_ENTITY_IN_WORLD_COORDS adds
//   right * x + forward * y + up * z.
// - Handles are {index, kind << 32 | 1}: never zero, never reused unless a
//   test asks for it (`reuse_handle`).
// - Time: `tick` advances the world by one frame; the model loading and the
//   vehicle exit count frames, movement and hits count the frame's duration.
// - The world is used by one thread at a time: natives run on the script
//   thread while the driver waits, the driver changes the world between frames.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "src/lib/entity.h"
#include "src/mods/natives/native_call.h"

namespace wk::sim {

// --- game data --------------------------------------------------------------

// The game's one-at-a-time name hash (lower-cased ASCII), as it hashes
// weapon-collection, control and relationship-group names.
uint32_t game_hash(std::string_view name);

inline constexpr uint32_t kUnarmed = 0xA2719263;
inline constexpr uint64_t kPlayerModel = 0x000000000D7114C9;
inline constexpr uint64_t kCivilianModel = 0x00000000C2A87702;
inline constexpr uint64_t kCarModel = 0x00000000B779A091;

// Relationship groups the world starts peds in.
uint32_t player_relationship();    // "PLAYER"
uint32_t civilian_relationship();  // "CIVMALE"

// What kind of weapon a hash is, as IS_PED_ARMED's flags see it (1 melee,
// 2 explosives, 4 guns). Hashes the game does not know count as guns.
enum class WeaponKind : uint8_t { None = 0, Melee = 1, Explosive = 2, Gun = 4 };
WeaponKind weapon_kind(uint32_t weapon);

// The ped models the game has that the module hires, valid from the start.
// Kept apart from the module's own table on purpose: a wrong hash there then
// shows as a model the game does not know.
inline constexpr std::array<uint64_t, 8> kGamePedModels{
    0x338C29CB996D7D58, 0x9840711075AE2DD8, 0x0CF7D6E42B585A9F, 0xF63449A8E51DB6A3,
    0x47A40FB31D871395, 0x47552309E06E00EB, 0x93DC85E366C863A5, 0x1DB6838691F188B1,
};

// Slot counts of every native as the game's handlers expect them; a call
// with another count is recorded as a bad call.
int32_t expected_arg_count(Native n);

// --- entities -----------------------------------------------------------------

enum class EntityKind : uint8_t { Ped = 1, Vehicle = 2, Group = 3 };

// What a ped is doing; the task natives set it, `tick` carries it out.
enum class Activity : uint8_t {
    Idle,
    StandStill,    // TASK_STAND_STILL
    Scenario,      // TASK_START_SCENARIO_IN_PLACE_HASH
    Follow,        // TASK_FOLLOW_TO_OFFSET_OF_ENTITY: keeps to its offset from the leader
    GoTo,          // TASK_GO_TO_COORD_ANY_MEANS: walks to the point, then idles
    Flee,          // TASK_FLEE_PED: runs away from the ped it flees
    Combat,        // TASK_COMBAT_PED: fights its target, shooting when armed
    LeaveVehicle,  // TASK_LEAVE_ANY_VEHICLE: gets out after leave_vehicle_frames
    TurnToFace,    // TASK_TURN_PED_TO_FACE_ENTITY
    WalkUp,        // scripted: a stranger walking to a point
    Attack,        // scripted: attacking a ped (combat, shooting, hits)
};

// One task native as the ped received it.
struct TaskRecord {
    Native native;
    int32_t arg_count = 0;
    std::array<uint64_t, kArgSlots> slots{};
    uint64_t frame = 0;  // world frame when it was given
};

struct Ped {
    EntityHandle handle;
    std::string name;  // given by tests and scenarios; empty for spawned peds
    uint64_t model = 0;
    Vec3 pos;
    float heading = 0.0f;
    float speed = 0.0f;  // what GET_ENTITY_SPEED answers; set by movement
    int32_t health = 200;
    int32_t max_health = 200;
    bool killed = false;  // dead whatever the health
    bool mission = false;
    bool visible = true;
    bool in_air = false;
    bool is_player = false;
    uint32_t relationship = 0;
    uint32_t default_relationship = 0;
    uint32_t perschar = 0;  // non-zero: a named story character
    // groups and vehicles
    EntityHandle group;    // the group it belongs to (as member or leader)
    EntityHandle vehicle;  // empty when on foot
    int32_t seat = -2;     // -1 driver, 0.. passengers; -2 on foot
    // tasks
    Activity activity = Activity::Idle;
    EntityHandle task_target;  // leader, fled ped, combat target, faced ped
    Vec3 task_point;           // follow offset or go-to point
    float move_speed = 0.0f;   // follow speed 1..3 or go-to speed
    uint32_t leave_frames_left = 0;
    std::vector<TaskRecord> tasks;  // every task native given, in order
    bool obeys_flee = true;         // false: a stranger who stays when told to go
    // combat and damage
    std::vector<EntityHandle> in_combat_with;  // fights set by tests, besides its own combat task
    std::vector<EntityHandle> damaged_by;      // since the last CLEAR_ENTITY_LAST_DAMAGE_ENTITY
    bool shooting = false;
    std::optional<bool> shooting_override;  // tests: what IS_PED_SHOOTING answers
    int32_t hit_damage = 10;                // per hit, one hit a second while fighting (more with accuracy)
    Duration next_hit_in = 0;
    std::vector<EntityHandle> registered_targets;
    std::vector<uint32_t> no_damage_from;  // relationship groups that cannot hurt it
    // weapons
    std::vector<uint32_t> weapons;  // owned, in order of getting them (unarmed is implied)
    uint32_t current_weapon = kUnarmed;
    std::optional<uint32_t> best_override;  // tests: what GET_BEST_PED_WEAPON answers
    // set-up as recorded
    std::map<uint32_t, bool> combat_attributes;
    std::map<uint32_t, float> combat_floats;
    int32_t combat_ability = -1, combat_movement = -1, combat_range = -1, target_loss_response = -1;
    int32_t accuracy = -1, shoot_rate = -1;
    bool blocking_events = false, keep_task = false;
    std::optional<bool> can_teleport_to_leader;
    bool defensive_area_removed = false;

    bool dead() const { return killed || health <= 0; }
    bool in_vehicle() const { return !vehicle.empty(); }
    bool in_combat_with_ped(EntityHandle other) const;
    const TaskRecord* last_task() const { return tasks.empty() ? nullptr : &tasks.back(); }
};

struct Vehicle {
    EntityHandle handle;
    std::string name;
    uint64_t model = kCarModel;
    Vec3 pos;
    float heading = 0.0f;
    float speed = 0.0f;
    bool in_air = false;
    int32_t passenger_seats = 3;                // seats 0 .. passenger_seats - 1; -1 is the driver
    std::map<int32_t, EntityHandle> occupants;  // seat -> ped
    std::set<int32_t> refusing_seats;           // SET_PED_INTO_VEHICLE does not take a ped there
};

struct Group {
    EntityHandle handle;
    EntityHandle leader;
    std::vector<EntityHandle> members;  // not counting the leader
};

// --- models -----------------------------------------------------------------

struct ModelInfo {
    bool valid = true;
    bool ped = true;
    int32_t load_frames = 1;  // frames after REQUEST_MODEL until loaded; -1 never
};

// --- the nearby-peds block ---------------------------------------------------

// How GET_PED_NEARBY_PEDS lays out the block whose address it hands out.
enum class NearbyLayout : uint8_t {
    Normal,              // one readable block
    HeaderStraddles,     // header across a page boundary, both pages readable
    HeaderStraddlesBad,  // header across a page boundary, the second page unreadable
    EntriesGuardPage,    // header readable, the entries run into a guard page
    EntriesUnreadable,   // header readable, the entries run into an unreadable page
    HeaderUnreadable,    // the whole block on an unreadable page
    EmptyMiddle,         // an all-zero entry after the first one
    NullAddress,         // the address 0
    SmallAddress,        // an address below 0x10000
    NoWrite,             // the native leaves the caller's slot alone
};

struct NearbyOptions {
    NearbyLayout layout = NearbyLayout::Normal;
    // Written instead of the real count (0, 512, 513 ...); entries past the peds are zero.
    std::optional<uint64_t> count;
    float radius = 120.0f;
    bool include_self = false;  // whether the asking ped lists itself
};

// --- targeting and the camera -----------------------------------------------

// What one of the targeting natives answers: its bool result and the entity
// it writes.
struct TargetAnswer {
    bool result = false;
    EntityHandle entity;
};

struct ShapeTest {
    Vec3 from, to;
    EntityHandle ignore;
};

// --- options ------------------------------------------------------------------

struct WorldOptions {
    std::map<uint64_t, ModelInfo> models;  // added to (or replacing) the default catalogue
    bool spawn_requires_loaded = true;     // spawnPed fails for a model that is not loaded
    uint32_t leave_vehicle_frames = 60;
    bool delete_clears_handle = true;  // DELETE_PED zeroes the caller's handle, as the game does
    bool player_has_group = false;     // the player leads a group from the start
};

enum class SpawnFailure : uint8_t { None, ReturnZero, NoHandle };

// --- the world ------------------------------------------------------------------

class World {
public:
    explicit World(WorldOptions options = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Answers one native call: reads its slots, changes the world, writes the
    // result area and any out areas. Plugged in with `install_answerer`.
    void answer(Native native, NativeCall& call);
    // Makes this world the answerer of the simulated game's natives.
    void install_answerer();

    // The host's spawnPed: makes a ped of the model at pos4[0..2] facing heading.
    int32_t spawn_ped(uint64_t model, const float* pos4, float heading, EntityHandle* out);
    void set_spawn_failure(SpawnFailure f) { spawn_failure_ = f; }
    uint64_t spawn_calls() const { return spawn_calls_; }
    const std::vector<EntityHandle>& spawned() const { return spawned_; }  // peds spawnPed made, in order

    // The options can be changed between frames.
    WorldOptions& options() { return options_; }

    // Advances the world by one frame of length dt.
    void tick(Duration dt);
    uint64_t frame() const { return frame_; }

    // --- entities -------------------------------------------------------------
    EntityHandle player() const { return player_; }
    Ped& player_ped() { return *ped(player_); }
    uint32_t player_index() const { return player_index_; }

    Ped* ped(EntityHandle h);
    const Ped* ped(EntityHandle h) const;
    Ped* ped_named(const std::string& name);
    Vehicle* vehicle(EntityHandle h);
    Vehicle* vehicle_named(const std::string& name);
    Group* group(EntityHandle h);
    bool exists(EntityHandle h) const;  // peds and vehicles
    // Live peds in world order (the player first).
    std::vector<const Ped*> peds() const;

    EntityHandle add_ped(uint64_t model, Vec3 pos, float heading = 0.0f, std::string name = {});
    EntityHandle add_vehicle(Vec3 pos, float heading = 0.0f, int32_t passenger_seats = 3, std::string name = {},
                             uint64_t model = kCarModel);
    EntityHandle add_group(EntityHandle leader = {});

    // --- world events -----------------------------------------------------------
    void kill(EntityHandle ped);
    void set_health(EntityHandle ped, int32_t health);
    void remove(EntityHandle entity);  // the game cleans the entity up (never the player's ped)
    // The game hands the handle of a removed ped to a new ped of another model.
    EntityHandle reuse_handle(EntityHandle old, uint64_t model);
    void move(EntityHandle entity, Vec3 pos);
    void set_heading(EntityHandle entity, float heading);
    void set_speed(EntityHandle entity, float speed);  // the player walks along his heading at it
    void set_in_air(EntityHandle entity, bool in_air);
    // Seats the ped (seat -1 is the driver). False when the seat is taken or missing.
    bool enter_vehicle(EntityHandle ped, EntityHandle vehicle, int32_t seat);
    void leave_vehicle(EntityHandle ped);  // at once, beside the vehicle
    // The attacker fights the victim: in combat, shooting and hitting it.
    void attack(EntityHandle attacker, EntityHandle victim);
    void stop_attack(EntityHandle attacker);
    // Marks a hit without a fight (damage by that ped); a hit down to 20 or less kills.
    void damage(EntityHandle victim, EntityHandle by, int32_t amount);
    // A stranger walks up to a point; told to flee, it leaves or (stays) not.
    void walk_up(EntityHandle ped, Vec3 point, bool stays);

    // --- models -----------------------------------------------------------------
    void set_model(uint64_t model, ModelInfo info);
    const ModelInfo* model(uint64_t model) const;
    bool model_loaded(uint64_t model) const;
    const std::vector<uint64_t>& requested_models() const { return requested_; }
    const std::vector<uint64_t>& released_models() const { return released_; }

    // --- groups -----------------------------------------------------------------
    EntityHandle group_of(EntityHandle ped) const;  // as GET_PED_GROUP_INDEX answers
    bool is_group_member(EntityHandle ped, EntityHandle group) const;
    // false: GET_PED_GROUP_INDEX of the player answers empty even when he leads one.
    void set_player_group_reported(bool reported) { report_player_group_ = reported; }

    // --- weapons ----------------------------------------------------------------
    // The weapons a collection hash gives; empty for an unknown collection.
    static std::vector<uint32_t> collection(uint32_t collection_hash);
    void give_weapon(EntityHandle ped, uint32_t weapon);
    void set_unarmed_answer(uint32_t weapon) { unarmed_answer_ = weapon; }  // GET_DEFAULT_UNARMED_WEAPON_HASH

    // --- nearby peds ------------------------------------------------------------
    NearbyOptions& nearby() { return nearby_; }
    // The peds GET_PED_NEARBY_PEDS lists around a ped, in world order.
    std::vector<EntityHandle> peds_near(EntityHandle ped) const;
    uint64_t last_nearby_address() const { return last_nearby_address_; }

    // --- camera, shape tests, targeting -----------------------------------------
    void set_camera(Vec3 pos, Vec3 rotation);
    Vec3 camera_pos() const { return camera_pos_; }
    Vec3 camera_rotation() const { return camera_rot_; }
    void set_ray_hit(std::optional<EntityHandle> entity) { ray_hit_ = entity; }  // empty: the nearest ped on the ray
    void set_shape_test_status(uint32_t status) { shape_status_ = status; }      // 2 = ready
    const std::vector<ShapeTest>& shape_tests() const { return shape_tests_; }
    void set_interaction_target(TargetAnswer a) { interaction_ = a; }
    void set_player_target(TargetAnswer a) { player_target_ = a; }
    void set_free_aim_target(TargetAnswer a) { free_aim_ = a; }

    // --- the player ped as GET_PLAYER_PED answers -------------------------------
    // Empty optional: the player's handle; otherwise this handle (empty, or one that does not exist).
    void set_player_ped_answer(std::optional<EntityHandle> h) { player_answer_ = h; }

    // --- what the module did ----------------------------------------------------
    // Control hashes disabled in the current frame, in call order.
    const std::vector<uint32_t>& disabled_controls() const { return disabled_controls_; }
    // Calls whose slot count was not the one the game expects.
    const std::vector<Native>& bad_calls() const { return bad_calls_; }
    uint64_t player_delete_attempts() const { return player_delete_attempts_; }

private:
    struct Memory;
    // one file per concern answers its natives
    bool answer_entity(Native n, NativeCall& c);
    bool answer_ped(Native n, NativeCall& c);
    bool answer_task(Native n, NativeCall& c);
    bool answer_combat(Native n, NativeCall& c);
    bool answer_vehicle(Native n, NativeCall& c);
    bool answer_model(Native n, NativeCall& c);
    bool answer_view(Native n, NativeCall& c);
    void answer_nearby(NativeCall& c);
    void give_task(Ped& p, Native n, const NativeCall& c, Activity a);
    void tick_ped(Ped& p, float seconds, Duration dt);
    void fight(Ped& p, float seconds, Duration dt);
    void step_towards(Ped& p, Vec3 to, float speed, float seconds, float stop_within);
    void set_default_models();
    EntityHandle new_handle(EntityKind kind);
    void unseat(Ped& p);
    void drop_from_group(Ped& p);

    WorldOptions options_;
    uint64_t frame_ = 0;
    uint32_t next_index_ = 1;
    EntityHandle player_;
    uint32_t player_index_ = 0;
    std::vector<std::unique_ptr<Ped>> peds_;
    std::vector<std::unique_ptr<Vehicle>> vehicles_;
    std::vector<std::unique_ptr<Group>> groups_;
    std::map<uint64_t, ModelInfo> models_;
    std::map<uint64_t, uint64_t> requested_at_;  // model -> frame of the first request
    std::vector<uint64_t> requested_, released_;
    SpawnFailure spawn_failure_ = SpawnFailure::None;
    uint64_t spawn_calls_ = 0;
    std::vector<EntityHandle> spawned_;
    bool report_player_group_ = true;
    uint32_t unarmed_answer_ = kUnarmed;
    NearbyOptions nearby_;
    uint64_t last_nearby_address_ = 0;
    std::shared_ptr<Memory> memory_;  // shared: the type is complete only where it is made
    Vec3 camera_pos_, camera_rot_;
    std::optional<EntityHandle> ray_hit_;
    uint32_t shape_status_ = 2;
    std::vector<ShapeTest> shape_tests_;
    TargetAnswer interaction_, player_target_, free_aim_;
    std::optional<EntityHandle> player_answer_;
    std::vector<uint32_t> disabled_controls_;
    std::vector<Native> bad_calls_;
    uint64_t player_delete_attempts_ = 0;
};

}  // namespace wk::sim
