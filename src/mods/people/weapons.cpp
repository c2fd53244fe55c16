/*
 * Holds a fixed table of weapon names and hashes grouped by category, and uses it to choose what a
 * ped holds. stand_guard clears the ped's tasks, has weapon_set draw or put away the weapon, then
 * starts the task that fits. weapon_set asks the game for a weapon first and turns to the table,
 * through fallback_weapon and find_category, only when an armed ped gets none. The table is
 * constant, so the functions share no changing state. give_loadout stands apart from it and works
 * from a hashed loadout name.
 */
#include "src/mods/people/weapons.h"

#include <array>
#include <string_view>

#include "src/lib/log.h"
#include "src/mods/natives/natives.h"

namespace wk {

namespace {

// --- the weapon catalogue, one array per category -----------------------------

constexpr std::array<Weapon, 8> kPistols{{
    {"Duke 1922", 0x63701876},
    {"Fairview Kalinga .50", 0x29EB8AE0},
    {"Girardi ES18", 0xB46F4EFE},
    {"Girardi ES9", 0x362C337E},
    {"Klose K17", 0x5875B5DC},
    {"Klose K17 MCD", 0x58A6DAA2},
    {"Schlamm DRX", 0x9FCAD864},
    {"Scorpio Nipper .38", 0xA0F6D6A7},
}};
constexpr std::array<Weapon, 5> kRevolvers{{
    {"Duke Mustang .357", 0x63900E61},
    {"Hawk & Little .38", 0xB0942FB7},
    {"Hawk & Little Morgan", 0x796A1F2A},
    {"Scorpio Akulus", 0xA96D4140},
    {"Wortham WCR1", 0x40C2BFB8},
}};
constexpr std::array<Weapon, 8> kSmgs{{
    {"AdB PD-90", 0x78F78BAD},
    {"BZI Vatra", 0x5EA6E528},
    {"Deever Tech DSG", 0x3B209582},
    {"Schlamm DW-9", 0x42A2194A},
    {"Vom Feuer VF5", 0x9B877501},
    {"Vom Feuer VF5C", 0xEDDA1BF8},
    {"Wortham W-10", 0x241C85A2},
    {"Zhang Wu Type 9", 0x817F229B},
}};
constexpr std::array<Weapon, 11> kShotguns{{
    {"Fortune & Son Gorse 425", 0x73C0E6BD},
    {"Fortune & Son Moreland 850", 0xF238661C},
    {"Girardi AZ1200", 0x2E40179C},
    {"Girardi Super400", 0xA4C51AAE},
    {"Girardi Verro", 0x218CBD7D},
    {"Goodwin Comshot 12", 0x8A47693C},
    {"Kozlov KVGA-12", 0x62315124},
    {"Mason & Keen Longshot", 0x6EE185AC},
    {"Mason & Keen Shortstraw", 0xDD26FA33},
    {"Shrewsbury Drifter", 0x3A7F4DE1},
    {"Shrewsbury Hobo", 0xF6A49C8C},
}};
// fallback_weapon asks for these before any other category and from the top down, so row order
// decides which rifle is drawn when the ped has several.
constexpr std::array<Weapon, 6> kAssaultRifles{{
    {"AdB FRA", 0xD20C3144},
    {"Duke 556", 0x298D4E30},
    {"Hillinger Heathen", 0x1CDD313E},
    {"Kozlov Hind", 0x01B42DD9},
    {"Kozlov KZ-59", 0x5DD5E66D},
    {"Vom Feuer VF-G1", 0xB371B958},
}};
constexpr std::array<Weapon, 5> kTacticalRifles{{
    {"Hawk & Little Mediator", 0xE685E32F},
    {"Hillinger M306", 0xACBF3E81},
    {"Hillinger M306 TMR", 0xCF339C0D},
    {"Wortham W-14", 0x77080F3E},
    {"Wortham W-22", 0x5694B416},
}};
// kFallbackCategories does not name this category, so a ped whose only guns are sniper rifles gets
// no fallback weapon.
constexpr std::array<Weapon, 5> kSniperRifles{{
    {"Fairview FF-50", 0xF6F083A9},
    {"Fairview FF-SR", 0x2F824957},
    {"Fortune & Son Laird 350", 0x13A8DC79},
    {"Shrewsbury SM-69", 0x3DB03763},
    {"Shrewsbury SMS-01", 0xC4E9D4ED},
}};
constexpr std::array<Weapon, 2> kMachineGuns{{
    {"AdB M350", 0xD1882243},
    {"Goodwin LMG 6", 0xF2FB85F4},
}};
constexpr std::array<Weapon, 4> kLaunchers{{
    {"Arras Bullhead", 0x9C7767FE},
    {"Deever Tech GLR40", 0x7115D13A},
    {"Hauners H-AT", 0x1FEF3CBD},
    {"Hillinger Boomer", 0x9A605B86},
}};
constexpr std::array<Weapon, 4> kExplosives{{
    {"Flash Grenade", 0x82ACE2D4},
    {"Frag Grenade", 0xC24E18BF},
    {"Molotov", 0x517AB3F0},
    {"Sticky Bomb", 0x25EAE03C},
}};
constexpr std::array<Weapon, 2> kSpecial{{
    {"Arras Flasher", 0xCECD88AB},
    {"Coil Shocker", 0xF591E1D5},
}};
// The array size has to match the rows: with too few, the rest would become entries with a null
// name and hash 0; with too many, it does not compile.
constexpr std::array<Weapon, 28> kMelee{{
    {"Aluminum Bat", 0xA856495A},   {"Baseball Bat", 0x29E48687},    {"Baton", 0x304358ED},
    {"Brass Knuckles", 0xE9578D10}, {"Bushcraft Knife", 0x8D6185FC}, {"Chef's Knife", 0x98E79C22},
    {"Claw Hammer", 0xF59F9D17},    {"Cleaver", 0xD5B28DE0},         {"Club Hammer", 0x92B24A47},
    {"Combat Knife", 0x4969611C},   {"Crowbar", 0xD39BACD9},         {"Diving Knife", 0xEC26DA4A},
    {"EDC Knife", 0xBB98E9A9},      {"Fillet Knife", 0x1F1A340C},    {"Hunting Knife", 0x6B992EEE},
    {"Machete", 0xED6E6008},        {"Mallet", 0x72E7B75C},          {"Pipe", 0x2EDAFB4B},
    {"Pipe Wrench", 0xDC972F17},    {"Pool Cue", 0x25DCBACC},        {"Shovel", 0xFB1F3128},
    {"Sledgehammer", 0x027DF103},   {"Spade", 0x44B3E022},           {"Survival Knife", 0xA17B7528},
    {"Switchblade", 0x3DEF9F33},    {"Torque Wrench", 0xC64CC482},   {"Vegetable Knife", 0x8A545EC9},
    {"Wrench", 0x6531E559},
}};
constexpr std::array<Weapon, 12> kSportsGear{{
    {"Basketball", 0x665A20B5},
    {"Driver", 0x0208AC5F},
    {"Easter Egg", 0xB77A8708},
    {"Football", 0x300AEA9F},
    {"Iron", 0x2B14D923},
    {"Mini Football", 0x9BFBEA47},
    {"Mini Putter", 0x74FBF8D2},
    {"Putter", 0x1D1EABBB},
    {"Tennis Racket", 0x7B806ACE},
    {"Volleyball", 0xC35C9BF1},
    {"Wedge", 0x6D3C24F6},
    {"Wheee Disc", 0x48281305},
}};
constexpr std::array<Weapon, 6> kEquipment{{
    {"Binoculars", 0x9B1C613C},
    {"Camera", 0xA6023444},
    {"Fishing Rod", 0xCCCA787D},
    {"Flashlight", 0xEBA4BBDE},
    {"Gas Can", 0xA2FB1CAE},
    {"Metal Detector", 0xD17E2826},
}};

// The names double as lookup keys for find_category. Renaming one that kFallbackCategories lists,
// without changing it there too, makes fallback_weapon skip that category silently.
constexpr std::array<WeaponCategory, 14> kCategories{{
    {"Pistols", kPistols},
    {"Revolvers", kRevolvers},
    {"SMGs", kSmgs},
    {"Shotguns", kShotguns},
    {"Assault rifles", kAssaultRifles},
    {"Tactical rifles", kTacticalRifles},
    {"Sniper rifles", kSniperRifles},
    {"Machine guns", kMachineGuns},
    {"Launchers", kLaunchers},
    {"Explosives", kExplosives},
    {"Special", kSpecial},
    {"Melee", kMelee},
    {"Sports gear", kSportsGear},
    {"Equipment", kEquipment},
}};

}  // namespace

// The header's extern declaration gives this const external linkage; without it the name would be
// local to this file.
const std::span<const WeaponCategory> kWeaponCatalogue{kCategories};

// Compares text, not pointers, and case counts: "SMGs" is found, "smgs" is not. The result points
// into the constant table, so it stays valid and the caller must not free it.
const WeaponCategory* find_category(std::string_view name) {
    for (const WeaponCategory& c : kCategories)
        if (name == c.name) return &c;
    return nullptr;
}

// Category order outranks row order: a ped with "AdB PD-90" and "Duke 556" gets the Duke, since
// assault rifles come before SMGs. A ped without any listed weapon costs 43 calls of has_weapon (6
// + 5 + 8 + 11 + 8 + 5).
uint32_t fallback_weapon(const std::function<bool(uint32_t hash)>& has_weapon) {
    for (const char* name : kFallbackCategories) {
        const WeaponCategory* category = find_category(name);
        if (category == nullptr) continue;
        for (const Weapon& w : category->weapons)
            if (has_weapon(w.hash)) return w.hash;
    }
    // No row has hash 0, so 0 can only mean that nothing was found.
    return 0;
}

void give_loadout(EntityHandle ped, uint64_t loadout) {
    // The index is clamped before the array access: loadout 7 becomes 3 and picks the stealth
    // collection.
    natives::give_weapon_collection_to_ped(ped, name_hash(kLoadouts[loadout_index(loadout)]));
}

// Only the armed branch can return 0; the other one ends with kUnarmedWeapon at the latest.
uint32_t weapon_set(EntityHandle ped, bool armed) {
    uint32_t weapon = 0;
    if (armed) {
        weapon = natives::get_best_ped_weapon(ped);
        if (weapon == 0) weapon = fallback_weapon([ped](uint32_t hash) { return natives::has_ped_weapon(ped, hash); });
        // With nothing to draw, the call is skipped and the ped's current weapon is left as it
        // was.
        if (weapon != 0) natives::set_current_ped_weapon(ped, weapon);
    } else {
        weapon = natives::get_default_unarmed_weapon_hash(ped);
        if (weapon == 0) weapon = kUnarmedWeapon;
        natives::set_current_ped_weapon(ped, weapon);
    }
    log::info(log::kPeople, "mod menu: bodyguard: weapon set",
              {log::boolean("armed", armed), log::hex("weapon", weapon, 8)});
    return weapon;
}

// The order matters: tasks are cleared first, because clearing them at the end would also drop the
// task just given. The result of weapon_set is not used, so an armed ped without a weapon still
// stands still.
void stand_guard(EntityHandle ped, bool armed) {
    bool before = natives::is_ped_armed(ped);
    natives::clear_ped_tasks_immediately(ped);
    weapon_set(ped, armed);
    if (armed)
        natives::task_stand_still(ped);
    else
        natives::task_start_scenario_in_place_hash(ped);
    // Read straight after the task call and only logged; neither reading changes what the ped
    // does.
    bool after = natives::is_ped_armed(ped);
    log::info(log::kPeople, "mod menu: bodyguard: stands guard",
              {log::boolean("armed", armed), log::boolean("before", before), log::boolean("after", after)});
}

}  // namespace wk
