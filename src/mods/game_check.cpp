#include "src/mods/game_check.h"

namespace wk {

bool game_check(uint64_t) { return false; }

}  // namespace wk
