// Any bytes as a native handler. Input: an 8-byte hash, then the code. The
// code goes into a heap block of exactly its own length (at most the 512-byte
// window) and is handed over as all that is readable, so any read past it is
// an address-sanitizer report. A handler that passes must pass again when
// more of the window is readable, and must hold a 64-bit load of the hash.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "src/mods/game_check.h"

using namespace wk;
using wk::fuzz::require;

namespace {

bool holds_load_of(const uint8_t* code, size_t len, uint64_t hash) {
    for (size_t i = 0; i + 10 <= len; ++i) {
        if (code[i] != 0x48 || (code[i + 1] & 0xF8) != 0xB8) continue;
        uint64_t imm;
        std::memcpy(&imm, code + i + 2, 8);
        if (imm == hash) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    uint64_t hash;
    std::memcpy(&hash, data, 8);
    const size_t readable = std::min(size - 8, kHandlerWindow);

    std::unique_ptr<uint8_t[]> code(new uint8_t[readable]);
    std::memcpy(code.get(), data + 8, readable);
    const bool passes = handler_passes(code.get(), hash, readable);

    std::unique_ptr<uint8_t[]> window(new uint8_t[kHandlerWindow]());
    std::memcpy(window.get(), code.get(), readable);
    const bool passes_whole = handler_passes(window.get(), hash, kHandlerWindow);
    require(!passes || passes_whole, "handler: more readable bytes never fail a passing handler");
    require(handler_passes(window.get(), hash, std::numeric_limits<size_t>::max()) == passes_whole,
            "handler: nothing past the window is read");
    if (passes) require(holds_load_of(code.get(), readable, hash), "handler: a pass holds a load of the hash");
    return 0;
}
