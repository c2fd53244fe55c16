#include "src/lib/script_loop.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "src/draw/draw.h"
#include "src/lib/host_api.h"
#include "src/mods/game_check.h"
#include "src/mods/menu_controller.h"
#include "src/mods/notices.h"

namespace wk {

namespace {

// Game checks that fail unexpectedly count as "not ready".
bool guarded_game_check(uint64_t base) {
    try {
        return game_check(base);
    } catch (...) {
        return false;
    }
}

void read_pad(const HostApi& host) {
    if (host.getPadState == nullptr) return;  // the flag keeps its last value
    uint8_t pad[12];
    std::memset(pad, 0, sizeof pad);
    int32_t r = host.getPadState(pad);
    // Byte 2 is the left trigger; 41 and more counts as aiming.
    set_pad_aim(r != 0 && pad[2] >= 41);
}

}  // namespace

void WK_WINAPI script_main() {
    const HostApi* host = host_api();
    if (host == nullptr) return;

    uint64_t base = reinterpret_cast<uintptr_t>(host->getGameBase());
    const bool ready = guarded_game_check(base);
    host->logLine("Wardkeep: started (Wardkeep.log has the details)");

    auto context = make_draw_context();
    // Kept across passes: copying the notice out then needs no allocation.
    std::string notice;
    for (;;) {
        read_pad(*host);
        if (ready) menu_frame();

        if (TargetStatus target = target_status()) {
            draw_status_hints(*context, target->staying, target->weapon_out, target->off_post);
        }
        MenuState menu = menu_state();
        if (menu.open) {
            host->blockGameInput(3);
            draw_menu(*context, menu.row, menu.hire_index);
        } else {
            draw_banner(*context, first_frame());
        }
        if (current_notice(notice)) draw_notice(*context, notice, menu.open);
        host->scriptWait(0);
    }
}

}  // namespace wk
