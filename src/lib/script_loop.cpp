#include "src/lib/recorder/report_writer.h"
#include "src/lib/script_loop.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "src/draw/draw.h"
#include "src/keys/input_frame.h"
#include "src/keys/pad_state.h"
#include "src/lib/frame_wait.h"
#include "src/lib/host_api.h"
#include "src/lib/log.h"
#include "src/lib/module_state.h"
#include "src/lib/recorder/recording.h"
#include "src/mods/game_check.h"
#include "src/mods/menu_controller.h"
#include "src/mods/notices.h"

namespace wk {

namespace {

void read_pad(const HostApi& host) {
    if (host.getPadState == nullptr) return;  // the flag keeps its last value
    uint8_t pad[12];
    std::memset(pad, 0, sizeof pad);
    int32_t r = host.getPadState(pad);
    // Byte 2 is the left trigger; 41 and more counts as aiming.
    set_pad_aim(r != 0 && pad[2] >= 41);
}

// What every frame of the loop works with, also a frame yielded inside a pass.
struct Loop {
    const HostApi* host = nullptr;
    std::unique_ptr<DrawContext, void (*)(DrawContext*)> context{nullptr, nullptr};
    // Kept across frames: copying the notice out then needs no allocation.
    std::string notice;
    bool drawing_off = false;  // a fault switched drawing off for the run
};
Loop* g_loop = nullptr;  // the running loop's; script thread only

// The loop's drawing for one frame, from the records the controller last
// published: order hints, then the menu card (holding the game's input) or
// the start banner, then the notice.
void draw_frame(Loop& loop) {
    if (!loop.context) loop.context = make_draw_context();
    DrawContext& context = *loop.context;
    const bool pad = pad_caps();
    if (TargetStatus target = target_status()) {
        draw_status_hints(context, target->staying, target->weapon_out, target->off_post, pad);
    }
    MenuState menu = menu_state();
    if (menu.open) {
        loop.host->blockGameInput(3);
        draw_menu(context, menu.row, menu.hire_index, pad);
    } else {
        draw_banner(context, first_frame(), pad_connected());
    }
    if (current_notice(loop.notice)) draw_notice(context, loop.notice, menu.open);
}

// A fault while drawing (a picture that cannot be loaded in a process short
// of memory) must not reach the host: drawing stops for the rest of the run,
// and the game logic goes on without it.
void guarded_draw_frame(Loop& loop) noexcept {
    if (loop.drawing_off) return;
    try {
        draw_frame(loop);
    } catch (...) {
        loop.drawing_off = true;
        log::fault_event(log::Level::Error, log::kStartup, "wardkeep: drawing failed; off for this run");
        rec::request_report(rec::ReportCause::fault, "drawing failed");
    }
}

// The start of every frame, before anything else of it: the input is
// sampled here once, and passes take their presses from what the frames
// sampled. `waiting`: the frame goes on inside a pass that waits.
void start_frame(const HostApi& host, bool waiting) {
    read_pad(host);
    begin_input_frame();
    note_input_frame(waiting);
}

// A frame yielded inside a pass while a model loads: the end of this frame
// and the start of the next, in which the pass goes on (the frame in which
// the wait ends too). The pass holds the people lock and decides nothing
// here; the player still sees what he saw, and with the menu open the game
// still does not get its keys.
void waiting_frame() {
    Loop& loop = *g_loop;
    if (menu_state().open) hold_off_game_controls();
    guarded_draw_frame(loop);
    loop.host->scriptWait(0);
    start_frame(*loop.host, true);
}

}  // namespace

void WK_WINAPI script_main() {
    const HostApi* host = host_api();
    if (host == nullptr) return;

    // The loop never returns, so this outlives every frame that uses it.
    Loop loop;
    loop.host = host;
    bool ready = false;
    if (std::optional<ResumedLoop> resumed = take_resumed_loop()) {
        // A replay from a snapshot: the start-up's work is in the state.
        ready = resumed->ready;
        loop.drawing_off = resumed->drawing_off;
        loop.context = std::move(resumed->context);
    } else {
        uint64_t base = reinterpret_cast<uintptr_t>(host->getGameBase());
        ready = guarded_game_check(base);
        // The controller never runs this time and the loop draws nothing; the
        // records a dropped earlier run published go back to closed and none
        // all the same, so that nothing reads its menu as open.
        if (!ready) publish_controller_off();
        host->logLine("Wardkeep: started (Wardkeep.log has the details)");
    }

    g_loop = &loop;
    set_waiting_frame(&waiting_frame);
    for (;;) {
        // Between passes, no wait in progress: where a replay can begin.
        if (rec::snapshot_point_due())
            snapshot_point(LoopState{ready, loop.drawing_off, loop.context.get()});
        start_frame(*host, false);
        // Off for the run: the published records may still be an earlier
        // run's (its banner time, its last notice), so nothing is drawn.
        if (ready) {
            menu_frame();
            guarded_draw_frame(loop);
        }
        host->scriptWait(0);
    }
}

}  // namespace wk
