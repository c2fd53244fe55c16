#include "src/mods/people/nearby_peds.h"

#include <atomic>
#include <limits>

#include "src/lib/log.h"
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

const char* nearby_fault_name(NearbyFault fault) {
    switch (fault) {
        case NearbyFault::none:
            return "none";
        case NearbyFault::low_address:
            return "address below 0x10000";
        case NearbyFault::header_unreadable:
            return "header not readable";
        case NearbyFault::header_read:
            return "header read failed";
        case NearbyFault::count_too_big:
            return "count above 512";
        case NearbyFault::entries_wrap:
            return "entries past the end of memory";
        case NearbyFault::entries_unreadable:
            return "entries not readable";
        case NearbyFault::entries_read:
            return "entries read failed";
    }
    return "?";
}

std::vector<EntityHandle> read_nearby_block(const MemorySource& memory, uint64_t address, NearbyFault* fault) {
    NearbyFault ignored;
    NearbyFault& why = fault ? *fault : ignored;
    why = NearbyFault::none;
    auto refuse = [&](NearbyFault f) {
        why = f;
        return std::vector<EntityHandle>{};
    };
    if (address == 0) return {};
    if (address < kNearbyLowestAddress) return refuse(NearbyFault::low_address);
    if (!range_readable(memory, address, kNearbyHeaderBytes)) return refuse(NearbyFault::header_unreadable);

    uint64_t count = 0;
    if (memory.read(address + kNearbyCountOffset, &count, sizeof count) != sizeof count)
        return refuse(NearbyFault::header_read);
    if (count == 0) return {};
    if (count > kNearbyMaxCount) return refuse(NearbyFault::count_too_big);

    // The header check above already rules out a wrap of address + 48; the
    // entries get their own checks in case the header was right at the top.
    if (address > kMax - kNearbyEntriesOffset) return refuse(NearbyFault::entries_wrap);
    uint64_t entries = address + kNearbyEntriesOffset;
    uint64_t bytes = count * kNearbyEntryBytes;
    if (entries > kMax - bytes || entries < kNearbyLowestAddress) return refuse(NearbyFault::entries_wrap);
    if (!range_readable(memory, entries, bytes)) return refuse(NearbyFault::entries_unreadable);

    std::vector<EntityHandle> out(count);
    if (memory.read(entries, out.data(), bytes) != bytes) return refuse(NearbyFault::entries_read);
    std::erase_if(out, [](const EntityHandle& h) { return h.empty(); });
    return out;
}

std::vector<EntityHandle> nearby_peds(EntityHandle ped) {
    // The game writes the block's address into the slot; an unverified native
    // leaves it zero, which the reader turns away before touching memory.
    uint64_t slot = 0;
    natives::get_ped_nearby_peds(ped, &slot);
    NearbyFault fault = NearbyFault::none;
    std::vector<EntityHandle> peds = read_nearby_block(own_memory(), slot, &fault);
    // Said once: without the list no bodyguard fights back and no post tells
    // anyone off, and the log is where a player finds out why.
    static std::atomic<bool> warned{false};
    if (fault != NearbyFault::none && !warned.exchange(true))
        log::warn(log::kPeople, kNearbyRefusedText, {log::text("check", nearby_fault_name(fault))});
    return peds;
}

}  // namespace wk
