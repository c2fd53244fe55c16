#include "src/mods/people/post_watch.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "src/lib/log.h"
#include "src/mods/natives/natives.h"
#include "src/mods/people/back_off.h"
#include "src/mods/people/guard_posts.h"
#include "src/mods/people/nearby_peds.h"
#include "src/mods/people/save_files.h"
#include "src/mods/people/threats.h"
#include "src/mods/people/weapons.h"

namespace wk {

namespace {

// Index of the first active guard of post i, or npos.
constexpr size_t kNone = size_t(-1);
size_t guard_of(const People& people, uint64_t i) {
    for (size_t k = 0; k < people.bodyguards.size(); ++k) {
        const Bodyguard& b = people.bodyguards[k];
        if (b.post == i && b.active()) return k;
    }
    return kNone;
}

void delete_ped(EntityHandle ped) { natives::delete_ped(&ped); }

// The posts that have an active guard, in order, each once.
std::vector<uint64_t> guarded_posts(const People& people, size_t n) {
    std::vector<uint64_t> out;
    for (const Bodyguard& b : people.bodyguards)
        if (b.active() && b.post && *b.post < n) out.push_back(*b.post);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Which posts this pass mans: those without an active guard, closer to the
// player than 120.0 and not backed off; at most four, taken in list order
// from where the last pass stopped, so that every post gets its turn. At
// most kMostPostsLookedAt are looked at, so a huge list costs each pass a
// bounded slice of it and is gone through in turns.
std::vector<uint64_t> posts_to_man(People& people, const std::vector<GuardPost>& posts,
                                   const std::vector<uint64_t>& guarded, TimePoint now, Vec3 P) {
    const size_t n = posts.size();
    std::vector<uint64_t> chosen;
    if (n == 0) return chosen;
    const size_t start = people.next_post_to_man < n ? people.next_post_to_man : 0;
    const size_t looked_at = std::min(n, kMostPostsLookedAt);
    people.next_post_to_man = (start + looked_at) % n;
    for (size_t k = 0; k < looked_at && chosen.size() < kMostManningsPerPass; ++k) {
        const size_t i = (start + k) % n;
        if (!(distance(posts[i].pos, P) < kManPostWithin)) continue;
        if (std::binary_search(guarded.begin(), guarded.end(), i) || post_backing_off(people, i, now)) continue;
        chosen.push_back(i);
        people.next_post_to_man = (i + 1) % n;
    }
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

void watch_post(People& people, EntityHandle player, const PassClock& clock, Vec3 P, uint64_t i, const GuardPost& p,
                bool man_it) {
    const TimePoint now = clock.now;
    size_t k = guard_of(people, i);
    float dp = distance(p.pos, P);
    if (k == kNone) {
        // Earlier mannings of this pass may have waited for their models.
        if (man_it) man_post(people, i, p, player, clock.current(), Asker::upkeep);
        return;
    }

    Bodyguard& g = people.bodyguards[k];
    if (g.staying) {
        float d = g.off_post ? distance(natives::get_entity_coords(g.ped), P) : dp;
        if (d > kRemoveGuardBeyond) {
            // The post stays and is manned again once the player comes back.
            delete_ped(g.ped);
            people.bodyguards.erase(people.bodyguards.begin() + int64_t(k));
            return;
        }
    }
    if (has_foe_to_fight(people.foes, g) || g.target || g.off_post) return;

    float gd = distance(natives::get_entity_coords(g.ped), p.pos);
    if (gd <= kOnSpotWithin) {
        bool was_walking = g.walk_back_since.has_value();
        g.walk_back_since.reset();
        if (was_walking || g.task != kTaskHold) {
            natives::set_entity_heading(g.ped, p.heading);
            stand_guard(g.ped, g.weapon_out);
            g.task = kTaskHold;
            g.last_task = now;
            log::info(log::kPeople, "mod menu: guard post: back on its post", {log::uinteger("post", i)});
        }
    } else if (!g.walk_back_since) {
        natives::clear_ped_tasks(g.ped);
        natives::task_go_to_coord_any_means(g.ped, p.pos);
        g.walk_back_since = now;
        g.task = kTaskWalkBack;
        g.last_task = now;
        log::info(log::kPeople, "mod menu: guard post: walking back", {log::uinteger("post", i), log::f32("off", gd)});
    } else if (more_than(now, *g.walk_back_since, kWalkBackRenew)) {
        natives::task_go_to_coord_any_means(g.ped, p.pos);
        g.walk_back_since = now;
        log::info(log::kPeople, "mod menu: guard post: still walking back: told again",
                  {log::uinteger("post", i), log::f32("off", gd)});
    }
}

struct Spot {
    EntityHandle guard;
    Vec3 pos;
    uint64_t post;
};

// Whether the stranger must be left alone: players, the player's own side,
// peds in vehicles, story characters and mission peds.
bool exempt(EntityHandle n, uint32_t G, uint32_t& side) {
    bool player = natives::is_ped_a_player(n);
    side = natives::get_ped_relationship_group_hash(n);
    bool in_vehicle = natives::is_ped_in_any_vehicle(n);
    uint32_t story = natives::perschar_hash_of_ped(n);
    bool mission = natives::is_entity_a_mission_entity(n);
    return player || side == G || in_vehicle || story != 0 || mission;
}

void judge_stranger(People& people, TimePoint now, EntityHandle n, const Spot& spot, uint32_t side) {
    const Foe* foe = find_foe(people, n);
    // Already fought for staying: neither warned nor fought a second time
    // while he stays.
    if (foe != nullptr && foe->post) return;
    auto told =
        std::find_if(people.told_off.begin(), people.told_off.end(), [&](const ToldOff& t) { return t.ped == n; });
    if (told != people.told_off.end()) {
        if (!more_than(now, told->at, kStrangerGrace) || foe != nullptr) return;
        log::info(log::kPeople, "mod menu: guard post: they would not leave: fought");
        people.foes.push_back(Foe{n, now, spot.post});
        return;
    }

    uint64_t model = natives::get_entity_model(n);
    log::info(log::kPeople, "mod menu: guard post: someone walked up: told off",
              {log::hex("model", model, 16), log::hex("side", side, 8)});
    natives::task_turn_ped_to_face_entity(spot.guard, n);
    natives::set_blocking_of_non_temporary_events(n);
    natives::set_ped_keep_task(n);
    natives::task_flee_ped(n, spot.guard);
    people.told_off.push_back(ToldOff{n, now});
    // The next post pass turns the guard back to its post's heading.
    if (Bodyguard* g = find_bodyguard(people, spot.guard)) {
        g->task = kTaskNone;
        g->last_task = now;
    }
}

}  // namespace

void post_pass(People& people, EntityHandle player, TimePoint now, Vec3 P) {
    const std::vector<GuardPost>& posts = load_posts(people);
    const size_t n = posts.size();
    const PassClock clock = start_pass_clock(now);
    // Only posts with a guard or chosen for manning have anything to do; the
    // others are not walked, so the pass costs what it works on.
    const std::vector<uint64_t> guarded = guarded_posts(people, n);
    const std::vector<uint64_t> to_man = posts_to_man(people, posts, guarded, now, P);
    std::vector<uint64_t> visit;
    std::set_union(guarded.begin(), guarded.end(), to_man.begin(), to_man.end(), std::back_inserter(visit));
    for (uint64_t i : visit) {
        // A copy: manning and removals below must not reach into the list.
        const GuardPost p = posts[i];
        watch_post(people, player, clock, P, i, p, std::binary_search(to_man.begin(), to_man.end(), i));
    }
}

void stranger_pass(People& people, EntityHandle player, TimePoint now) {
    // Only read: a long list is not copied every second.
    const std::vector<GuardPost>& posts = load_posts(people);
    std::vector<Spot> spots;
    for (const Bodyguard& b : people.bodyguards) {
        if (!b.active() || !b.post || b.off_post || b.target || *b.post >= posts.size()) continue;
        spots.push_back({b.ped, posts[*b.post].pos, *b.post});
    }

    std::erase_if(people.told_off, [&](const ToldOff& t) {
        return !natives::does_entity_exist(t.ped) || elapsed(now, t.at) >= kToldOffKept;
    });
    if (spots.empty()) return;

    uint32_t G = natives::get_ped_relationship_group_hash(player);
    for (EntityHandle n : nearby_peds(player)) {
        if (n == player || is_bodyguard_ped(people, n)) continue;
        if (!natives::does_entity_exist(n) || natives::is_entity_dead(n)) continue;
        if (natives::get_entity_health(n) < kLeastGuardHealth) continue;

        Vec3 at = natives::get_entity_coords(n);
        const Spot* nearest = nullptr;
        float best = 0.0f;
        for (const Spot& s : spots) {
            float d = distance(s.pos, at);
            if (nearest == nullptr || d < best) {
                nearest = &s;
                best = d;
            }
        }
        if (!(best <= kStrangerWithin)) continue;

        uint32_t side = 0;
        if (exempt(n, G, side)) continue;
        judge_stranger(people, now, n, *nearest, side);
    }
}

bool within_post_reach(const People& people, uint64_t post, Vec3 at) {
    if (!people.posts || post >= people.posts->size()) return false;
    return distance((*people.posts)[post].pos, at) <= kStrangerWithin;
}

}  // namespace wk
