#include "src/mods/people/nearby_peds.h"

#include <limits>

#include "src/mods/natives/natives.h"

namespace wk {

namespace {

// Reads go through ReadProcessMemory rather than a plain load: the game's
// own threads may give pages back between our page check and the read, and
// the system call then fails where a load would fault inside the game.
struct OwnMemory final : MemorySource {
    std::optional<platform::PageInfo> query_page(uint64_t address) const override {
        return platform::query_page(address);
    }
    size_t read(uint64_t address, void* out, size_t len) const override {
        return platform::read_own_memory(address, out, len);
    }
};

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

}  // namespace

bool readable_page(const platform::PageInfo& info) {
    if (info.state != kMemCommitState) return false;
    if ((info.protect & (kPageNoAccessFlag | kPageGuardFlag)) != 0) return false;
    return (info.protect & kReadableProtectMask) != 0;
}

const MemorySource& own_memory() {
    static const OwnMemory memory;
    return memory;
}

bool range_readable(const MemorySource& memory, uint64_t address, uint64_t len) {
    if (len == 0 || address > kMax - (len - 1)) return false;
    uint64_t last = (address + (len - 1)) & ~(kPageBytes - 1);
    for (uint64_t page = address & ~(kPageBytes - 1);; page += kPageBytes) {
        std::optional<platform::PageInfo> info = memory.query_page(page);
        if (!info || !readable_page(*info)) return false;
        if (page == last) return true;
    }
}

std::vector<EntityHandle> read_nearby_block(const MemorySource& memory, uint64_t address) {
    if (address < kNearbyLowestAddress) return {};
    if (!range_readable(memory, address, kNearbyHeaderBytes)) return {};

    uint64_t count = 0;
    if (memory.read(address + kNearbyCountOffset, &count, sizeof count) != sizeof count) return {};
    if (count == 0 || count > kNearbyMaxCount) return {};

    // The header check above already rules out a wrap of address + 48; the
    // entries get their own checks in case the header was right at the top.
    if (address > kMax - kNearbyEntriesOffset) return {};
    uint64_t entries = address + kNearbyEntriesOffset;
    uint64_t bytes = count * kNearbyEntryBytes;
    if (entries > kMax - bytes || entries < kNearbyLowestAddress) return {};
    if (!range_readable(memory, entries, bytes)) return {};

    std::vector<EntityHandle> out(count);
    if (memory.read(entries, out.data(), bytes) != bytes) return {};
    std::erase_if(out, [](const EntityHandle& h) { return h.empty(); });
    return out;
}

std::vector<EntityHandle> nearby_peds(EntityHandle ped) {
    // The game writes the block's address into the slot; an unverified native
    // leaves it zero, which the reader turns away before touching memory.
    uint64_t slot = 0;
    natives::get_ped_nearby_peds(ped, &slot);
    return read_nearby_block(own_memory(), slot);
}

}  // namespace wk
