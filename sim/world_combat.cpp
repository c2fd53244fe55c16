// Fighting: who is in combat with whom, shooting, hits and the damage record
// the game keeps per entity.
#include <algorithm>

#include "sim/world_internal.h"

namespace wk::sim {

using namespace detail;

namespace {
// Each fight() call moves the ped closer or turns it to face the target, then lands at most one
// hit, and answer_combat() reports the shooting flag it leaves. The two gun distances overlap on
// purpose: at distance 30 a gunman still closes in to 20 but is already within 40, so it advances
// and shoots in one call.
constexpr float kShootingRange = 40.0f;
constexpr float kGunKeepsAt = 20.0f;
constexpr float kFistReach = 1.5f;
constexpr float kCloseInSpeed = 4.0f;
}  // namespace

void World::fight(Ped& p, float seconds, Duration dt) {
    Ped* target = ped(p.task_target);
    if (target == nullptr || target->dead()) {
        // The fight is over once the target is gone or down.
        p.activity = Activity::Idle;
        p.task_target = EntityHandle{};
        p.speed = 0.0f;
        return;
    }
    bool gun = weapon_kind(p.current_weapon) == WeaponKind::Gun;
    float d = distance(p.pos, target->pos);
    float keep_at = gun ? kGunKeepsAt : kFistReach;
    if (seconds > 0.0f && d > keep_at) {
        step_towards(p, target->pos, kCloseInSpeed, seconds, keep_at);
    } else {
        p.speed = 0.0f;
        p.heading = heading_towards(p.pos, target->pos);
    }
    // Measured again because the step may have brought the target into range during this call.
    d = distance(p.pos, target->pos);
    p.shooting = gun && d <= kShootingRange;
    // One hit a second, the first at once.
    p.next_hit_in -= dt;
    if (p.next_hit_in <= 0) {
        // Set, not added to, so a long dt still gives one hit. The timer also restarts when the
        // target is out of reach.
        p.next_hit_in = wk::seconds(1);
        // Sharper shots hurt more: accuracy 100 triples a hit.
        int32_t amount = p.accuracy > 0 ? p.hit_damage * (50 + std::min(p.accuracy, 100)) / 50 : p.hit_damage;
        // With hit_damage 10, accuracy 25 gives 10 * 75 / 50 = 15, while accuracy 0 or below
        // leaves 10. Fists get 0.5 of slack beyond the distance where the ped stops.
        if (p.shooting || d <= kFistReach + 0.5f) damage(target->handle, p.handle, amount);
    }
}

bool World::answer_combat(Native n, NativeCall& c) {
    EntityHandle h = slot_handle(c, 0);
    Ped* p = ped(h);
    switch (n) {
        case Native::IS_PED_IN_COMBAT:
            put_bool(c, p != nullptr && p->in_combat_with_ped(slot_handle(c, 2)));
            return true;
        case Native::IS_PED_SHOOTING:
            // The override replaces the flag from fight(), but a dead ped never counts as
            // shooting.
            put_bool(c, p != nullptr && !p->dead() && p->shooting_override.value_or(p->shooting));
            return true;
        case Native::HAS_ENTITY_BEEN_DAMAGED_BY_ENTITY: {
            EntityHandle by = slot_handle(c, 2);
            put_bool(c,
                     p != nullptr && std::find(p->damaged_by.begin(), p->damaged_by.end(), by) != p->damaged_by.end());
            return true;
        }
        case Native::HAS_ENTITY_BEEN_DAMAGED_BY_ANY_PED:
            put_bool(c, p != nullptr && !p->damaged_by.empty());
            return true;
        case Native::CLEAR_ENTITY_LAST_DAMAGE_ENTITY:
            if (p != nullptr) p->damaged_by.clear();
            return true;
        case Native::REGISTER_TARGET:
            if (p != nullptr) {
                EntityHandle t = slot_handle(c, 2);
                auto& list = p->registered_targets;
                if (std::find(list.begin(), list.end(), t) == list.end()) list.push_back(t);
            }
            return true;
        default:
            return false;
    }
}

}  // namespace wk::sim
