#include "src/mods/sounds.h"

namespace wk {

void play_sound(std::string_view) {}

}  // namespace wk
