// Guard posts: placing one where the player stands, removing the one nearest
// to him, and manning a post with a guard found nearby or newly made.
#pragma once

#include <cstdint>
#include <string>

#include "src/mods/people/model_waits.h"
#include "src/mods/people/people.h"

namespace wk {

inline constexpr float kPostTooClose = 1.5f;       // an existing post closer than this blocks a new one
inline constexpr float kGuardSearchRadius = 3.0f;  // a post's guard is looked for within this
inline constexpr uint32_t kLeastGuardHealth = 21;  // health a ped needs to be taken as a guard

inline constexpr const char* kPostHereAlreadyText = "There is a post right here already";
inline constexpr const char* kNoPostsText = "No guard posts";
inline constexpr const char* kPostRemovedText = "Guard post removed";

// Places a post at the player's position and heading, saves the posts and
// mans the new post. Returns the message ("Guard posted here (N posts)").
std::string place_post(People& people, uint64_t model, EntityHandle player, uint64_t loadout, TimePoint now);

// Removes the post nearest to the player (however far), deletes its guard,
// renumbers the guards of later posts and saves the posts. Returns the message.
std::string remove_nearest_post(People& people, EntityHandle player, TimePoint now);

// Mans post `index` (a copy of the post is passed so the caller may walk a
// copy of the list): takes back a guard of the post's model standing nearby,
// deleting extra copies, or makes a new one. A post whose guard cannot be made
// stays unmanned; only the log says so.
// A spawn the upkeep may not wait for now is put off: the post stays unmanned
// and backs off nothing.
void man_post(People& people, uint64_t index, const GuardPost& post, EntityHandle player, TimePoint now, Asker asker);

}  // namespace wk
