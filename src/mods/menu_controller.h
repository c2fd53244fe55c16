// The per-frame pass of the game logic: readiness, upkeep, order keys and the
// five-row menu; and the records it publishes for drawing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "src/keys/key_bindings.h"
#include "src/lib/entity.h"

namespace wk {

class StateWriter;
class StateReader;

struct MenuState {
    bool open = false;
    uint64_t row = 0;         // 0..4: hire, who, posthere, remove, dismiss
    uint64_t hire_index = 0;  // 0..7, row of the hire-model table
    friend constexpr bool operator==(const MenuState&, const MenuState&) = default;
};

// The addressed bodyguard's flags; empty optional when none is addressed.
struct TargetFlags {
    bool staying = false;
    bool weapon_out = false;
    bool off_post = false;
    friend constexpr bool operator==(const TargetFlags&, const TargetFlags&) = default;
};
using TargetStatus = std::optional<TargetFlags>;

// The menu rows, in order; the names are also the stems of the row pictures.
enum MenuRow : uint64_t { kRowHire = 0, kRowWho = 1, kRowPostHere = 2, kRowRemove = 3, kRowDismiss = 4 };
inline constexpr uint64_t kMenuRows = 5;
inline constexpr uint64_t kHireModelCount = 8;

// The game's controls held off while the menu is open, in the order they are
// disabled (each by its name hash).
inline constexpr std::array<const char*, 18> kHeldOffControls{{
    "INPUT_FRONTEND_UP",
    "INPUT_FRONTEND_DOWN",
    "INPUT_FRONTEND_LEFT",
    "INPUT_FRONTEND_RIGHT",
    "INPUT_FRONTEND_ACCEPT",
    "INPUT_FRONTEND_CANCEL",
    "INPUT_FRONTEND_RDOWN",
    "INPUT_FRONTEND_RRIGHT",
    "INPUT_PHONE",
    "INPUT_CHARACTER_WHEEL",
    "INPUT_SELECT_WEAPON_UNARMED",
    "INPUT_ATTACK",
    "INPUT_AIM",
    "INPUT_MELEE_ATTACK",
    "INPUT_JUMP",
    "INPUT_SPRINT",
    "INPUT_DUCK",
    "INPUT_ENTER",
}};

// The menu keys that went down this pass.
struct MenuEdges {
    bool menu = false;
    bool up = false;
    bool down = false;
    bool left = false;
    bool right = false;
    bool choose = false;
    bool back = false;
};

// What one pass's menu keys do to the menu. The chosen row's action is the
// caller's, since it touches the game.
struct MenuStep {
    enum Effect : uint8_t {
        kNothing,  // no key acted (open or closed)
        kOpened,   // play "open"
        kClosed,   // by the menu key or back: no sound, no controls held off
        kMoved,    // cursor or hire index moved: play "move"
        kChosen,   // run the selected row's action, then play "move"
    };
    MenuState state;
    uint64_t next_hire = 0;
    Effect effect = kNothing;
};
MenuStep menu_step(const MenuState& state, uint64_t next_hire, const MenuEdges& edges);

// One pass; called once per frame after a passed game check.
void menu_frame();

// The controller cannot run (the check failed, a fault switched it off, or a
// pass the host dropped still holds the people record): the published menu
// is closed and no bodyguard is addressed, so nothing of an earlier pass is
// drawn and the game's input is not held. Never throws.
void publish_controller_off() noexcept;

// What the controller takes from a frame's input sample (input_frame.h),
// right after it: the caps to draw, and in a frame yielded inside a pass
// (`waiting`) the controls held off when the menu binding is pressed while
// the menu is closed.
void note_input_frame(bool waiting);

// Disables the 18 controls for the current frame: every frame the menu is
// open, also those yielded inside a pass.
void hold_off_game_controls();

// Copies taken under each record's own lock.
MenuState menu_state();
TargetStatus target_status();
OptTime first_frame();
// The device the player touched last is the pad: draw its buttons, not keys.
bool pad_caps();

// The pad aim flag, set by the script loop each frame.
void set_pad_aim(bool aiming);
bool pad_aim();

// Test seam only: called inside every guarded pass, after the upkeep. The
// product never sets it; a test sets it to throw and see the pass shut down.
using MenuPassTestHook = void (*)();
void set_menu_pass_test_hook(MenuPassTestHook hook);

// The published records as a snapshot holds them.
void save_menu_state(StateWriter& w);
bool load_menu_state(StateReader& r);

}  // namespace wk
