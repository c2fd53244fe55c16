// Waiting for models without taking the game's frames. A spawn whose model is
// not loaded at the first ask may wait up to 200 frames for it; these rules
// decide whether it may wait at all:
//
// - A model that did not load within a whole wait backs off as a model:
//   30 s, doubling to 5 minutes, forgotten as soon as it is seen loaded. No
//   spawn of that model waits for it meanwhile.
// - After an upkeep pass whose waits came to half a second or more, no wait
//   the upkeep asks for starts for 3 s of ordinary frames: at most one long
//   wait per pass, and the passes never run their waits back to back.
//   Shorter waits (a model that loads in a few frames) pass freely.
// - What the player asks for from the menu is never held back: it waits
//   unless its model is backing off, and then it is tried at once.
//
// A spawn the upkeep may not wait for is put off (it comes at a later pass);
// one the menu asked for is tried at once instead of waiting.
#pragma once

#include <cstdint>

#include "src/mods/people/people.h"

namespace wk {

// Who asks for a spawn.
enum class Asker : uint8_t { menu, upkeep };

inline constexpr Duration kWaitThatCounts = ms(500);
inline constexpr Duration kRestAfterWaiting = seconds(3);

// The two states of the waits as a whole, for the upkeep's asks.
enum class WaitPace : uint8_t {
    open,     // a wait may start
    resting,  // a pass waited long lately: the upkeep's waits hold off
};
WaitPace wait_pace(const ModelWaits& w, TimePoint now);

// What a spawn whose model is not loaded at the first ask does.
enum class WaitVerdict : uint8_t {
    wait,     // wait for it (up to the usual 200 frames)
    at_once,  // try the spawn without waiting
    put_off,  // do not spawn now; a later pass tries again
};
WaitVerdict ask_to_wait(ModelWaits& w, uint64_t model, Asker asker, TimePoint now);

// The upkeep begins a pass at now (its waits are counted afresh).
void begin_wait_pass(ModelWaits& w, TimePoint now);

// The time for the waits' decisions: the last pass's now moved on by what the
// clock says has passed since.
TimePoint wait_clock(const ModelWaits& w);

// The model was seen loaded: its back-off is forgotten.
void model_seen_loaded(ModelWaits& w, uint64_t model);

// A wait for the model ran from `started` to `ended`; `loaded` tells whether
// the model loaded within it.
void wait_ended(ModelWaits& w, uint64_t model, bool loaded, TimePoint started, TimePoint ended);

// Whether the model is backing off at now.
bool model_backing_off(const ModelWaits& w, uint64_t model, TimePoint now);

}  // namespace wk
