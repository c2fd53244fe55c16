// The peds the game lists around a ped. The game hands the list out as the
// address of a block in its own memory; the reader below checks every page it
// touches with the OS before reading, and answers with an empty list whenever
// anything about the block is off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "src/lib/entity.h"
#include "src/platform/platform.h"

namespace wk {

// Block layout and limits.
inline constexpr uint64_t kNearbyLowestAddress = 0x10000;  // below this nothing is read
inline constexpr uint64_t kNearbyCountOffset = 16;         // u64 number of entries
inline constexpr uint64_t kNearbyEntriesOffset = 40;       // 16-byte EntityHandle entries
inline constexpr uint64_t kNearbyHeaderBytes = 48;         // checked as the header
inline constexpr uint64_t kNearbyEntryBytes = 16;
inline constexpr uint64_t kNearbyMaxCount = 512;
inline constexpr uint64_t kPageBytes = 4096;

// Page states and protections as the OS reports them.
inline constexpr uint32_t kMemCommitState = 0x1000;
inline constexpr uint32_t kPageNoAccessFlag = 0x01;
inline constexpr uint32_t kPageGuardFlag = 0x100;
inline constexpr uint32_t kReadableProtectMask = 0xEE;  // the read-allowing protections

// Committed, neither no-access nor guard, and some read-allowing protection.
bool readable_page(const platform::PageInfo& info);

// Where the reader gets its memory from: the real process (platform seam) or,
// for tests and fuzzing, any made-up address space.
struct MemorySource {
    virtual ~MemorySource() = default;
    // The page query; empty when the query failed.
    virtual std::optional<platform::PageInfo> query_page(uint64_t address) const = 0;
    // Copies len bytes; returns the bytes copied (fewer means failure).
    virtual size_t read(uint64_t address, void* out, size_t len) const = 0;
};

// The process's own memory through the platform seam.
const MemorySource& own_memory();

// Whether every page holding a byte of [address, address + len) is readable.
// False for len 0, for a range that wraps, or when any query fails.
bool range_readable(const MemorySource& memory, uint64_t address, uint64_t len);

// Which check a block failed. A null address (no block handed out) and a
// count of 0 (nobody near) are no faults.
enum class NearbyFault : uint8_t {
    none,
    low_address,
    header_unreadable,
    header_read,
    count_too_big,
    entries_wrap,
    entries_unreadable,
    entries_read,
};
// The check's name as the log gives it.
const char* nearby_fault_name(NearbyFault fault);

inline constexpr std::string_view kNearbyRefusedText =
    "mod menu: nearby peds: the game's list failed a check; nobody counts as near";

// The entries of the block at `address`, in order, without empty places;
// empty for any fault, and then `fault` (when given) says which check failed.
std::vector<EntityHandle> read_nearby_block(const MemorySource& memory, uint64_t address, NearbyFault* fault = nullptr);

// GET_PED_NEARBY_PEDS for the ped, read from the process's own memory. The
// list may hold the ped itself, the player or bodyguards; callers filter.
// The first block of the run that fails a check is named in one WARN.
std::vector<EntityHandle> nearby_peds(EntityHandle ped);

}  // namespace wk
