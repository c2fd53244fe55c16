// Keeping the bodyguard list true to the game and to bodyguards.txt: the
// remake pass (takes back or makes again remembered hires), the keep pass
// (drops vanished peds, marks and later removes fallen ones) and the group
// sync (the player's relationship side and group).
#pragma once

#include <cstdint>

#include "src/mods/people/people.h"

namespace wk {

inline constexpr uint32_t kLeastAliveHealth = 21;  // health 20 or less is down
inline constexpr Duration kBodyRemovedAfter = seconds(10);
inline constexpr const char* kBodyguardDownText = "Bodyguard down";

// Takes back, in list order, remembered hires whose peds still live in this
// game process, up to the first hire that must be made again and is not
// backed off (back_off.h); makes that one again and ends.
void remake_pass(People& people, EntityHandle player, TimePoint now);

// Drops bodyguards whose peds are gone, marks fallen ones down (with the
// notice; a hired one loses its hire), and deletes a body down for more than
// 10 s.
void keep_pass(People& people, TimePoint now);

// Puts every active bodyguard on the player's side (when G is not zero) and,
// while there are no foes, re-applies the combat profile and brings the
// following ones into the player's group.
void group_sync(People& people, EntityHandle player, uint32_t side);

}  // namespace wk
