// The simulated game executable's image: a region reserved at once and
// committed page by page where something lives (the PE header, the native
// handlers, the readiness pointer). Each handler is real machine code that
// passes the game check's handler test and jumps into wk_sim_dispatch.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "src/mods/natives/native_table.h"

namespace wk::sim {

inline constexpr uint32_t kGoodStamp = 0x6AF783D4;
inline constexpr uint32_t kGoodImageSize = 0xB06D000;
inline constexpr uint64_t kReadinessOffset = 0xAB56E38;

// How one row's handler is laid out at its expected offset. Every shape that
// passes the handler test is also real code that reaches wk_sim_dispatch with
// the row's hash when called: at run time arg_count is never negative, so the
// sign jump is not taken and the code after it runs.
struct HandlerShape {
    enum class Kind : uint8_t {
        Standard,   // cmp [rcx+0x10],0 ; js +0 ; mov rdx, hash ; mov rax, dispatch ; jmp rax
        WrongHash,  // the same, carrying another native's hash
        Moved,      // nothing at the expected offset (its pages stay uncommitted unless a neighbour's share them)
        Custom,     // NOPs, P1 at p1_at, the sign jump, a NOP slide into the hash load at jump_target + load_delta
    };
    Kind kind = Kind::Standard;
    uint32_t p1_at = 0;
    uint32_t jump_gap = 0;    // bytes between P1's end and the jump (0..11 pass)
    bool short_jump = false;  // 78 rel8 instead of 0F 88 rel32
    int32_t jump_target = 0;  // offset from the handler's start; negative lands before it
    uint32_t load_delta = 0;  // where the 64-bit load starts, from the jump target
    uint8_t load_register = 0xBA;
};

struct ImageOptions {
    uint32_t e_lfanew = 0x80;
    uint32_t stamp = kGoodStamp;
    uint32_t size_of_image = kGoodImageSize;  // the header field
    uint64_t reserve = 0;                     // bytes to reserve; 0: enough for everything
    std::map<Native, HandlerShape> shapes;    // rows not listed are Standard
    uint64_t readiness = 1;                   // the value at base + kReadinessOffset
    uint64_t at = 0;                          // natively, the base wanted (a replay's); 0: anywhere
};

class GameImage {
public:
    explicit GameImage(const ImageOptions& options = {});
    ~GameImage();
    GameImage(const GameImage&) = delete;
    GameImage& operator=(const GameImage&) = delete;

    uint64_t base() const { return base_; }
    uint64_t reserved() const { return size_; }

    // The readiness pointer the menu controller reads each pass.
    void set_readiness(uint64_t value);

    // Commits [offset, offset + len) read-write (and executable).
    uint8_t* commit(uint64_t offset, uint64_t len);
    // Gives up the pages holding [offset, offset + len): reads there fail.
    void decommit(uint64_t offset, uint64_t len);

    // Where row n's handler starts.
    uint8_t* handler(Native n) const;

private:
    void write_header(const ImageOptions& options);

    uint64_t base_ = 0;
    uint64_t size_ = 0;
};

// Writes "mov rax, wk_sim_dispatch ; jmp rax" at p; returns the byte after it.
uint8_t* write_dispatch_jump(uint8_t* p);

// The bytes of a row's handler from its start (empty for Moved). Throws
// std::logic_error for a shape that cannot be laid out (a short jump out of
// range).
std::vector<uint8_t> handler_code(const NativeEntry& row, const HandlerShape& shape);

}  // namespace wk::sim
