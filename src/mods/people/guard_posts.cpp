#include "src/mods/people/guard_posts.h"

#include <algorithm>
#include <compare>
#include <vector>

#include "src/lib/log.h"
#include "src/mods/natives/natives.h"
#include "src/mods/people/back_off.h"
#include "src/mods/people/hiring.h"
#include "src/mods/people/nearby_peds.h"
#include "src/mods/people/ped_setup.h"
#include "src/mods/people/save_files.h"

namespace wk {

namespace {

// Distances compare in the floats' total order, so a NaN from a broken
// position sorts last instead of breaking the sort.
bool nearer(float a, float b) { return std::strong_order(a, b) < 0; }

void delete_ped(EntityHandle ped) { natives::delete_ped(&ped); }

struct Candidate {
    EntityHandle ped;
    float distance;
};

std::vector<Candidate> guard_candidates(const People& people, const GuardPost& post, EntityHandle player) {
    std::vector<Candidate> found;
    for (EntityHandle n : nearby_peds(player)) {
        // The player is never made a guard, and a ped the game lists twice is
        // one candidate, not an extra copy of itself to delete.
        if (n == player || is_bodyguard_ped(people, n)) continue;
        if (std::any_of(found.begin(), found.end(), [&](const Candidate& c) { return c.ped == n; })) continue;
        if (!natives::does_entity_exist(n) || natives::is_entity_dead(n)) continue;
        if (natives::get_entity_health(n) < kLeastGuardHealth) continue;
        if (natives::get_entity_model(n) != post.model) continue;
        float d = distance(natives::get_entity_coords(n), post.pos);
        if (d < kGuardSearchRadius) found.push_back({n, d});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Candidate& a, const Candidate& b) { return nearer(a.distance, b.distance); });
    return found;
}

}  // namespace

std::string place_post(People& people, uint64_t model, EntityHandle player, uint64_t loadout, TimePoint now) {
    Vec3 pos = natives::get_entity_coords(player);
    float heading = natives::get_entity_heading(player);
    std::vector<GuardPost>& posts = load_posts(people);
    for (const GuardPost& p : posts)
        if (distance(p.pos, pos) < kPostTooClose) return kPostHereAlreadyText;

    GuardPost post{pos, model, loadout, heading};
    posts.push_back(post);
    // Saving may bring in the posts of a file that could not be read before;
    // they come after this one.
    uint64_t index = posts.size() - 1;
    save_posts(people);
    uint64_t count = posts.size();
    man_post(people, index, post, player, now, Asker::menu);
    return "Guard posted here (" + std::to_string(count) + " posts)";
}

std::string remove_nearest_post(People& people, EntityHandle player, TimePoint now) {
    Vec3 pos = natives::get_entity_coords(player);
    std::vector<GuardPost>& posts = load_posts(people);
    if (posts.empty()) return kNoPostsText;

    uint64_t nearest = 0;
    float best = distance(posts[0].pos, pos);
    for (uint64_t i = 1; i < posts.size(); ++i) {
        float d = distance(posts[i].pos, pos);
        if (nearer(d, best)) {
            best = d;
            nearest = i;
        }
    }
    posts.erase(posts.begin() + int64_t(nearest));
    save_posts(people);
    drop_post_back_off(people, nearest);

    // The removed post's guard is deleted and marked long down, so the sweep
    // below drops it even when the game kept the ped.
    for (Bodyguard& b : people.bodyguards) {
        if (!b.post) continue;
        if (*b.post == nearest) {
            delete_ped(b.ped);
            b.down_since = now - seconds(60);
        } else if (*b.post > nearest) {
            --*b.post;
        }
    }
    // Strangers who would not leave the removed post have nothing left to
    // keep away from; those of later posts follow their post's new index.
    std::erase_if(people.foes, [&](const Foe& f) { return f.post == nearest; });
    for (Foe& f : people.foes)
        if (f.post && *f.post > nearest) --*f.post;
    std::erase_if(people.bodyguards, [&](const Bodyguard& b) {
        if (!natives::does_entity_exist(b.ped)) return true;
        return b.down_since && elapsed(now, *b.down_since) >= seconds(30);
    });
    return kPostRemovedText;
}

void man_post(People& people, uint64_t index, const GuardPost& post, EntityHandle player, TimePoint now, Asker asker) {
    const PassClock clock = start_pass_clock(now);
    std::vector<Candidate> found = guard_candidates(people, post, player);
    if (found.size() >= 2) {
        for (size_t i = 1; i < found.size(); ++i) delete_ped(found[i].ped);
        log::info(log::kPeople, "mod menu: guard post: extra copies removed",
                  {log::uinteger("post", index), log::uinteger("removed", found.size() - 1)});
    }

    EntityHandle guard;
    if (!found.empty()) {
        guard = found[0].ped;
        log::info(log::kPeople, "mod menu: guard post: its guard taken back", {log::uinteger("post", index)});
    } else {
        SpawnResult made = spawn_guard_ped(people, post.model, post.pos, post.heading, asker);
        if (made.put_off) return;
        if (!made.ok()) {
            log::info(log::kPeople, "mod menu: guard post: the game did not make its guard",
                      {log::uinteger("post", index)});
            // Counted from the end of the wait for the model.
            note_failure(post_back_off(people, index), clock.current());
            return;
        }
        guard = made.ped;
    }

    forget_post_back_off(people, index);
    set_up_post_guard(guard, player, post);
    Bodyguard b = new_bodyguard(guard);
    b.post = index;
    b.last_task = now;
    b.staying = true;
    b.task = kTaskHold;
    people.bodyguards.push_back(b);
    log::info(log::kPeople, "mod menu: guard post: manned", {log::uinteger("post", index)});
}

}  // namespace wk
