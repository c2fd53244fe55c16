// Threat response: the threat step finds who was hurt, scans the peds around
// the player for attackers and keeps the foes current; the combat step gives
// one bodyguard a foe to fight, spreading bodyguards over foes nearest first.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "src/mods/people/people.h"

namespace wk {

inline constexpr float kScanWithin = 70.0f;     // peds farther than this are not scanned
inline constexpr float kCombatWithin = 35.0f;   // in combat closer than this counts
inline constexpr float kFoeDroppedAt = 105.0f;  // a foe this far or farther is dropped
inline constexpr Duration kFoeForgotten = seconds(8);
inline constexpr Duration kFightBusy = seconds(6);
inline constexpr float kFastVehicle = 3.0f;

// P is the player's position, G his relationship group.
void threat_step(People& people, EntityHandle player, TimePoint now, Vec3 P, uint32_t G);

// The foes sorted by distance to P, nearest first, stable.
std::vector<EntityHandle> foe_order(const People& people, Vec3 P);

// The foe entry of ped, or null.
Foe* find_foe(People& people, EntityHandle ped);

// Every bodyguard fights a threat; a stranger who would not leave a post is
// left to that post's guard on duty, so that nobody else is drawn away to it.
bool may_fight(const Bodyguard& b, const Foe& f);
bool has_foe_to_fight(const std::vector<Foe>& foes, const Bodyguard& b);

// The part of the foe order that b may fight, into `out` (emptied first): the
// foes of its own post first, then the others, each in foe order.
void foes_for(const std::vector<Foe>& foes, const Bodyguard& b, const std::vector<EntityHandle>& order,
              std::vector<EntityHandle>& out);

// The foe of the order handed out fewest times so far (nearest among equal
// counts). The order must not be empty.
EntityHandle least_taken(const std::vector<EntityHandle>& order, const std::vector<EntityHandle>& taken);

// One active bodyguard against the foes (order not empty). `taken` collects
// the foes handed out this tick; `fast` means it rides in the player's
// moving vehicle; `group` is the player's group of the tick.
void combat_step(Bodyguard& b, TimePoint now, const std::vector<EntityHandle>& order, std::vector<EntityHandle>& taken,
                 bool fast, const std::optional<EntityHandle>& group);

}  // namespace wk
