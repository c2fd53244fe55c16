// Identifies the game build and proves every native handler is where the
// table says, before the first native call.
#pragma once

#include <cstdint>

namespace wk {

// Runs the check on the image at base (0: no game). On success the verified
// natives are stored, a fresh people record is installed and "ready" logged.
bool game_check(uint64_t base);

}  // namespace wk
