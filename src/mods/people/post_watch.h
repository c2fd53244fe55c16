// The guard post watch: the post pass mans unmanned posts near the player,
// removes far-away staying guards and walks guards back to their spots; the
// stranger pass tells peds who come close to a post to go away and makes
// foes of those who stay.
#pragma once

#include <vector>

#include "src/mods/people/people.h"
#include "src/mods/people/post_spots.h"

namespace wk {

inline constexpr float kManPostWithin = 120.0f;      // a post closer than this to the player is manned
inline constexpr float kRemoveGuardBeyond = 250.0f;  // a staying guard farther than this is removed
inline constexpr float kOnSpotWithin = 1.2f;         // a guard at most this far from its spot is on it
inline constexpr Duration kWalkBackRenew = seconds(20);
inline constexpr float kStrangerWithin = 6.0f;  // a stranger at most this far from a post is told off
inline constexpr Duration kStrangerGrace = seconds(6);
inline constexpr Duration kToldOffKept = seconds(60);
inline constexpr size_t kMostManningsPerPass = 4;    // the rest wait for later passes
inline constexpr size_t kMostPostsLookedAt = 20000;  // per pass, for manning; a longer list is gone through in turns

// P is the player's position of the tick. Mans at most four posts, skipping
// those backed off (back_off.h).
void post_pass(People& people, EntityHandle player, TimePoint now, Vec3 P);

void stranger_pass(People& people, EntityHandle player, TimePoint now);

// The spots of the posts whose guards are on duty there (active, not taken
// off the post), in list order; with `fighting_too` false, only those of
// guards without a foe to fight (the guards who judge strangers).
std::vector<Spot> post_spots(const People& people, const std::vector<GuardPost>& posts, bool fighting_too);

// Whether `at` lies within the stranger pass's reach of post `post`'s spot
// (false for a post that is not there).
bool within_post_reach(const People& people, uint64_t post, Vec3 at);

}  // namespace wk
