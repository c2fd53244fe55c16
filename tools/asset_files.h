// Writing the shipped files: PNG pictures, WAV sounds, copied text files.
// Every writer is deterministic: the same input gives the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// An 8-bit RGBA PNG without time or text chunks; empty text on success,
// else what went wrong.
std::string write_png(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

// 16-bit PCM mono RIFF/WAVE.
std::string write_wav(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate);

// Creates the file's folder with its parents, then writes the bytes whole.
std::string write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path, std::string& out);

}  // namespace tools
