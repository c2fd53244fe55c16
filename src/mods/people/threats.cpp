#include "src/mods/people/threats.h"

#include <algorithm>
#include <compare>

#include "src/lib/log.h"
#include "src/mods/natives/natives.h"
#include "src/mods/people/nearby_peds.h"
#include "src/mods/people/ped_setup.h"
#include "src/mods/people/post_watch.h"

namespace wk {

namespace {

inline constexpr uint32_t kLeastHealth = 21;

bool living(EntityHandle ped) {
    return natives::does_entity_exist(ped) && !natives::is_entity_dead(ped) &&
           natives::get_entity_health(ped) >= kLeastHealth;
}

bool is_threat(const People& people, EntityHandle player, EntityHandle n, float d, uint32_t G,
               const std::vector<EntityHandle>& hurt) {
    if (d < kCombatWithin && natives::is_ped_in_combat(n, player)) return true;
    for (EntityHandle h : hurt)
        if (natives::has_entity_been_damaged_by_entity(h, n)) return true;
    if (d < kCombatWithin && natives::get_ped_relationship_group_hash(n) != G) {
        for (const Bodyguard& b : people.bodyguards)
            if (b.active() && natives::is_ped_in_combat(n, b.ped)) return true;
    }
    return false;
}

const Foe* foe_of(const std::vector<Foe>& foes, EntityHandle ped) {
    for (const Foe& f : foes)
        if (f.ped == ped) return &f;
    return nullptr;
}

// A threat is kept while it was seen lately and is within reach of the
// player; a stranger who would not leave is kept while he lingers at the
// post, wherever the player is, and forgotten once he has been away from it
// as long as a quiet threat would be.
bool keep_foe(const People& people, Foe& f, TimePoint now, Vec3 P) {
    if (!living(f.ped) || is_bodyguard_ped(people, f.ped)) return false;
    if (f.post) {
        if (within_post_reach(people, *f.post, natives::get_entity_coords(f.ped))) f.seen = now;
        return elapsed(now, f.seen) < kFoeForgotten;
    }
    if (elapsed(now, f.seen) >= kFoeForgotten) return false;
    return distance(natives::get_entity_coords(f.ped), P) < kFoeDroppedAt;
}

}  // namespace

Foe* find_foe(People& people, EntityHandle ped) { return const_cast<Foe*>(foe_of(people.foes, ped)); }

bool may_fight(const Bodyguard& b, const Foe& f) { return !f.post || (b.post == f.post && !b.off_post); }

bool has_foe_to_fight(const std::vector<Foe>& foes, const Bodyguard& b) {
    return std::any_of(foes.begin(), foes.end(), [&](const Foe& f) { return may_fight(b, f); });
}

void foes_for(const std::vector<Foe>& foes, const Bodyguard& b, const std::vector<EntityHandle>& order,
              std::vector<EntityHandle>& out) {
    out.clear();
    for (bool own : {true, false}) {
        for (EntityHandle h : order) {
            const Foe* f = foe_of(foes, h);
            if (f == nullptr || !may_fight(b, *f)) continue;
            bool of_own_post = f->post && f->post == b.post;
            if (of_own_post == own) out.push_back(h);
        }
    }
}

void threat_step(People& people, EntityHandle player, TimePoint now, Vec3 P, uint32_t G) {
    std::vector<EntityHandle> hurt;
    if (natives::has_entity_been_damaged_by_any_ped(player)) hurt.push_back(player);
    for (const Bodyguard& b : people.bodyguards)
        if (b.active() && natives::has_entity_been_damaged_by_any_ped(b.ped)) hurt.push_back(b.ped);
    if (!hurt.empty()) {
        uint64_t guards_hurt =
            uint64_t(std::count_if(hurt.begin(), hurt.end(), [&](EntityHandle h) { return h != player; }));
        bool you = guards_hurt != hurt.size();
        log::info(log::kPeople, "mod menu: bodyguards: someone was hurt",
                  {log::boolean("you", you), log::uinteger("guards", guards_hurt)});
    }

    std::vector<EntityHandle> around = nearby_peds(player);
    for (EntityHandle n : around) {
        if (n == player || is_bodyguard_ped(people, n) || !living(n)) continue;
        float d = distance(natives::get_entity_coords(n), P);
        if (!(d <= kScanWithin)) continue;
        if (!is_threat(people, player, n, d, G, hurt)) continue;
        if (Foe* f = find_foe(people, n)) {
            // Acting as a threat makes a stranger of a post everybody's foe.
            f->seen = now;
            f->post.reset();
        } else {
            people.foes.push_back(Foe{n, now});
        }
    }

    // The same hit must not be counted again at the next tick.
    for (EntityHandle h : hurt) natives::clear_entity_last_damage_entity(h);

    size_t kept = 0;
    for (size_t i = 0; i < people.foes.size(); ++i) {
        Foe f = people.foes[i];
        if (keep_foe(people, f, now, P)) people.foes[kept++] = f;
    }
    people.foes.erase(people.foes.begin() + int64_t(kept), people.foes.end());

    uint64_t A = around.size();
    uint64_t foes = people.foes.size();
    if ((A == 0) != (people.last_peds_around == 0) || foes != people.last_foes) {
        log::info(log::kPeople, "mod menu: bodyguards: threats",
                  {log::uinteger("peds_around", A), log::uinteger("foes", foes)});
        people.last_peds_around = A;
        people.last_foes = foes;
    }
}

std::vector<EntityHandle> foe_order(const People& people, Vec3 P) {
    struct Ranked {
        EntityHandle ped;
        float d;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(people.foes.size());
    for (const Foe& f : people.foes) ranked.push_back({f.ped, distance(natives::get_entity_coords(f.ped), P)});
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Ranked& a, const Ranked& b) { return std::strong_order(a.d, b.d) < 0; });
    std::vector<EntityHandle> order;
    order.reserve(ranked.size());
    for (const Ranked& r : ranked) order.push_back(r.ped);
    return order;
}

EntityHandle least_taken(const std::vector<EntityHandle>& order, const std::vector<EntityHandle>& taken) {
    EntityHandle best = order.front();
    size_t fewest = size_t(-1);
    for (EntityHandle f : order) {
        size_t n = size_t(std::count(taken.begin(), taken.end(), f));
        if (n < fewest) {
            fewest = n;
            best = f;
        }
    }
    return best;
}

void combat_step(Bodyguard& b, TimePoint now, const std::vector<EntityHandle>& order, std::vector<EntityHandle>& taken,
                 bool fast, const std::optional<EntityHandle>& group) {
    // Out of the player's group while fighting; the group sync takes it back
    // once the foes are gone.
    if (group && natives::is_ped_group_member(b.ped, *group)) {
        natives::remove_ped_from_group(b.ped);
        natives::remove_ped_defensive_area(b.ped);
    }
    if (fast) return;

    EntityHandle t = b.target ? *b.target : least_taken(order, taken);
    taken.push_back(t);
    bool same = b.target && *b.target == t;
    bool busy = natives::is_ped_shooting(b.ped) || (b.last_task && elapsed(now, *b.last_task) < kFightBusy);
    if (same && (busy || natives::is_ped_in_combat(b.ped, t))) return;

    bool armed = natives::is_ped_armed(b.ped);
    bool shooting = natives::is_ped_shooting(b.ped);
    uint32_t best = natives::get_best_ped_weapon(b.ped);
    if (!armed && best != 0) natives::set_current_ped_weapon(b.ped, best);
    bool armed_now = natives::is_ped_armed(b.ped);
    log::info(log::kPeople, "mod menu: bodyguard: told to fight",
              {log::boolean("lost", !same), log::boolean("armed", armed), log::boolean("armed_now", armed_now),
               log::boolean("shooting", shooting), log::hex("best", best, 8)});

    b.target = t;
    b.task = kTaskNone;
    b.last_task = now;
    natives::task_combat_ped(b.ped, t);
    apply_combat_profile(b.ped);
    if (b.is_post_guard()) {
        b.walk_back_since.reset();
        natives::set_ped_combat_movement(b.ped, 2);
        natives::set_ped_combat_attributes(b.ped, 102, true);
    }
}

}  // namespace wk
