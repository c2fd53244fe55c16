// The two menu sounds, read once each and played from memory.
#pragma once

#include <string_view>

namespace wk {

// Plays sounds\<name>.wav from the data folder asynchronously; silent for the
// rest of the run when the file is missing or empty.
void play_sound(std::string_view name);

}  // namespace wk
