/*
 * Keeps the waits after failures in two lists of People: one searched by the whole hire record,
 * the other indexed by post number. A failed attempt fetches or creates its entry and hands it to
 * note_failure; the two queries add nothing, and a success erases the hire's entry or resets the
 * post's.
 */
#include "src/mods/people/back_off.h"

#include <algorithm>

#include "src/platform/platform.h"

namespace wk {

void note_failure(BackOff& b, TimePoint at) {
    // Failures in a row wait 30, 60, 120, 240 and then 300 s, since 480 is over the cap.
    b.wait = b.wait == 0 ? kFirstBackOff : std::min(b.wait * 2, kLongestBackOff);
    b.until = at + b.wait;
}

BackOff& hire_back_off(People& people, const HireRecord& hire) {
    for (HireBackOff& e : people.hire_back_offs)
        if (e.hire == hire) return e.back_off;
    people.hire_back_offs.push_back(HireBackOff{hire, {}});
    return people.hire_back_offs.back().back_off;
}

bool hire_backing_off(const People& people, const HireRecord& hire, TimePoint now) {
    for (const HireBackOff& e : people.hire_back_offs)
        if (e.hire == hire) return backing_off(e.back_off, now);
    return false;
}

void forget_hire_back_off(People& people, const HireRecord& hire) {
    std::erase_if(people.hire_back_offs, [&](const HireBackOff& e) { return e.hire == hire; });
}

void keep_hire_back_offs_of(People& people, const std::vector<HireRecord>& hires) {
    std::erase_if(people.hire_back_offs,
                  [&](const HireBackOff& e) { return std::find(hires.begin(), hires.end(), e.hire) == hires.end(); });
}

BackOff& post_back_off(People& people, uint64_t index) {
    // Index 3 on an empty list makes four entries, the new ones not backing off.
    if (people.post_back_offs.size() <= index) people.post_back_offs.resize(index + 1);
    return people.post_back_offs[index];
}

bool post_backing_off(const People& people, uint64_t index, TimePoint now) {
    return index < people.post_back_offs.size() && backing_off(people.post_back_offs[index], now);
}

void forget_post_back_off(People& people, uint64_t index) {
    if (index < people.post_back_offs.size()) people.post_back_offs[index] = BackOff{};
}

void drop_post_back_off(People& people, uint64_t index) {
    if (index < people.post_back_offs.size())
        people.post_back_offs.erase(people.post_back_offs.begin() + int64_t(index));
}

// With now at 100 s and 5 s passed since started, this gives 105 s.
TimePoint PassClock::current() const { return now + elapsed(platform::monotonic_now(), started); }

PassClock start_pass_clock(TimePoint now) { return PassClock{now, platform::monotonic_now()}; }

}  // namespace wk
