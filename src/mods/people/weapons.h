// Weapons: the four loadouts, the name hash, the weapon catalogue, and
// drawing or holstering a weapon and standing guard.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "src/lib/entity.h"

namespace wk {

// Jenkins one-at-a-time over the name with ASCII letters lower-cased.
constexpr uint32_t name_hash(std::string_view name) {
    uint32_t h = 0;
    for (char c : name) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b - 'A' + 'a');
        h += b;
        h *= 1025;
        h ^= h >> 6;
    }
    h *= 9;
    h ^= h >> 11;
    h *= 32769;
    return h;
}

// --- loadouts -----------------------------------------------------------------

inline constexpr std::array<const char*, 4> kLoadouts{{
    "LOADOUT_CHEAT_BASIC_WEAPONS",
    "LOADOUT_CHEAT_GUNSLINGER_WEAPONS",
    "LOADOUT_CHEAT_HEAVY_WEAPONS",
    "LOADOUT_CHEAT_STEALTH_WEAPONS",
}};

// Any index above 3 means 3.
constexpr uint64_t loadout_index(uint64_t loadout) {
    return loadout < kLoadouts.size() ? loadout : kLoadouts.size() - 1;
}

// Gives the ped the loadout's weapon collection.
void give_loadout(EntityHandle ped, uint64_t loadout);

// --- catalogue ----------------------------------------------------------------

struct Weapon {
    const char* name;
    uint32_t hash;
};

struct WeaponCategory {
    const char* name;
    std::span<const Weapon> weapons;
};

// All 14 categories in catalogue order.
extern const std::span<const WeaponCategory> kWeaponCatalogue;

// The category with exactly this display name, or null.
const WeaponCategory* find_category(std::string_view name);

// Tried in this order when the game names no best weapon.
inline constexpr std::array<const char*, 6> kFallbackCategories{{
    "Assault rifles",
    "Tactical rifles",
    "SMGs",
    "Shotguns",
    "Pistols",
    "Revolvers",
}};

// The empty hand, when the game reports none.
inline constexpr uint32_t kUnarmedWeapon = 0xA2719263;

// The first fallback weapon the ped has, or 0.
uint32_t fallback_weapon(const std::function<bool(uint32_t hash)>& has_weapon);

// --- operations ----------------------------------------------------------------

// Draws the best weapon (armed) or puts the weapon away. Returns the weapon
// it set, or 0 when none was set.
uint32_t weapon_set(EntityHandle ped, bool armed);

// The ped holds its place: standing still with its weapon drawn, or playing
// the guard scenario with its weapon away.
void stand_guard(EntityHandle ped, bool armed);

}  // namespace wk
