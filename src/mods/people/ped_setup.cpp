/*
 * Prepares peds to serve the player, in a bodyguard and a post guard variant. Both read the
 * player's relationship side, put the ped on it through join_side, apply the same combat profile
 * and fill up health. Only the bodyguard variant touches the group, which player_group finds or
 * creates and remembers in People.
 */
#include "src/mods/people/ped_setup.h"

#include "src/lib/log.h"
#include "src/mods/natives/natives.h"
#include "src/mods/people/weapons.h"

namespace wk {

void apply_combat_profile(EntityHandle ped) {
    natives::set_blocking_of_non_temporary_events(ped);
    natives::set_ped_keep_task(ped);
    natives::set_ped_accuracy(ped);
    natives::set_ped_shoot_rate(ped);
    natives::set_ped_combat_ability(ped);
    natives::set_ped_combat_movement(ped, 0);
    natives::set_ped_combat_range(ped);
    natives::set_ped_target_loss_response(ped);
    // The two tables share no id, so their order does not matter now. An id added to both would
    // end up off, since the second loop runs later.
    for (uint32_t a : kCombatAttributesOn) natives::set_ped_combat_attributes(ped, a, true);
    for (uint32_t a : kCombatAttributesOff) natives::set_ped_combat_attributes(ped, a, false);
    for (const CombatFloat& f : kCombatFloats) natives::set_combat_float(ped, f.id, f.value);
}

std::optional<EntityHandle> player_group(People& people, EntityHandle player) {
    EntityHandle current = natives::get_ped_group_index(player);
    // A group the game reports wins over the remembered one and is not stored.
    if (!current.empty()) return current;
    // Made once and kept: a player who stops reporting it gets the same group
    // back rather than a new one each time.
    if (!people.group && is_verified(Native::CREATE_GROUP)) {
        EntityHandle made = natives::create_group();
        // An empty handle is not kept, so the next call tries to create a group again.
        if (!made.empty()) {
            natives::set_ped_as_group_leader(player, made);
            bool led = !natives::get_ped_group_index(player).empty();
            log::info(log::kPeople, "mod menu: bodyguards: made you a group", {log::boolean("led", led)});
            // Kept even when the check above says the player does not lead it; that result only
            // goes to the log.
            people.group = made;
        }
    }
    return people.group;
}

void join_side(EntityHandle ped, uint32_t side) {
    // With side 0 the ped keeps whatever relationship group it already has.
    if (side == 0) return;
    natives::set_ped_relationship_group_hash(ped, side);
    natives::set_ped_relationship_group_default_hash(ped, side);
    natives::set_entity_can_be_damaged_by_relationship_group(ped, side);
}

uint32_t set_up_bodyguard(People& people, EntityHandle ped, EntityHandle player, uint64_t loadout, bool give) {
    natives::set_entity_visible(ped);
    uint32_t side = natives::get_ped_relationship_group_hash(player);
    natives::set_entity_as_mission_entity(ped);
    join_side(ped, side);
    // Without a group the set-up still goes on, and the bodyguard gets everything but membership
    // and teleporting.
    if (std::optional<EntityHandle> group = player_group(people, player)) {
        if (!natives::is_ped_group_member(ped, *group)) natives::set_ped_as_group_member(ped, *group);
        natives::set_ped_can_teleport_to_group_leader(ped, *group);
    }
    apply_combat_profile(ped);
    natives::set_entity_max_health(ped);
    natives::set_entity_health(ped);
    natives::clear_ped_tasks_immediately(ped);
    // Comes after the tasks are cleared. With give false the ped keeps the weapons it has.
    if (give) give_loadout(ped, loadout);
    return side;
}

void set_up_post_guard(EntityHandle ped, EntityHandle player, const GuardPost& post) {
    uint32_t side = natives::get_ped_relationship_group_hash(player);
    natives::set_entity_as_mission_entity(ped);
    natives::set_entity_visible(ped);
    join_side(ped, side);
    apply_combat_profile(ped);
    natives::set_entity_max_health(ped);
    natives::set_entity_health(ped);
    give_loadout(ped, post.loadout);
    natives::set_entity_heading(ped, post.heading);
    // Runs last, once the weapons are handed over and the heading is set, because it is told that
    // the weapon is out.
    stand_guard(ped, true);
}

}  // namespace wk
