// Small WAV images for the sound tests: a RIFF WAVE with a 16-byte "fmt "
// chunk and a "data" chunk holding the given bytes, so each image can be
// told apart by its data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wk::test {

inline void put_u32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}

inline std::string make_wav(std::string_view data) {
    std::string body = "WAVE";
    body += "fmt ";
    put_u32(body, 16);
    // PCM, one channel, 8000 Hz, 8000 bytes a second, 1 byte a frame, 8 bits
    body += std::string("\x01\x00\x01\x00\x40\x1f\x00\x00\x40\x1f\x00\x00\x01\x00\x08\x00", 16);
    body += "data";
    put_u32(body, uint32_t(data.size()));
    body += data;
    if (data.size() % 2 != 0) body += '\0';
    std::string out = "RIFF";
    put_u32(out, uint32_t(body.size()));
    return out + body;
}

}  // namespace wk::test
