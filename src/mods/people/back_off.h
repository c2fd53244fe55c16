// Holding back from what the game could not make. A remembered hire or a post
// whose guard could not be made is not tried again for 30 s, and each further
// failure in a row doubles that, up to 5 minutes; a success forgets it. The
// waits live in People for the run.
//
// Passes that wait for a model run past their `now`; pass_clock tells how far.
#pragma once

#include <vector>

#include "src/mods/people/people.h"

namespace wk {

inline constexpr Duration kFirstBackOff = seconds(30);
inline constexpr Duration kLongestBackOff = seconds(300);

// True while `b` says not to try yet.
constexpr bool backing_off(const BackOff& b, TimePoint now) { return b.until && now < *b.until; }

// A failure at `at`: the next try waits 30 s, or twice the last wait.
void note_failure(BackOff& b, TimePoint at);

// The back-off of one remembered hire (added, not backing off, when it has none).
BackOff& hire_back_off(People& people, const HireRecord& hire);
// Whether the hire is backed off at now.
bool hire_backing_off(const People& people, const HireRecord& hire, TimePoint now);
// A hire that was made again, or one that is no longer in `hires`, is forgotten.
void forget_hire_back_off(People& people, const HireRecord& hire);
void keep_hire_back_offs_of(People& people, const std::vector<HireRecord>& hires);

// The back-off of post `index` (its entry grows the list when needed).
BackOff& post_back_off(People& people, uint64_t index);
bool post_backing_off(const People& people, uint64_t index, TimePoint now);
// Post `index` was manned.
void forget_post_back_off(People& people, uint64_t index);
// Post `index` left the list: later posts' back-offs move down with them.
void drop_post_back_off(People& people, uint64_t index);

// A pass's own time: its `now` moved on by what the clock says has passed
// since `started` (read when the pass began), that is, by the frames it
// yielded while a model loaded.
struct PassClock {
    TimePoint now;
    TimePoint started;
    TimePoint current() const;
};
PassClock start_pass_clock(TimePoint now);

}  // namespace wk
