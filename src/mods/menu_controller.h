// The per-frame pass of the game logic: readiness, upkeep, order keys and the
// five-row menu; and the records it publishes for drawing.
#pragma once

#include <cstdint>
#include <optional>

#include "src/lib/entity.h"

namespace wk {

struct MenuState {
    bool open = false;
    uint64_t row = 0;         // 0..4: hire, who, posthere, remove, dismiss
    uint64_t hire_index = 0;  // 0..7, row of the hire-model table
};

// The addressed bodyguard's flags; empty optional when none is addressed.
struct TargetFlags {
    bool staying = false;
    bool weapon_out = false;
    bool off_post = false;
};
using TargetStatus = std::optional<TargetFlags>;

// One pass; called once per frame after a passed game check.
void menu_frame();

// Copies taken under each record's own lock.
MenuState menu_state();
TargetStatus target_status();
OptTime first_frame();

// The pad aim flag, set by the script loop each frame.
void set_pad_aim(bool aiming);
bool pad_aim();

}  // namespace wk
