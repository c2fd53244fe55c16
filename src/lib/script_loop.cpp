#include "src/lib/script_loop.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "src/draw/draw.h"
#include "src/lib/host_api.h"
#include "src/lib/log.h"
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

// What the drawing half keeps from frame to frame.
struct Drawing {
    std::unique_ptr<DrawContext, void (*)(DrawContext*)> context{nullptr, nullptr};
    // Kept across passes: copying the notice out then needs no allocation.
    std::string notice;
    bool off = false;  // a fault switched drawing off for the run
};

// The drawing half of a pass: the order hints, the menu card (holding the
// game's input off) or the start banner, and the notice.
void draw_frame(const HostApi& host, Drawing& drawing) {
    if (!drawing.context) drawing.context = make_draw_context();
    DrawContext& context = *drawing.context;
    if (TargetStatus target = target_status()) {
        draw_status_hints(context, target->staying, target->weapon_out, target->off_post);
    }
    MenuState menu = menu_state();
    if (menu.open) {
        host.blockGameInput(3);
        draw_menu(context, menu.row, menu.hire_index);
    } else {
        draw_banner(context, first_frame());
    }
    if (current_notice(drawing.notice)) draw_notice(context, drawing.notice, menu.open);
}

// A fault while drawing (a picture that cannot be loaded in a process short
// of memory) must not reach the host: drawing stops for the rest of the run,
// and the game logic goes on without it.
void guarded_draw_frame(const HostApi& host, Drawing& drawing) noexcept {
    if (drawing.off) return;
    try {
        draw_frame(host, drawing);
    } catch (...) {
        drawing.off = true;
        log::fault_event(log::Level::Error, log::kStartup, "wardkeep: drawing failed; off for this run");
    }
}

}  // namespace

void WK_WINAPI script_main() {
    const HostApi* host = host_api();
    if (host == nullptr) return;

    uint64_t base = reinterpret_cast<uintptr_t>(host->getGameBase());
    const bool ready = guarded_game_check(base);
    host->logLine("Wardkeep: started (Wardkeep.log has the details)");

    Drawing drawing;
    for (;;) {
        read_pad(*host);
        if (ready) menu_frame();
        guarded_draw_frame(*host, drawing);
        host->scriptWait(0);
    }
}

}  // namespace wk
