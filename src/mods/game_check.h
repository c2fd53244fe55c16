// Identifies the game build and proves every native handler is where the
// table says, before the first native call. The decisions are pure functions
// over memory views (so arbitrary bytes can drive them); game_check does the
// reads, stores the verified natives and logs the outcome.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wk {

// The one supported build, as its PE header gives it.
inline constexpr uint32_t kBuildStamp = 0x6AF783D4;     // TimeDateStamp
inline constexpr uint32_t kBuildImageSize = 0xB06D000;  // SizeOfImage

// ---------------------------------------------------------------------------
// Build identification

// A ReadProcessMemory-style read of len bytes at image start + offset: true
// only when all len bytes were read.
struct ImageRead {
    bool (*read)(void* context, uint64_t offset, void* out, size_t len);
    void* context;
};

struct BuildId {
    uint32_t image_size = 0;  // through ReadProcessMemory; 0 when unreadable
    uint32_t stamp = 0;       // TimeDateStamp, read in place; 0 when out of reach
    uint32_t size = 0;        // SizeOfImage, read in place; 0 when out of reach
};

// Reads the header fields. `image` is the image read in place: only its first
// min(image size, 4096) bytes are touched.
BuildId identify_build(ImageRead read, const uint8_t* image);

bool is_supported_build(const BuildId& build);

// "this exe is (stamp, size) (time, size), 1.0.2.1 is (6af783d4, b06d000)"
std::string other_build_reason(const BuildId& build);

// ---------------------------------------------------------------------------
// Handler test

// The test never looks further than this from a handler's start.
inline constexpr size_t kHandlerWindow = 512;

// Whether the code at h is the handler of the native with this hash. Only
// h[0 .. readable) is read (at most kHandlerWindow bytes); a test that would
// need a byte beyond that fails.
bool handler_passes(const uint8_t* h, uint64_t hash, size_t readable = kHandlerWindow);

// "{n} of 83 natives are not where they should be: ["A", "B"]"
std::string failed_rows_reason(const std::vector<const char*>& failed_names);

// ---------------------------------------------------------------------------
// The check

// Runs the check on the image at base (0: no game). On success the verified
// natives are stored, a fresh people record is installed and "ready" logged;
// otherwise the reason is logged and the module stays off.
bool game_check(uint64_t base);

// The check as the script main runs it: an unexpected fault inside counts as
// a failed check, with the reason "the game check failed".
bool guarded_game_check(uint64_t base) noexcept;

}  // namespace wk
