// Small WAV images for the sound tests: a RIFF WAVE with a 16-byte "fmt "
// chunk and a "data" chunk holding the given bytes, so each image can be
// told apart by its data; or one of any chunks, for the odd layouts.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace wk::test {

inline void put_u32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}

// PCM, one channel, 8000 Hz, 8000 bytes a second, 1 byte a frame, 8 bits.
inline constexpr std::string_view kPcmFormat{"\x01\x00\x01\x00\x40\x1f\x00\x00\x40\x1f\x00\x00\x01\x00\x08\x00", 16};

struct Chunk {
    std::string_view id;
    std::string_view body;
};

// A RIFF WAVE of these chunks, in order, each padded to an even length.
inline std::string wav_of(std::initializer_list<Chunk> chunks) {
    std::string body = "WAVE";
    for (const Chunk& c : chunks) {
        body += c.id;
        put_u32(body, uint32_t(c.body.size()));
        body += c.body;
        if (c.body.size() % 2 != 0) body += '\0';
    }
    std::string out = "RIFF";
    put_u32(out, uint32_t(body.size()));
    return out + body;
}

inline std::string make_wav(std::string_view data) { return wav_of({{"fmt ", kPcmFormat}, {"data", data}}); }

}  // namespace wk::test
