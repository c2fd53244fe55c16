// The module's own state at the top of the script loop, between passes: a
// snapshot of every subsystem's state, each saved and loaded beside its own
// code (the save_*_state / load_*_state pairs), in StateId order. A replay
// that starts from one takes textures, registrations and loaded files as
// they were and calls nothing the start-up called.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "src/draw/draw_context.h"
#include "src/lib/state_io.h"

namespace wk {

// The script loop's own part.
struct LoopState {
    bool ready = false;                    // the game check passed
    bool drawing_off = false;              // a fault switched drawing off for the run
    const DrawContext* context = nullptr;  // none before the first frame drawn
};

// The same, as a loaded snapshot hands it to the loop.
struct ResumedLoop {
    bool ready = false;
    bool drawing_off = false;
    std::unique_ptr<DrawContext, void (*)(DrawContext*)> context{nullptr, nullptr};
};

void save_module_state(StateWriter& w, const LoopState& loop);
// "" when the whole state was loaded; otherwise what did not fit, and
// nothing was loaded.
std::string load_module_state(const uint8_t* data, size_t n, ResumedLoop& loop);
// The same error, or "", loading nothing.
std::string check_module_state(const uint8_t* data, size_t n);

// The loop's top in every frame: while recording, a snapshot when one is
// due; in a replay, the recorded snapshot there compared with this state.
void snapshot_point(const LoopState& loop);

// The replay tool's state, loaded before the module starts: its script main
// resumes the loop from it in place of the start-up's game check.
void set_resumed_loop(ResumedLoop loop);
std::optional<ResumedLoop> take_resumed_loop();

}  // namespace wk
