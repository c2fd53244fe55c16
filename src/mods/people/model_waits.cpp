/*
 * Paces the upkeep's waits for models by counting the time they take. begin_wait_pass must run
 * first in a pass: it zeroes the pass's count and sets the base that wait_clock measures from. A
 * spawn then asks ask_to_wait, and reports its wait through wait_ended or wait_cut. The time
 * counted there limits later waits of the same pass at once, and becomes a rest when the next pass
 * begins.
 */
#include "src/mods/people/model_waits.h"

#include <algorithm>

#include "src/mods/people/back_off.h"
#include "src/platform/platform.h"

namespace wk {

namespace {

// A template so that const and mutable waits share one search. The pointer goes stale once models
// grows or shrinks.
template <typename Waits>
auto* find_model(Waits& w, uint64_t model) {
    auto it = std::find_if(w.models.begin(), w.models.end(), [&](const ModelBackOff& m) { return m.model == model; });
    return it == w.models.end() ? nullptr : &*it;
}

}  // namespace

namespace {

Duration length(const WaitSpan& s) { return elapsed(s.ended, s.started); }

// The upkeep's time in waits, counted for the pace.
void count_wait(ModelWaits& w, TimePoint started, TimePoint ended) {
    // The rest is worked out anew from the pass's whole sum: waits of 100 ms and 200 ms give 2.7
    // s, counted from the end of the second.
    w.spent += elapsed(ended, started);
    // Within the pass the minute's share holds the waits back; from the
    // next pass on, its rest too.
    w.rest_after_pass = ended + Duration(kRestPerWaited) * w.spent;
    std::erase_if(w.minute, [&](const WaitSpan& s) { return s.ended + kWaitMinute <= ended; });
    w.minute.push_back(WaitSpan{started, ended});
}

}  // namespace

Duration wait_room(const ModelWaits& w, TimePoint now) {
    // Every minute that holds a part of the new wait starts after now - 60 s:
    // the waits that ended since are all it can hold besides.
    Duration in_minute = 0;
    // A wait only partly inside the minute counts in full, so the room errs on the small side.
    for (const WaitSpan& s : w.minute)
        if (s.ended + kWaitMinute > now) in_minute += length(s);
    // A cut comes a little late and can overrun the share, hence the floor at zero.
    return in_minute < kMinuteShare ? kMinuteShare - in_minute : 0;
}

WaitPace wait_pace(const ModelWaits& w, TimePoint now) {
    if ((w.rest_until && now < *w.rest_until) || w.spent >= kPassWaitsLong) return WaitPace::resting;
    return wait_room(w, now) >= kLeastRoom ? WaitPace::open : WaitPace::minute_full;
}

bool model_backing_off(const ModelWaits& w, uint64_t model, TimePoint now) {
    const ModelBackOff* m = find_model(w, model);
    return m != nullptr && backing_off(m->back_off, now);
}

WaitVerdict ask_to_wait(ModelWaits& w, uint64_t model, Asker asker, TimePoint now) {
    const bool backing_off = model_backing_off(w, model, now);
    if (asker == Asker::menu) return backing_off ? WaitVerdict::at_once : WaitVerdict::wait;
    if (backing_off || wait_pace(w, now) != WaitPace::open) return WaitVerdict::put_off;
    return WaitVerdict::wait;
}

void begin_wait_pass(ModelWaits& w, TimePoint now) {
    if (w.rest_after_pass) {
        // A longer rest still running is never shortened.
        if (!w.rest_until || *w.rest_until < *w.rest_after_pass) w.rest_until = w.rest_after_pass;
        w.rest_after_pass.reset();
    }
    w.spent = 0;
    w.pass_now = now;
    w.pass_started = platform::monotonic_now();
}

TimePoint wait_clock(const ModelWaits& w) { return w.pass_now + elapsed(platform::monotonic_now(), w.pass_started); }

void model_seen_loaded(ModelWaits& w, uint64_t model) {
    std::erase_if(w.models, [&](const ModelBackOff& m) { return m.model == model; });
}

void wait_ended(ModelWaits& w, uint64_t model, bool loaded, TimePoint started, TimePoint ended, Asker asker) {
    if (loaded) {
        model_seen_loaded(w, model);
    } else {
        ModelBackOff* m = find_model(w, model);
        if (m == nullptr) {
            w.models.push_back(ModelBackOff{model, {}});
            m = &w.models.back();
        }
        // Backing off counts from the wait's end, and a failed menu wait holds the upkeep back
        // from this model too.
        note_failure(m->back_off, ended);
    }
    if (asker == Asker::upkeep) count_wait(w, started, ended);
}

void wait_cut(ModelWaits& w, TimePoint started, TimePoint ended) { count_wait(w, started, ended); }

}  // namespace wk
