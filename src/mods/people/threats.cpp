/*
 * Keeps one list of foes and shares them out among the bodyguards. A foe's standing is never
 * stored: it is read off two optional fields, seen and post, moved on by foe_step and written back
 * by set_standing. threat_step adds and refreshes entries, then prunes those that no rule keeps.
 * The survivors are sorted by distance, and a FoeShares built over that order answers who may
 * fight whom and which foe has been taken least. combat_step draws from it one bodyguard at a
 * time, so its counts carry from one bodyguard to the next. A FoeShares holds pointers and places
 * into the list, so the list must not change while one is in use.
 */
#include "src/mods/people/threats.h"

#include <algorithm>
#include <cstring>

#include "src/lib/log.h"
#include "src/mods/natives/natives.h"
#include "src/mods/people/nearby_peds.h"
#include "src/mods/people/ped_setup.h"
#include "src/mods/people/post_spots.h"
#include "src/mods/people/post_watch.h"

namespace wk {

namespace {

// Health of 21 still counts as living and 20 does not, even if the ped is not yet reported dead.
inline constexpr uint32_t kLeastHealth = 21;

bool living(EntityHandle ped) {
    return natives::does_entity_exist(ped) && !natives::is_entity_dead(ped) &&
           natives::get_entity_health(ped) >= kLeastHealth;
}

// A threat within the reach of a post whose guard is on duty becomes that
// post's foe too: when he stops he stays its foe while he keeps to it, and
// is never taken for a newcomer to be told off.
void at_post(People& people, Foe& f, Vec3 at, TimePoint now, std::optional<SpotGrid>& spots) {
    // A foe who has a post keeps that one, even when another is nearer now; keep_foe looks after
    // its time from then on.
    if (has_post_part(standing_of(&f))) return;
    // Built for the first threat that needs it and reused for the rest of the scan, as the
    // optional belongs to threat_step.
    if (!spots)
        spots.emplace(people.posts ? post_spots(people, *people.posts, true) : std::vector<Spot>{}, kStrangerWithin);
    const Spot* spot = spots->nearest(at, kStrangerWithin);
    if (spot == nullptr) return;
    // threat_step has just made him a threat and he has no post, so this step gives ThreatAtPost
    // and reports a new fight. The post and its time are filled in first because set_standing can
    // only clear parts.
    const FoeStep step = foe_step(standing_of(&f), FoeEvent::InPostReach);
    f.post = spot->post;
    f.at_post = now;
    set_standing(f, step.next);
    if (step.fought) log::info(log::kPeople, "mod menu: guard post: they would not leave: fought");
}

bool is_threat(const People& people, EntityHandle player, EntityHandle n, float d, uint32_t G,
               const std::vector<EntityHandle>& hurt) {
    // Combat counts only nearer than 35.0, while damage to one of the hurt counts at whatever
    // distance the ped was scanned.
    if (d < kCombatWithin && natives::is_ped_in_combat(n, player)) return true;
    for (EntityHandle h : hurt)
        if (natives::has_entity_been_damaged_by_entity(h, n)) return true;
    // Peds of the player's own relationship group are not threats merely for fighting a bodyguard,
    // though they are for fighting the player or for damage done.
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

// The prune of one foe: each part he has is kept by its own rule. False when
// nothing keeps him.
bool keep_foe(const People& people, const BodyguardPeds& ours, Foe& f, TimePoint now, Vec3 P) {
    // The events are applied to this local standing, while f.seen and f.post keep their old values
    // until set_standing at the end.
    FoeStanding s = standing_of(&f);
    if (!living(f.ped) || ours.holds(f.ped)) s = foe_step(s, FoeEvent::Fell).next;
    if (s == FoeStanding::None) return false;
    const bool threat_fresh = f.seen && elapsed(now, *f.seen) < kFoeForgotten;
    // A threat already forgotten needs no position.
    if (f.post || threat_fresh) {
        const Vec3 at = natives::get_entity_coords(f.ped);
        if (f.post) {
            // Within reach the time is renewed first, so the next test sees no time passed. Last
            // seen there at second 10, he keeps the post part at 17.9 and loses it at 18.
            if (within_post_reach(people, *f.post, at)) f.at_post = now;
            if (elapsed(now, f.at_post) >= kFoeForgotten) s = foe_step(s, FoeEvent::LeftPost).next;
        }
        // Written as a negation so that a distance that is not a number also ends the threat part.
        if (f.seen && !(threat_fresh && distance(at, P) < kFoeDroppedAt)) s = foe_step(s, FoeEvent::ThreatLapsed).next;
    } else if (f.seen) {
        s = foe_step(s, FoeEvent::ThreatLapsed).next;
    }
    set_standing(f, s);
    return s != FoeStanding::None;
}

}  // namespace

// Pure table of transitions: it touches no entry, and an event that does not concern the present
// standing returns it unchanged. The caller applies the result with set_standing and logs when
// fought is true.
FoeStep foe_step(FoeStanding s, FoeEvent e) {
    using S = FoeStanding;
    switch (e) {
        case FoeEvent::ActsAsThreat:
            return {s == S::OfPost || s == S::ThreatAtPost ? S::ThreatAtPost : S::Threat, false};
        case FoeEvent::WouldNotLeave:
            // A foe already, of his post or of everybody: no second line.
            return s == S::None ? FoeStep{S::OfPost, true} : FoeStep{s, false};
        case FoeEvent::ThreatLapsed:
            return {s == S::ThreatAtPost ? S::OfPost : s == S::Threat ? S::None : s, false};
        case FoeEvent::LeftPost:
            return {s == S::ThreatAtPost ? S::Threat : s == S::OfPost ? S::None : s, false};
        case FoeEvent::Fell:
            return {S::None, false};
        case FoeEvent::Dismissed:
            // Only the threat part goes: ThreatAtPost becomes OfPost, and a plain Threat becomes
            // None.
            return {has_post_part(s) ? S::OfPost : S::None, false};
        case FoeEvent::InPostReach:
            return s == S::Threat ? FoeStep{S::ThreatAtPost, true} : FoeStep{s, false};
    }
    return {s, false};
}

// The two optionals map one to one onto the four standings, so an entry cannot disagree with its
// standing.
FoeStanding standing_of(const Foe* f) {
    if (f == nullptr) return FoeStanding::None;
    if (f->seen) return f->post ? FoeStanding::ThreatAtPost : FoeStanding::Threat;
    return f->post ? FoeStanding::OfPost : FoeStanding::None;
}

bool has_threat_part(FoeStanding s) { return s == FoeStanding::Threat || s == FoeStanding::ThreatAtPost; }
bool has_post_part(FoeStanding s) { return s == FoeStanding::OfPost || s == FoeStanding::ThreatAtPost; }

// Passing Threat for an entry without seen leaves it at None until the caller sets the time.
void set_standing(Foe& f, FoeStanding s) {
    if (!has_threat_part(s)) f.seen.reset();
    if (!has_post_part(s)) f.post.reset();
}

Foe* find_foe(People& people, EntityHandle ped) { return const_cast<Foe*>(foe_of(people.foes, ped)); }

// f.post is tested before the comparison because two empty optionals are equal, which would match
// a bodyguard without a post to a foe without one.
bool may_fight(const Bodyguard& b, const Foe& f) { return f.seen || (f.post && b.post == f.post && !b.off_post); }

namespace {
size_t count_of_posts(const std::vector<Foe>& foes) {
    return size_t(std::count_if(foes.begin(), foes.end(), [](const Foe& f) { return f.post.has_value(); }));
}
}  // namespace

FoeShares::FoeShares(const std::vector<Foe>& foes) {
    any_threat_ = std::any_of(foes.begin(), foes.end(), [](const Foe& f) { return f.seen.has_value(); });
    // posts_ stays empty here, which is harmless because any_for answers from any_threat_ before
    // looking at it.
    if (any_threat_) return;  // every bodyguard has a foe to fight
    posts_.reserve(count_of_posts(foes));
    for (const Foe& f : foes)
        if (f.post) posts_.push_back(*f.post);
    std::sort(posts_.begin(), posts_.end());
}

// order and indexes must run in parallel: entry i of both is the same foe, and i is the place by
// which the counts are kept.
FoeShares::FoeShares(const std::vector<Foe>& foes, const std::vector<EntityHandle>& order,
                     const std::vector<uint32_t>& indexes)
    : with_order_(true), foes_(&foes), indexes_(&indexes), place_of_(order, [](EntityHandle h) { return h; }) {
    any_threat_ = std::any_of(foes.begin(), foes.end(), [](const Foe& f) { return f.seen.has_value(); });
    const size_t at_posts = count_of_posts(foes);
    // With no post parts, everybody may fight every foe, so the order itself serves as the shared
    // list and nothing is copied.
    if (at_posts == 0) {
        everyone_ = &order;
        count_taken();
        return;
    }
    at_posts_.reserve(at_posts);
    threats_.reserve(foes.size());
    threat_at_.reserve(foes.size());
    // Walking in foe order keeps both lists nearest first. A foe with both parts enters both under
    // the same place, so he has one count whichever list he is chosen from.
    for (size_t place = 0; place < indexes.size(); ++place) {
        const Foe& f = foes[indexes[place]];
        if (f.seen) {
            threats_.push_back(f.ped);
            threat_places_.push_back(uint32_t(place));
            threat_at_.push_back(f.post);
        }
        if (f.post) at_posts_.push_back({*f.post, uint32_t(place), f.ped});
    }
    sort_at_posts();
    count_taken();
}

// Needs the shared list complete, since its size fixes the tree. Three shared foes give 4 leaves
// at nodes 4 to 7: three zeros and one maximum, with the least of all at node 1. An empty list
// gives a single maximum leaf, which is also the root.
void FoeShares::count_taken() {
    const size_t places = indexes_->size();
    const size_t shared = everyone_ != nullptr ? everyone_->size() : threats_.size();
    taken_.assign(places, 0);
    shared_at_.assign(places, -1);
    for (size_t at = 0; at < shared; ++at) shared_at_[shared_place(at)] = int64_t(at);
    tree_leaves_ = 1;
    while (tree_leaves_ < shared) tree_leaves_ *= 2;
    // Leaves past the list never win.
    tree_.assign(2 * tree_leaves_, UINT32_MAX);
    for (size_t at = 0; at < shared; ++at) tree_[tree_leaves_ + at] = 0;
    // Children have higher numbers than their parent, so going downwards finds them ready. The
    // loop stops at 0, before the unsigned counter could wrap.
    for (size_t n = tree_leaves_ - 1; n >= 1; --n) tree_[n] = std::min(tree_[2 * n], tree_[2 * n + 1]);
}

bool FoeShares::in_share(const Bodyguard& b, EntityHandle ped) const {
    const int64_t place = place_of_.find(ped);
    return place >= 0 && may_fight(b, (*foes_)[(*indexes_)[size_t(place)]]);
}

EntityHandle FoeShares::least_taken(const Bodyguard& b) const {
    // The foes of its own post come first in the share: one of them wins
    // over an everybody's foe taken as often.
    auto [first, last] = own(b);
    std::optional<size_t> best_own;
    // The strict comparison keeps the earliest of equals, which is the nearest, as each post's
    // foes are in order.
    for (size_t i = first; i < last; ++i)
        if (!best_own || taken_[at_posts_[i].place] < taken_[at_posts_[*best_own].place]) best_own = i;
    const size_t shared = everyone_ != nullptr ? everyone_->size() : threats_.size();
    // The leftmost least leaf: down the tree, left while it holds the least.
    std::optional<size_t> best_shared;
    if (shared > 0) {
        // With counts 1, 0, 0 the walk goes from node 1 to 2 on a tie, then to 5 because node 4
        // holds 1: the second foe is chosen.
        size_t n = 1;
        while (n < tree_leaves_) n = tree_[2 * n] <= tree_[2 * n + 1] ? 2 * n : 2 * n + 1;
        best_shared = n - tree_leaves_;
    }
    // tree_[1] is the least count in the whole shared list, and a tie goes to the post's own foe.
    if (best_own && (!best_shared || taken_[at_posts_[*best_own].place] <= tree_[1])) return at_posts_[*best_own].ped;
    return everyone_ != nullptr ? (*everyone_)[*best_shared] : threats_[*best_shared];
}

void FoeShares::take(EntityHandle foe) {
    const int64_t place = place_of_.find(foe);
    // A handle that is not in the order, such as an old target no longer a foe, is simply not
    // counted.
    if (place < 0) return;
    const uint32_t count = ++taken_[size_t(place)];
    const int64_t at = shared_at_[size_t(place)];
    // A foe of a post alone has no leaf; his count in taken_ is enough, as least_taken reads it
    // directly.
    if (at < 0) return;
    size_t n = tree_leaves_ + size_t(at);
    tree_[n] = count;
    // Only the nodes above the changed leaf can differ, so the walk recomputes those up to the
    // root.
    for (n /= 2; n >= 1; n /= 2) tree_[n] = std::min(tree_[2 * n], tree_[2 * n + 1]);
}

void FoeShares::sort_at_posts() {
    // By post, each post's in order: (post, place) packed into one key sorts
    // in a few instructions a step. A list of posts never holds 2^32.
    const bool packs =
        std::all_of(at_posts_.begin(), at_posts_.end(), [](const AtPost& a) { return a.post >> 32 == 0; });
    if (!packs) {
        std::sort(at_posts_.begin(), at_posts_.end(), [](const AtPost& a, const AtPost& b) {
            return a.post != b.post ? a.post < b.post : a.place < b.place;
        });
        return;
    }
    std::vector<uint64_t> keys;
    keys.reserve(at_posts_.size());
    // Post 5 at place 2 becomes 0x0000000500000002: after post 5 at place 1, and before post 6 at
    // place 0.
    for (const AtPost& a : at_posts_) keys.push_back(a.post << 32 | a.place);
    std::sort(keys.begin(), keys.end());
    for (size_t i = 0; i < keys.size(); ++i) {
        const uint32_t place = uint32_t(keys[i]);
        // The key has no room for the ped, so he is looked up again through his place.
        at_posts_[i] = AtPost{keys[i] >> 32, place, (*foes_)[(*indexes_)[place]].ped};
    }
}

// Relies on at_posts_ being sorted by post. An equal pair means no foes of its own, which also
// covers a bodyguard without a post or off it.
std::pair<size_t, size_t> FoeShares::own(const Bodyguard& b) const {
    if (!b.post || b.off_post || at_posts_.empty()) return {0, 0};
    auto first = std::lower_bound(at_posts_.begin(), at_posts_.end(), *b.post,
                                  [](const AtPost& a, uint64_t p) { return a.post < p; });
    auto last = first;
    while (last != at_posts_.end() && last->post == *b.post) ++last;
    return {size_t(first - at_posts_.begin()), size_t(last - at_posts_.begin())};
}

bool FoeShares::any_for(const Bodyguard& b) const {
    if (any_threat_) return true;
    if (!b.post || b.off_post) return false;
    // Each constructor fills a different list: posts_ without the order, at_posts_ with it.
    if (!with_order_) return std::binary_search(posts_.begin(), posts_.end(), *b.post);
    auto [first, last] = own(b);
    return first != last;
}

// The result may refer to scratch, so it holds only until scratch is next used or destroyed.
const std::vector<EntityHandle>& FoeShares::share_of(const Bodyguard& b, std::vector<EntityHandle>& scratch) const {
    if (everyone_ != nullptr) return *everyone_;
    auto [first, last] = own(b);
    if (first == last) return threats_;
    scratch.clear();
    for (size_t i = first; i < last; ++i) scratch.push_back(at_posts_[i].ped);
    // A threat who is also a foe of this post is already among its own.
    for (size_t i = 0; i < threats_.size(); ++i)
        if (threat_at_[i] != b.post) scratch.push_back(threats_[i]);
    return scratch;
}

void threat_step(People& people, EntityHandle player, TimePoint now, Vec3 P, uint32_t G) {
    std::vector<EntityHandle> hurt;
    if (natives::has_entity_been_damaged_by_any_ped(player)) hurt.push_back(player);
    for (const Bodyguard& b : people.bodyguards)
        if (b.active() && natives::has_entity_been_damaged_by_any_ped(b.ped)) hurt.push_back(b.ped);
    if (!hurt.empty()) {
        // The player is in hurt at most once, so a smaller count than the list means he was hit:
        // with him and two guards, 2 of 3.
        uint64_t guards_hurt =
            uint64_t(std::count_if(hurt.begin(), hurt.end(), [&](EntityHandle h) { return h != player; }));
        bool you = guards_hurt != hurt.size();
        log::info(log::kPeople, "mod menu: bodyguards: someone was hurt",
                  {log::boolean("you", you), log::uinteger("guards", guards_hurt)});
    }

    std::vector<EntityHandle> around = nearby_peds(player);
    // Nothing in the step adds or removes bodyguards.
    const BodyguardPeds ours(people);
    std::optional<HandleIndex> foe_at;  // made at the first threat, as are the spots
    std::optional<SpotGrid> spots;
    for (EntityHandle n : around) {
        if (n == player || ours.holds(n) || !living(n)) continue;
        const Vec3 at = natives::get_entity_coords(n);
        float d = distance(at, P);
        // The negated form also skips a ped whose distance is not a number.
        if (!(d <= kScanWithin)) continue;
        if (!is_threat(people, player, n, d, G, hurt)) continue;
        // A stranger of a post who acts as a threat becomes everybody's foe
        // as well, and stays his post's foe while he keeps to it.
        if (!foe_at) foe_at.emplace(people.foes, [](const Foe& f) { return f.ped; });
        const int64_t known = foe_at->find(n);
        if (known < 0) {
            // Added with neither part, so his standing is None until seen is set below. The index
            // learns of him at once, so a second mention of the same ped finds this entry.
            people.foes.push_back(Foe{n, std::nullopt});
            foe_at->add(n, uint32_t(people.foes.size() - 1));
        }
        // Taken after the push, which may move the whole vector.
        Foe& f = known < 0 ? people.foes.back() : people.foes[size_t(known)];
        set_standing(f, foe_step(standing_of(&f), FoeEvent::ActsAsThreat).next);
        // Must come before at_post, which reads the standing from seen: a new foe would otherwise
        // still be None and gain no post.
        f.seen = now;
        at_post(people, f, at, now, spots);
    }

    // The same hit must not be counted again at the next tick.
    for (EntityHandle h : hurt) natives::clear_entity_last_damage_entity(h);

    // Survivors are moved down in place, keeping their relative order; kept never passes i, so no
    // unread entry is overwritten.
    size_t kept = 0;
    for (size_t i = 0; i < people.foes.size(); ++i) {
        Foe f = people.foes[i];
        if (keep_foe(people, ours, f, now, P)) people.foes[kept++] = f;
    }
    people.foes.erase(people.foes.begin() + int64_t(kept), people.foes.end());

    uint64_t A = around.size();
    uint64_t foes = people.foes.size();
    // Logged when the number of foes changes or the surroundings turn from empty to not empty or
    // back; going from 5 peds to 7 is silent.
    if ((A == 0) != (people.last_peds_around == 0) || foes != people.last_foes) {
        log::info(log::kPeople, "mod menu: bodyguards: threats",
                  {log::uinteger("peds_around", A), log::uinteger("foes", foes)});
        people.last_peds_around = A;
        people.last_foes = foes;
    }
}

std::vector<uint32_t> foe_order_indexes(const People& people, Vec3 P) {
    // Each foe's distance as an unsigned key that orders as the distances'
    // total order does, above its index: one plain sort of the keys is the
    // stable sort of the foes by distance.
    std::vector<uint64_t> keys;
    keys.reserve(people.foes.size());
    for (size_t i = 0; i < people.foes.size(); ++i) {
        const float d = distance(natives::get_entity_coords(people.foes[i].ped), P);
        uint32_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        // Setting the sign bit puts positives above negatives, and inverting negatives reverses
        // their order. 2.0 is 0x40000000 and becomes 0xC0000000; -1.0 is 0xBF800000 and becomes
        // 0x407FFFFF.
        bits = (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
        keys.push_back(uint64_t(bits) << 32 | uint32_t(i));
    }
    std::sort(keys.begin(), keys.end());
    std::vector<uint32_t> order;
    order.reserve(keys.size());
    // The cast drops the distance half and leaves the index.
    for (uint64_t k : keys) order.push_back(uint32_t(k));
    return order;
}

void combat_step(Bodyguard& b, TimePoint now, FoeShares& shares, bool fast, const std::optional<EntityHandle>& group) {
    // Out of the player's group while fighting; the group sync takes it back
    // once the foes are gone.
    if (group && natives::is_ped_group_member(b.ped, *group)) {
        natives::remove_ped_from_group(b.ped);
        natives::remove_ped_defensive_area(b.ped);
    }
    // A bodyguard in the fast vehicle has left the group but is given no foe, and adds nothing to
    // the counts.
    if (fast) return;

    // A target already held is kept and counted too, so those who choose later see it as taken.
    EntityHandle t = b.target ? *b.target : shares.least_taken(b);
    shares.take(t);
    bool same = b.target && *b.target == t;
    bool busy = natives::is_ped_shooting(b.ped) || (b.last_task && elapsed(now, *b.last_task) < kFightBusy);
    // Repeating the order would restart a fight under way. Told 4 s ago and not yet in combat, it
    // is left alone; from 6 s on, if neither shooting nor in combat with the target, it is told
    // again.
    if (same && (busy || natives::is_ped_in_combat(b.ped, t))) return;

    bool armed = natives::is_ped_armed(b.ped);
    bool shooting = natives::is_ped_shooting(b.ped);
    uint32_t best = natives::get_best_ped_weapon(b.ped);
    if (!armed && best != 0) natives::set_current_ped_weapon(b.ped, best);
    // Read again after the draw so that the log shows whether it took effect.
    bool armed_now = natives::is_ped_armed(b.ped);
    log::info(log::kPeople, "mod menu: bodyguard: told to fight",
              {log::boolean("lost", !same), log::boolean("armed", armed), log::boolean("armed_now", armed_now),
               log::boolean("shooting", shooting), log::hex("best", best, 8)});

    b.target = t;
    b.task = kTaskNone;
    // Starts the 6 s during which the same target is not ordered again.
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
