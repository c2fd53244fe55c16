// The Windows scenario target: the real Wardkeep.dll, loaded from a laid-out
// game folder into this process, beside the simulated game image, the world
// and the stand-in host. Time is real: frames run at the set-up's frame
// rate and "wait 2s" takes two seconds, since the module reads the real
// monotonic clock.
#pragma once

#include <memory>
#include <string>

#include "sim/scenario_target.h"

namespace wk::sim::win {

struct WindowsTargetOptions {
    std::wstring game_folder;  // laid out here; what is there already stays unless the set-up replaces it
    std::wstring dll;          // the Wardkeep.dll copied into the game folder
    std::wstring assets;       // the shipped data folder, copied in when the set-up wants assets; empty: none
};

// One per process: the module's cells are set once.
std::unique_ptr<ScenarioTarget> make_windows_target(WindowsTargetOptions options);

}  // namespace wk::sim::win
