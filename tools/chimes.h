// The two menu sounds, synthesised: soft bell-like tones with smooth edges.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

inline constexpr uint32_t kSampleRate = 44100;

std::vector<int16_t> open_chime();  // two rising notes, about 0.18 s
std::vector<int16_t> move_tick();   // one short soft note, about 0.06 s

}  // namespace tools
