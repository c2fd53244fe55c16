// Ped set-up: what every ped the module makes its own receives (mission
// entity, the player's relationship side, combat profile, health, weapons),
// and the player's group that bodyguards join.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "src/mods/people/people.h"

namespace wk {

// The combat profile, applied in table order.
inline constexpr std::array<uint32_t, 13> kCombatAttributesOn{{7, 43, 38, 42, 48, 50, 54, 23, 115, 75, 61, 127, 113}};
inline constexpr std::array<uint32_t, 20> kCombatAttributesOff{
    {8, 15, 16, 17, 19, 25, 64, 65, 76, 78, 80, 90, 96, 102, 122, 123, 124, 144, 145, 13}};

struct CombatFloat {
    uint32_t id;
    float value;
};
inline constexpr std::array<CombatFloat, 9> kCombatFloats{{
    {8, 0.0f},
    {7, 0.0f},
    {69, 0.0f},
    {12, 0.0f},
    {44, 0.0f},
    {55, 250.0f},
    {30, 100.0f},
    {61, 100000.0f},
    {62, 100000.0f},
}};

void apply_combat_profile(EntityHandle ped);

// The player's group; creates one (once per People) when he has none.
std::optional<EntityHandle> player_group(People& people, EntityHandle player);

// Joins the ped to the player's relationship side (nothing when side is 0).
void join_side(EntityHandle ped, uint32_t side);

// The bodyguard variant. Returns the player's relationship side it read.
uint32_t set_up_bodyguard(People& people, EntityHandle ped, EntityHandle player, uint64_t loadout, bool give_loadout);

// The post-guard variant: never joins the player's group; ends facing the
// post's heading, standing guard armed.
void set_up_post_guard(EntityHandle ped, EntityHandle player, const GuardPost& post);

}  // namespace wk
