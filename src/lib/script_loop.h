// The script main the host calls once on its script thread: the game check,
// then one pass per game frame, for ever.
#pragma once

#include "src/lib/compiler.h"

namespace wk {

void WK_WINAPI script_main();

}  // namespace wk
