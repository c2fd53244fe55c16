// Waiting for models without taking the game's frames. A spawn whose model is
// not loaded at the first ask may wait up to 200 frames for it; these rules
// decide whether it may wait at all:
//
// - A model that did not load within a whole wait backs off as a model:
//   30 s, doubling to 5 minutes, forgotten as soon as it is seen loaded. No
//   spawn of that model waits for it meanwhile.
// - After an upkeep pass that waited W, no wait the upkeep asks for starts
//   for 9 W of ordinary frames: the waits never take more than a tenth of
//   the frames, however many models fail or load slowly. Within one pass,
//   waits go on only while they come to less than half a second: models
//   that load in a frame or two still let a pass man its four posts, and no
//   two long waits come back to back.
// - The upkeep's waits of the last minute come to at most 5.4 s: a wait
//   starts only while there is room left in that share, and one that runs
//   out of it ends there and is put off (no failure of its model: a later
//   pass tries again). A model that loads in a frame or two still gets in.
//   No minute spends more than a tenth of its frames in the upkeep's waits.
// - What the player asks for from the menu is never held back: it waits
//   unless its model is backing off, and then it is tried at once. Its
//   waits do not count against the upkeep's.
//
// A spawn the upkeep may not wait for is put off (it comes at a later pass);
// one the menu asked for is tried at once instead of waiting.
#pragma once

#include <cstdint>

#include "src/mods/people/people.h"

namespace wk {

// Who asks for a spawn.
enum class Asker : uint8_t { menu, upkeep };

inline constexpr uint32_t kRestPerWaited = 9;  // 9 W of rest after W of waits
inline constexpr Duration kWaitMinute = seconds(60);
// Of any minute, at most: 9% of it, so that a wait cut at the end of a
// frame (a frame late at most) keeps well within a tenth.
inline constexpr Duration kMinuteShare = ms(5400);
inline constexpr Duration kLeastRoom = ms(50);       // less is no room for a wait
inline constexpr Duration kPassWaitsLong = ms(500);  // a pass that waited this long waits no more

// The states of the waits as a whole, for the upkeep's asks.
enum class WaitPace : uint8_t {
    open,         // a wait may start
    resting,      // within 9 W of a pass that waited W
    minute_full,  // the last minute's waits leave no room in its share
};
WaitPace wait_pace(const ModelWaits& w, TimePoint now);

// How long a wait of the upkeep that starts at now may run: what the last
// minute's waits leave of its share.
Duration wait_room(const ModelWaits& w, TimePoint now);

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
// the model loaded within it. Only the upkeep's waits count against the
// pace.
void wait_ended(ModelWaits& w, uint64_t model, bool loaded, TimePoint started, TimePoint ended, Asker asker);

// An upkeep wait that ran out of room: its time counts, its model is not
// judged.
void wait_cut(ModelWaits& w, TimePoint started, TimePoint ended);

// Whether the model is backing off at now.
bool model_backing_off(const ModelWaits& w, uint64_t model, TimePoint now);

}  // namespace wk
