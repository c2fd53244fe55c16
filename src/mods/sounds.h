// The two menu sounds, read once each and played from memory.
#pragma once

#include <string_view>

namespace wk {

class StateWriter;
class StateReader;

// Plays sounds\<name>.wav from the data folder asynchronously; silent for the
// rest of the run when the file is missing, empty or not a sound that fits
// its own bytes.
void play_sound(std::string_view name);

// Whether bytes are a RIFF WAVE image whose every chunk, a "fmt " of at least
// 16 bytes and a "data" among them, lies within the bytes: the system reads
// such an image by its own sizes, past the end of a file cut short.
bool wav_fits(std::string_view bytes);

// Which sounds were read, as a snapshot holds it.
void save_sounds_state(StateWriter& w);
bool load_sounds_state(StateReader& r);

}  // namespace wk
