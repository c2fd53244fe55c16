// The upkeep tick: the one entry point through which the module looks after
// its people, once per script tick. It runs its passes in a fixed order, each
// at its own rhythm, and its expensive part at most every 300 ms.
#pragma once

#include "src/mods/people/people.h"

namespace wk {

inline constexpr Duration kUpkeepThrottle = ms(300);
inline constexpr Duration kPostCheckPeriod = seconds(3);
inline constexpr Duration kRemakeCheckPeriod = seconds(3);
inline constexpr Duration kRemakeStartDelay = seconds(10);  // after the first tick
inline constexpr Duration kStrangerCheckPeriod = seconds(1);
inline constexpr Duration kGroupSyncPeriod = seconds(2);
inline constexpr Duration kTargetSharePeriod = seconds(2);

// A timer is due when unset or when now is at or after its time point.
constexpr bool due(const OptTime& timer, TimePoint now) { return !timer || now >= *timer; }
// Arming sets it to now plus the period.
inline void arm(OptTime& timer, TimePoint now, Duration period) { timer = now + period; }

// One tick. `player` is the player's ped, non-zero and existing; `now` is the
// one clock reading of this tick, used by every pass.
void upkeep(People& people, EntityHandle player, TimePoint now);

}  // namespace wk
