// How big the stand-in host's script fiber stack is and how deep the
// script went into it.
#pragma once

#include <cstddef>

namespace wk::sim::win {

struct ScriptStack {
    size_t size = 0;     // bytes the script may use; 0 when no script ran
    size_t deepest = 0;  // bytes below the top it ever reached (page-rounded on Windows)
};

// The stack of the script that started last.
ScriptStack last_script_stack();

}  // namespace wk::sim::win
