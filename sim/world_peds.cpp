// Natives about a ped's side and settings: groups, relationship groups, the
// combat settings the module records on a ped, and weapons.
#include <algorithm>

#include "sim/world_internal.h"

namespace wk::sim {

using namespace detail;

namespace {

// Weapons are known by hash, and this table gives each one a kind and a rank. weapon_kind() feeds
// the fighting code and IS_PED_ARMED, while the rank matters only to GET_BEST_PED_WEAPON.
// Collections are lists of the same hashes, which give_weapon() adds to a ped one at a time.
struct GameWeapon {
    uint32_t hash;
    WeaponKind kind;
    uint8_t rank;  // how highly GET_BEST_PED_WEAPON rates it
};

// The weapons the game's collections hand out.
constexpr GameWeapon kGameWeapons[] = {
    {0x63701876, WeaponKind::Gun, 20},        // pistol
    {0x362C337E, WeaponKind::Gun, 21},        // pistol
    {0x63900E61, WeaponKind::Gun, 22},        // revolver
    {0xB0942FB7, WeaponKind::Gun, 21},        // revolver
    {0x9B877501, WeaponKind::Gun, 40},        // SMG
    {0x42A2194A, WeaponKind::Gun, 41},        // SMG
    {0x218CBD7D, WeaponKind::Gun, 45},        // shotgun
    {0x01B42DD9, WeaponKind::Gun, 60},        // assault rifle
    {0x3DB03763, WeaponKind::Gun, 35},        // sniper rifle
    {0xF2FB85F4, WeaponKind::Gun, 70},        // machine gun
    {0x1FEF3CBD, WeaponKind::Explosive, 10},  // launcher
    {0xC24E18BF, WeaponKind::Explosive, 5},   // grenade
    {0x4969611C, WeaponKind::Melee, 2},       // knife
    {0x3DEF9F33, WeaponKind::Melee, 2},       // switchblade
};

// Returns null for a hash outside the table. Callers choose their own fallback: weapon_kind() says
// Gun, and GET_BEST_PED_WEAPON uses rank 30.
const GameWeapon* game_weapon(uint32_t hash) {
    for (const GameWeapon& w : kGameWeapons)
        if (w.hash == hash) return &w;
    return nullptr;
}

struct GameCollection {
    const char* name;
    // Zero only pads the shorter lists; collection() skips it.
    std::array<uint32_t, 4> weapons;  // 0: none
};

constexpr GameCollection kCollections[] = {
    {"LOADOUT_CHEAT_BASIC_WEAPONS", {0x63701876, 0x9B877501, 0x218CBD7D, 0x4969611C}},
    {"LOADOUT_CHEAT_GUNSLINGER_WEAPONS", {0x63900E61, 0xB0942FB7, 0x362C337E, 0}},
    {"LOADOUT_CHEAT_HEAVY_WEAPONS", {0x01B42DD9, 0xF2FB85F4, 0x1FEF3CBD, 0xC24E18BF}},
    {"LOADOUT_CHEAT_STEALTH_WEAPONS", {0x42A2194A, 0x3DB03763, 0x3DEF9F33, 0}},
};

}  // namespace

// An unlisted weapon counts as a gun, so a ped holding one keeps its distance and shoots in
// fight().
WeaponKind weapon_kind(uint32_t weapon) {
    if (weapon == 0 || weapon == kUnarmed) return WeaponKind::None;
    const GameWeapon* w = game_weapon(weapon);
    return w != nullptr ? w->kind : WeaponKind::Gun;
}

std::vector<uint32_t> World::collection(uint32_t collection_hash) {
    for (const GameCollection& c : kCollections) {
        // Names are hashed at lookup and compared with the script's hash. An unknown hash ends in
        // an empty list, so the ped is given nothing.
        if (game_hash(c.name) != collection_hash) continue;
        std::vector<uint32_t> out;
        for (uint32_t w : c.weapons)
            if (w != 0) out.push_back(w);
        return out;
    }
    return {};
}

// Adds to what the ped carries without putting the weapon in its hand; that takes
// SET_CURRENT_PED_WEAPON. Being unarmed is not stored, because the natives below accept kUnarmed
// without looking in the list, and a weapon already carried is not added twice.
void World::give_weapon(EntityHandle h, uint32_t weapon) {
    Ped* p = ped(h);
    if (p == nullptr || weapon == 0 || weapon == kUnarmed) return;
    if (std::find(p->weapons.begin(), p->weapons.end(), weapon) == p->weapons.end()) p->weapons.push_back(weapon);
}

// The ped in slots 0 and 1 is looked up once for all cases. Setters do nothing when it is null,
// and most getters then write no result. As with the other answer methods, false means only that
// the native belongs elsewhere.
bool World::answer_ped(Native n, NativeCall& c) {
    EntityHandle h = slot_handle(c, 0);
    Ped* p = ped(h);
    switch (n) {
        // --- groups ---
        case Native::GET_PED_GROUP_INDEX:
            put_handle(c, group_of(h));
            return true;
        case Native::CREATE_GROUP:
            put_handle(c, add_group());
            return true;
        case Native::SET_PED_AS_GROUP_LEADER:
            if (Group* g = group(slot_handle(c, 2)); g != nullptr && p != nullptr) {
                drop_from_group(*p);
                // The former leader loses its group link and is not made a member here. This comes
                // before p->group is set, so naming the current leader again still leaves that ped
                // linked to the group.
                if (Ped* old = ped(g->leader)) old->group = EntityHandle{};
                g->leader = h;
                p->group = g->handle;
            }
            return true;
        case Native::SET_PED_AS_GROUP_MEMBER:
            // A group's leader cannot also become its member; the call is then ignored and the
            // leader stays.
            if (Group* g = group(slot_handle(c, 2)); g != nullptr && p != nullptr && g->leader != h) {
                drop_from_group(*p);
                g->members.push_back(h);
                p->group = g->handle;
            }
            return true;
        case Native::REMOVE_PED_FROM_GROUP:
            if (p != nullptr) {
                Group* g = group(p->group);
                // A leader is not removed by this native, only a ped that does not lead its group.
                if (g == nullptr || g->leader != h) drop_from_group(*p);
            }
            return true;
        case Native::IS_PED_GROUP_MEMBER:
            put_bool(c, is_group_member(h, slot_handle(c, 2)));
            return true;
        case Native::SET_PED_CAN_TELEPORT_TO_GROUP_LEADER:
            // Slots 2 and 3 hold the group, which is not looked at: the setting is kept per ped,
            // whatever group it is in.
            if (p != nullptr) p->can_teleport_to_leader = slot_u32(c, 4) != 0;
            return true;
        // --- relationship groups ---
        case Native::SET_PED_RELATIONSHIP_GROUP_HASH:
            if (p != nullptr) p->relationship = slot_u32(c, 2);
            return true;
        case Native::SET_PED_RELATIONSHIP_GROUP_DEFAULT_HASH:
            if (p != nullptr) p->default_relationship = slot_u32(c, 2);
            return true;
        case Native::GET_PED_RELATIONSHIP_GROUP_HASH:
            if (p != nullptr) put_u32(c, p->relationship);
            return true;
        case Native::SET_ENTITY_CAN_BE_DAMAGED_BY_RELATIONSHIP_GROUP:
            if (p != nullptr) {
                uint32_t g = slot_u32(c, 3);
                auto& list = p->no_damage_from;
                bool can = slot_u32(c, 2) != 0;
                // The old entry goes first, so repeated calls leave at most one per group.
                // Allowing damage is then just the removal, and forbidding it adds the group back
                // once.
                list.erase(std::remove(list.begin(), list.end(), g), list.end());
                if (!can) list.push_back(g);
            }
            return true;
        case Native::PERSCHAR_HASH_OF_PED:
            if (p != nullptr) put_u32(c, p->perschar);
            return true;
        // --- settings the game keeps on the ped ---
        case Native::SET_BLOCKING_OF_NON_TEMPORARY_EVENTS:
            if (p != nullptr) p->blocking_events = slot_u32(c, 2) != 0;
            return true;
        case Native::SET_PED_KEEP_TASK:
            if (p != nullptr) p->keep_task = slot_u32(c, 2) != 0;
            return true;
        case Native::SET_PED_COMBAT_ABILITY:
            if (p != nullptr) p->combat_ability = slot_i32(c, 2);
            return true;
        case Native::SET_PED_COMBAT_ATTRIBUTES:
            // Switching an attribute off stores false under its number instead of dropping the
            // entry.
            if (p != nullptr) p->combat_attributes[slot_u32(c, 2)] = slot_u32(c, 3) != 0;
            return true;
        case Native::SET_PED_ACCURACY:
            // Stored as given. fight() caps it at 100 and treats zero or less as no bonus.
            if (p != nullptr) p->accuracy = slot_i32(c, 2);
            return true;
        case Native::SET_PED_COMBAT_MOVEMENT:
            if (p != nullptr) p->combat_movement = slot_i32(c, 2);
            return true;
        case Native::SET_PED_COMBAT_RANGE:
            if (p != nullptr) p->combat_range = slot_i32(c, 2);
            return true;
        case Native::SET_PED_TARGET_LOSS_RESPONSE:
            if (p != nullptr) p->target_loss_response = slot_i32(c, 2);
            return true;
        case Native::SET_COMBAT_FLOAT:
            if (p != nullptr) p->combat_floats[slot_u32(c, 2)] = slot_f32(c, 3);
            return true;
        case Native::REMOVE_PED_DEFENSIVE_AREA:
            // Only records that the removal was asked for.
            if (p != nullptr) p->defensive_area_removed = true;
            return true;
        case Native::SET_PED_SHOOT_RATE:
            if (p != nullptr) p->shoot_rate = slot_i32(c, 2);
            return true;
        // --- weapons ---
        case Native::GIVE_WEAPON_COLLECTION_TO_PED:
            for (uint32_t w : collection(slot_u32(c, 2))) give_weapon(h, w);
            return true;
        case Native::HAS_PED_WEAPON: {
            uint32_t w = slot_u32(c, 2);
            // Every existing ped has kUnarmed, though its weapon list never holds it through
            // give_weapon().
            put_bool(c, p != nullptr &&
                            (w == kUnarmed || std::find(p->weapons.begin(), p->weapons.end(), w) != p->weapons.end()));
            return true;
        }
        case Native::SET_CURRENT_PED_WEAPON:
            if (p != nullptr) {
                uint32_t w = slot_u32(c, 2);
                // A weapon the ped does not carry is ignored, and the one in hand stays.
                if (w == kUnarmed || std::find(p->weapons.begin(), p->weapons.end(), w) != p->weapons.end())
                    p->current_weapon = w;
            }
            return true;
        case Native::IS_PED_ARMED:
            // Slot 2 is a mask of kinds, so the WeaponKind values are used as bits; a mask with
            // two kinds set matches either.
            put_bool(c, p != nullptr && (uint32_t(weapon_kind(p->current_weapon)) & slot_u32(c, 2)) != 0);
            return true;
        case Native::GET_BEST_PED_WEAPON: {
            if (p == nullptr) return true;
            // The override wins even over an empty weapon list, and need not be a weapon the ped
            // carries.
            if (p->best_override) {
                put_u32(c, *p->best_override);
                return true;
            }
            // The highest-rated gun, else the best of the rest, else nothing.
            uint32_t best = 0;
            // Starts below every rank, so the first weapon is always taken; a ped with none
            // answers 0.
            int best_rank = -1;
            for (uint32_t w : p->weapons) {
                const GameWeapon* g = game_weapon(w);
                int rank = g != nullptr ? g->rank : 30;
                // The 100 lifts guns above everything else in the table: a pistol at 120 beats the
                // launcher at 10. An unlisted gun gets 130, between the pistols and the SMGs. For
                // LOADOUT_CHEAT_BASIC_WEAPONS the scores are 120, 140, 145 and 2, so the shotgun
                // wins.
                if (weapon_kind(w) == WeaponKind::Gun) rank += 100;
                // Strictly greater, so on equal ranks the weapon given first stays the best.
                if (rank > best_rank) best = w, best_rank = rank;
            }
            put_u32(c, best);
            return true;
        }
        case Native::GET_DEFAULT_UNARMED_WEAPON_HASH:
            // Reports the world's own setting, while the checks above compare with kUnarmed.
            if (p != nullptr) put_u32(c, unarmed_answer_);
            return true;
        default:
            return false;
    }
}

}  // namespace wk::sim
