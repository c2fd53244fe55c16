// Threat response: the threat step finds who was hurt, scans the peds around
// the player for attackers and keeps the foes current; the combat step gives
// one bodyguard a foe to fight, spreading bodyguards over foes nearest first.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "src/mods/people/people.h"

namespace wk {

inline constexpr float kScanWithin = 70.0f;     // peds farther than this are not scanned
inline constexpr float kCombatWithin = 35.0f;   // in combat closer than this counts
inline constexpr float kFoeDroppedAt = 105.0f;  // a foe this far or farther is dropped
inline constexpr Duration kFoeForgotten = seconds(8);
inline constexpr Duration kFightBusy = seconds(6);
inline constexpr float kFastVehicle = 3.0f;

// What a foe is to the bodyguards. A threat is everybody's foe for as long
// as the threat rules keep him (seen acting as one less than 8 s ago, closer
// than 105.0 to the player); a stranger who would not leave a post is that
// post's foe for as long as he keeps within its reach (seen there less than
// 8 s ago). One ped may be both; each part ends by its own rule, and he stays
// a foe while either lasts.
enum class FoeStanding : uint8_t {
    None,          // not a foe
    Threat,        // everybody's foe
    OfPost,        // his post's foe only
    ThreatAtPost,  // both
};

enum class FoeEvent : uint8_t {
    ActsAsThreat,   // the threat scan saw him attack or hurt one of us
    WouldNotLeave,  // the stranger pass: told off more than 6 s ago and still at a post
    ThreatLapsed,   // 8 s without acting as a threat, or 105.0 or more from the player
    LeftPost,       // 8 s out of his post's reach, or the post was removed
    Fell,           // dead, too weak, gone, or one of ours now
    Dismissed,      // the player dismissed his bodyguards: the post guards stay, and so do their stays
    // A threat seen within the reach of a post whose guard is on duty: he
    // is that post's foe too (a new stay there is fought, once).
    InPostReach,
};

struct FoeStep {
    FoeStanding next;
    bool fought;  // "they would not leave: fought" is written: a new stay at a post
};
FoeStep foe_step(FoeStanding s, FoeEvent e);

// The standing of an entry of foes (None for null).
FoeStanding standing_of(const Foe* f);
bool has_threat_part(FoeStanding s);
bool has_post_part(FoeStanding s);
// Makes the entry hold the standing: the parts it no longer has are cleared
// (the caller sets the time of a part it gains).
void set_standing(Foe& f, FoeStanding s);

// P is the player's position, G his relationship group.
void threat_step(People& people, EntityHandle player, TimePoint now, Vec3 P, uint32_t G);

// The foe order: the foes sorted by distance to P, nearest first, stable,
// as indexes into foes.
std::vector<uint32_t> foe_order_indexes(const People& people, Vec3 P);

// The foe entry of ped, or null.
Foe* find_foe(People& people, EntityHandle ped);

// Every bodyguard fights a threat; a stranger who would not leave a post is
// left to that post's guard on duty, so that nobody else is drawn away to it.
bool may_fight(const Bodyguard& b, const Foe& f);

// Who may fight which foe, worked out once for a pass: each foe is looked at
// once, so a pass costs in proportion to bodyguards plus foes, however many
// posts have strangers.
class FoeShares {
public:
    // Only for any_for.
    explicit FoeShares(const std::vector<Foe>& foes);
    // For the shares too: `order` is the foe order and `indexes` the place
    // in foes of each of its entries (foe_order_indexes); both must outlive
    // this.
    FoeShares(const std::vector<Foe>& foes, const std::vector<EntityHandle>& order,
              const std::vector<uint32_t>& indexes);

    // Whether there is a foe that b may fight.
    bool any_for(const Bodyguard& b) const;
    // The part of the order that b may fight: the foes of its own post first,
    // then everybody's foes, each in order. Refers to the shared list, or to
    // `scratch` when b has foes of its own post.
    const std::vector<EntityHandle>& share_of(const Bodyguard& b, std::vector<EntityHandle>& scratch) const;

    // Only with the order. Whether ped is a foe in b's share.
    bool in_share(const Bodyguard& b, EntityHandle ped) const;
    // The foe of b's share handed out fewest times so far in the tick (the
    // nearest, earliest in the share, among equal counts); b's share must
    // not be empty. The counts are kept per foe as they are handed out, so
    // a choice costs the foes of b's own post plus a step down a tree.
    EntityHandle least_taken(const Bodyguard& b) const;
    // The foe was handed out to one more bodyguard.
    void take(EntityHandle foe);

private:
    struct AtPost {
        uint64_t post;
        uint32_t place;  // in the order
        EntityHandle ped;
    };
    void sort_at_posts();
    void count_taken();
    // The foes of b's post when b is on duty there: [first, last) of at_posts_.
    std::pair<size_t, size_t> own(const Bodyguard& b) const;
    // Place in the order of the shared list's entry `at`.
    uint32_t shared_place(size_t at) const { return everyone_ != nullptr ? uint32_t(at) : threat_places_[at]; }

    bool with_order_ = false;
    bool any_threat_ = false;
    const std::vector<Foe>* foes_ = nullptr;
    const std::vector<uint32_t>* indexes_ = nullptr;
    // The whole order, when every foe is everybody's (no stranger of a post).
    const std::vector<EntityHandle>* everyone_ = nullptr;
    std::vector<EntityHandle> threats_;               // everybody's foes, in order
    std::vector<uint32_t> threat_places_;             // the place in the order of each of those
    std::vector<std::optional<uint64_t>> threat_at_;  // the post of each of those who is also a post's foe
    std::vector<AtPost> at_posts_;                    // foes of posts, by post, each post's in order
    std::vector<uint64_t> posts_;                     // only for any_for: the posts of foes, sorted
    HandleIndex place_of_;                            // the place in the order of each foe
    // How often each foe (by place) was handed out this tick, and over the
    // shared list (everyone_ or threats_) a tree of the least of each half,
    // leaves from tree_leaves_ on.
    std::vector<uint32_t> taken_;
    std::vector<int64_t> shared_at_;  // by place: the entry in the shared list, or -1
    std::vector<uint32_t> tree_;
    size_t tree_leaves_ = 0;
};

// One active bodyguard against the foes (its share not empty). `shares`
// hands out the foes and counts them; `fast` means it rides in the player's
// moving vehicle; `group` is the player's group of the tick.
void combat_step(Bodyguard& b, TimePoint now, FoeShares& shares, bool fast, const std::optional<EntityHandle>& group);

}  // namespace wk
