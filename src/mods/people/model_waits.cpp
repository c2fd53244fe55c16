/*
 * Decides whether a spawn may wait for its model and books how each wait went. begin_wait_pass
 * opens a pass, ask_to_wait gives the verdict, and wait_ended reports back. All of them share
 * ModelWaits, where failures are kept per model but waiting time is summed over the pass.
 */
#include "src/mods/people/model_waits.h"

#include <algorithm>

#include "src/mods/people/back_off.h"
#include "src/platform/platform.h"

namespace wk {

namespace {

template <typename Waits>
auto* find_model(Waits& w, uint64_t model) {
    auto it = std::find_if(w.models.begin(), w.models.end(), [&](const ModelBackOff& m) { return m.model == model; });
    return it == w.models.end() ? nullptr : &*it;
}

}  // namespace

WaitPace wait_pace(const ModelWaits& w, TimePoint now) {
    return w.rest_until && now < *w.rest_until ? WaitPace::resting : WaitPace::open;
}

bool model_backing_off(const ModelWaits& w, uint64_t model, TimePoint now) {
    const ModelBackOff* m = find_model(w, model);
    return m != nullptr && backing_off(m->back_off, now);
}

WaitVerdict ask_to_wait(ModelWaits& w, uint64_t model, Asker asker, TimePoint now) {
    const bool backing_off = model_backing_off(w, model, now);
    if (asker == Asker::menu) return backing_off ? WaitVerdict::at_once : WaitVerdict::wait;
    if (backing_off || wait_pace(w, now) == WaitPace::resting) return WaitVerdict::put_off;
    return WaitVerdict::wait;
}

void begin_wait_pass(ModelWaits& w, TimePoint now) {
    w.spent = 0;
    w.pass_now = now;
    w.pass_started = platform::monotonic_now();
}

// With pass_now at 100 s and 2 s gone on the monotonic clock since the pass began, this gives 102
// s.
TimePoint wait_clock(const ModelWaits& w) { return w.pass_now + elapsed(platform::monotonic_now(), w.pass_started); }

void model_seen_loaded(ModelWaits& w, uint64_t model) {
    std::erase_if(w.models, [&](const ModelBackOff& m) { return m.model == model; });
}

void wait_ended(ModelWaits& w, uint64_t model, bool loaded, TimePoint started, TimePoint ended) {
    if (loaded) {
        model_seen_loaded(w, model);
    } else {
        ModelBackOff* m = find_model(w, model);
        if (m == nullptr) {
            w.models.push_back(ModelBackOff{model, {}});
            // Taken after the push_back, which may move the elements.
            m = &w.models.back();
        }
        note_failure(m->back_off, ended);
    }
    w.spent += elapsed(ended, started);
    // Two waits of 300 ms in one pass make 600 ms, so the second starts a rest counted from its
    // own end.
    if (w.spent >= kWaitThatCounts) w.rest_until = ended + kRestAfterWaiting;
}

}  // namespace wk
