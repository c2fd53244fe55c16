#include "src/mods/people/post_watch.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "src/lib/log.h"
#include "src/mods/natives/natives.h"
#include "src/mods/people/back_off.h"
#include "src/mods/people/guard_posts.h"
#include "src/mods/people/nearby_peds.h"
#include "src/mods/people/post_spots.h"
#include "src/mods/people/save_files.h"
#include "src/mods/people/threats.h"
#include "src/mods/people/weapons.h"

namespace wk {

namespace {

// The first active guard of each post, by post: built once for a pass, so
// that each post's guard is a binary search and not a walk of every
// bodyguard. Bodyguards added in the pass (mannings) come after these.
constexpr size_t kNone = size_t(-1);
class PostGuards {
public:
    explicit PostGuards(const People& people) {
        for (size_t k = 0; k < people.bodyguards.size(); ++k) {
            const Bodyguard& b = people.bodyguards[k];
            if (b.active() && b.post) guards_.push_back({*b.post, k});
        }
        std::sort(guards_.begin(), guards_.end(),
                  [](const Entry& a, const Entry& b) { return a.post != b.post ? a.post < b.post : a.k < b.k; });
    }
    // Index in bodyguards of post i's guard, or kNone.
    size_t of(uint64_t i) const {
        auto it = std::lower_bound(guards_.begin(), guards_.end(), i,
                                   [](const Entry& e, uint64_t post) { return e.post < post; });
        return it != guards_.end() && it->post == i ? it->k : kNone;
    }
    // The posts below n that have a guard, in order, each once.
    std::vector<uint64_t> posts_below(size_t n) const {
        std::vector<uint64_t> out;
        for (const Entry& e : guards_)
            if (e.post < n && (out.empty() || out.back() != e.post)) out.push_back(e.post);
        return out;
    }

private:
    struct Entry {
        uint64_t post;
        size_t k;
    };
    std::vector<Entry> guards_;
};

void delete_ped(EntityHandle ped) { natives::delete_ped(&ped); }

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

// Returns whether the guard is to be removed (it was far away and its ped
// is deleted); the pass removes such guards at its end, so that the indexes
// of the others stay as they are.
bool watch_post(People& people, EntityHandle player, const PassClock& clock, Vec3 P, uint64_t i, const GuardPost& p,
                bool man_it, const FoeShares& shares, size_t k) {
    const TimePoint now = clock.now;
    float dp = distance(p.pos, P);
    if (k == kNone) {
        // Earlier mannings of this pass may have waited for their models.
        if (man_it) man_post(people, i, p, player, clock.current(), Asker::upkeep);
        return false;
    }

    Bodyguard& g = people.bodyguards[k];
    if (g.staying) {
        float d = g.off_post ? distance(natives::get_entity_coords(g.ped), P) : dp;
        if (d > kRemoveGuardBeyond) {
            // The post stays and is manned again once the player comes back.
            delete_ped(g.ped);
            return true;
        }
    }
    if (shares.any_for(g) || g.target || g.off_post) return false;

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
    return false;
}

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

// What the stranger pass looks up for each stranger, hashed once for the
// pass (at the first stranger that needs it) and kept up as it appends.
struct StrangerLookups {
    std::optional<HandleIndex> foes;
    std::optional<HandleIndex> told_off;
};

void judge_stranger(People& people, TimePoint now, EntityHandle n, const Spot& spot, uint32_t side,
                    StrangerLookups& lookups) {
    if (!lookups.foes) lookups.foes.emplace(people.foes, [](const Foe& f) { return f.ped; });
    const int64_t foe = lookups.foes->find(n);
    const FoeStanding standing = standing_of(foe < 0 ? nullptr : &people.foes[size_t(foe)]);
    // Already fought for staying, whether or not he has acted as a threat
    // since: neither warned nor fought a second time while he stays.
    if (has_post_part(standing)) return;
    if (!lookups.told_off) lookups.told_off.emplace(people.told_off, [](const ToldOff& t) { return t.ped; });
    const int64_t told = lookups.told_off->find(n);
    if (told >= 0) {
        if (!more_than(now, people.told_off[size_t(told)].at, kStrangerGrace)) return;
        if (!foe_step(standing, FoeEvent::WouldNotLeave).fought) return;
        log::info(log::kPeople, "mod menu: guard post: they would not leave: fought");
        people.foes.push_back(Foe{n, std::nullopt, spot.post, now});
        lookups.foes->add(n, uint32_t(people.foes.size() - 1));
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
    lookups.told_off->add(n, uint32_t(people.told_off.size() - 1));
    // The next post pass turns the guard back to its post's heading.
    Bodyguard& g = people.bodyguards[spot.bodyguard];
    g.task = kTaskNone;
    g.last_task = now;
}

}  // namespace

void post_pass(People& people, EntityHandle player, TimePoint now, Vec3 P) {
    const std::vector<GuardPost>& posts = load_posts(people);
    const size_t n = posts.size();
    const PassClock clock = start_pass_clock(now);
    // Only posts with a guard or chosen for manning have anything to do; the
    // others are not walked, so the pass costs what it works on.
    const PostGuards guards(people);
    const std::vector<uint64_t> guarded = guards.posts_below(n);
    const std::vector<uint64_t> to_man = posts_to_man(people, posts, guarded, now, P);
    std::vector<uint64_t> visit;
    std::set_union(guarded.begin(), guarded.end(), to_man.begin(), to_man.end(), std::back_inserter(visit));
    // Nothing in the pass changes the foes.
    const FoeShares shares(people.foes);
    std::vector<size_t> removed;
    for (uint64_t i : visit) {
        // A copy: manning below must not reach into the list.
        const GuardPost p = posts[i];
        const size_t k = guards.of(i);
        if (watch_post(people, player, clock, P, i, p, std::binary_search(to_man.begin(), to_man.end(), i), shares, k))
            removed.push_back(k);
    }
    // Visited in order of posts: the guards' indexes come in any order.
    std::sort(removed.begin(), removed.end());
    size_t next = 0, kept = 0;
    for (size_t k = 0; k < people.bodyguards.size(); ++k) {
        if (next < removed.size() && removed[next] == k) {
            ++next;
            continue;
        }
        if (kept != k) people.bodyguards[kept] = std::move(people.bodyguards[k]);
        ++kept;
    }
    people.bodyguards.erase(people.bodyguards.begin() + int64_t(kept), people.bodyguards.end());
}

void stranger_pass(People& people, EntityHandle player, TimePoint now) {
    // Only read: a long list is not copied every second.
    const std::vector<GuardPost>& posts = load_posts(people);
    std::vector<Spot> spots = post_spots(people, posts, false);

    std::erase_if(people.told_off, [&](const ToldOff& t) {
        return !natives::does_entity_exist(t.ped) || elapsed(now, t.at) >= kToldOffKept;
    });
    if (spots.empty()) return;

    uint32_t G = natives::get_ped_relationship_group_hash(player);
    const BodyguardPeds ours(people);
    const SpotGrid grid(std::move(spots), kStrangerWithin);
    StrangerLookups lookups;
    for (EntityHandle n : nearby_peds(player)) {
        if (n == player || ours.holds(n)) continue;
        if (!natives::does_entity_exist(n) || natives::is_entity_dead(n)) continue;
        if (natives::get_entity_health(n) < kLeastGuardHealth) continue;

        const Spot* nearest = grid.nearest(natives::get_entity_coords(n), kStrangerWithin);
        if (nearest == nullptr) continue;

        uint32_t side = 0;
        if (exempt(n, G, side)) continue;
        judge_stranger(people, now, n, *nearest, side, lookups);
    }
}

std::vector<Spot> post_spots(const People& people, const std::vector<GuardPost>& posts, bool fighting_too) {
    std::vector<Spot> spots;
    for (size_t k = 0; k < people.bodyguards.size(); ++k) {
        const Bodyguard& b = people.bodyguards[k];
        if (!b.active() || !b.post || b.off_post || (b.target && !fighting_too) || *b.post >= posts.size()) continue;
        spots.push_back({b.ped, posts[*b.post].pos, *b.post, k});
    }
    return spots;
}

bool within_post_reach(const People& people, uint64_t post, Vec3 at) {
    if (!people.posts || post >= people.posts->size()) return false;
    return distance((*people.posts)[post].pos, at) <= kStrangerWithin;
}

}  // namespace wk
