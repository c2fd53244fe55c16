// Per-bodyguard steering, once per upkeep tick past the throttle: the fix for
// a bodyguard that turned on the player, getting into and out of vehicles
// with him, moving stragglers next to him, holding, following in formation,
// and the combat step while there are foes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "src/mods/people/people.h"

namespace wk {

inline constexpr float kBoardWithin = 60.0f;  // seated only when closer than this
inline constexpr Duration kBoardAfter = ms(2500);
inline constexpr Duration kLeaveAfter = seconds(4);
inline constexpr float kStragglerBeyond = 30.0f;
inline constexpr Duration kTeleportEvery = seconds(4);
inline constexpr Duration kHoldRenew = seconds(5);
inline constexpr Duration kFollowRenew = seconds(1);
inline constexpr Duration kStuckFor = ms(1500);
// A follower slower than kSlowBelow for more than kOffSpotFor, farther than
// kOffSpotBeyond from its spot, is told to follow again: the game may have
// dropped its task while it stood close by.
inline constexpr float kSlowBelow = 0.4f;
inline constexpr float kOffSpotBeyond = 1.5f;
inline constexpr Duration kOffSpotFor = seconds(1);
inline constexpr uint8_t kTurnedTicks = 2;  // ticks in a row in combat with the player

struct FollowSpeeds {
    uint8_t near_speed;
    uint8_t far_speed;
    friend bool operator==(const FollowSpeeds&, const FollowSpeeds&) = default;
};

// By the player's speed: below 2.2 (1, 2); below 5.0 (2, 3); else (3, 3).
FollowSpeeds follow_speeds(float player_speed);

// What the whole steering of one tick shares.
struct SteerTick {
    EntityHandle player;
    TimePoint now;
    Vec3 P;                             // the player's position
    EntityHandle V;                     // the player's vehicle, empty on foot
    bool in_air = false;                // the player is in the air
    uint32_t G = 0;                     // the player's relationship group
    std::vector<EntityHandle> foes;     // the foe order
    std::vector<uint32_t> foe_indexes;  // the place in People::foes of each entry of the order
    bool share_targets = false;
    FollowSpeeds speeds{1, 2};
    std::optional<EntityHandle> group;  // the player's group
    // The player's heading, read at the first follower that needs its spot.
    mutable std::optional<float> heading;
};

// Steers every active bodyguard in list order.
void steer_bodyguards(People& people, const SteerTick& tick);

// Formation slots. Every bodyguard that follows the player keeps to a slot
// of its own: its place among the followers, the hired ones first, then the
// post guards told to follow, each in list order (spawn_slot: rings of seven).
// Staying bodyguards, post guards on their posts and down ones take none.
enum class SlotRole : uint8_t {
    None,          // takes no slot
    Hired,         // a hired bodyguard that follows
    PostFollower,  // a post guard told to follow
};
SlotRole slot_role(const Bodyguard& b);

// The slot of each bodyguard, in list order, into `out`; those without one
// get the first slot after all followers, so that being moved next to the
// player (out of a shared car) puts them on no follower's spot.
void formation_slots(const std::vector<Bodyguard>& bodyguards, std::vector<uint64_t>& out);

// The slot a bodyguard added now as a hire will keep: the one after the
// hired followers.
uint64_t new_hire_slot(const std::vector<Bodyguard>& bodyguards);

// After a hire, an order, a dismissal or a post removed in a pass: the
// followers whose slot moved are sent to their new spot in that pass, not at
// the next tick, so that none walks on to a spot that is now another's.
// Those without a follow task (new ones, fighting, riding) are the steering's.
void send_moved_followers(People& people, EntityHandle player, TimePoint now);

// Where a slot lies for a player at P facing `heading` (degrees, as the game
// reports it: 0 faces +y, 90 faces -x), as the game's offset from him.
Vec3 slot_point(Vec3 P, float heading, const SpawnSlot& slot);

// Moves the ped to its slot beside the player, facing his heading.
void move_next_to_player(EntityHandle ped, EntityHandle player, const SpawnSlot& slot);

}  // namespace wk
