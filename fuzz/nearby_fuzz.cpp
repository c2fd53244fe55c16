// Any bytes as a nearby-peds block in a made-up address space of eight pages
// with arbitrary page answers. The reader may only read pages it has asked
// about and that were readable; its answer is empty or the block's non-empty
// entries, in order, at most 512 of them. Layout of the input:
//   byte 0       where the eight pages lie (low 2 bits, see kRegionBases)
//   bytes 1..2   the block address as an offset into the pages
//   byte 3       0, or the number of the read that comes back short
//   bytes 4..19  two bytes of page answer per page
//   bytes 20…    the memory from the block address on (the rest is zero)
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "src/mods/people/nearby_peds.h"

using namespace wk;
using wk::fuzz::require;

namespace {

constexpr size_t kPages = 8;
constexpr uint64_t kRegionBytes = kPages * kPageBytes;
constexpr size_t kAnswersAt = 4;
constexpr size_t kContentsAt = kAnswersAt + 2 * kPages;

// Low memory (below the lowest address the reader accepts), pages that
// straddle that limit, ordinary heap-like memory, and the very top of the
// address space where sums wrap.
constexpr std::array<uint64_t, 4> kRegionBases{0, kNearbyLowestAddress - 4 * kPageBytes, 0x7FF612340000,
                                               0 - kRegionBytes};

struct Space final : MemorySource {
    uint64_t base = 0;
    std::array<std::optional<platform::PageInfo>, kPages> answers{};
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kRegionBytes, 0);
    mutable std::array<bool, kPages> asked{};
    mutable int queries = 0;
    mutable int reads = 0;
    mutable bool cut = false;
    int short_read = 0;

    bool inside(uint64_t address) const { return address - base < kRegionBytes; }
    size_t page_of(uint64_t address) const { return size_t((address - base) / kPageBytes); }

    // The OS rule for a page the reader may touch, kept apart from the
    // reader's own so that a slip in one shows against the other.
    bool readable(size_t page) const {
        const auto& a = answers[page];
        return a && a->state == 0x1000 && (a->protect & 0x101) == 0 && (a->protect & 0xEE) != 0;
    }

    std::optional<platform::PageInfo> query_page(uint64_t address) const override {
        ++queries;
        if (!inside(address)) return std::nullopt;
        asked[page_of(address)] = true;
        return answers[page_of(address)];
    }

    size_t read(uint64_t address, void* out, size_t len) const override {
        ++reads;
        require(len > 0 && address + (len - 1) >= address, "nearby: read range does not wrap");
        for (uint64_t at = address & ~(kPageBytes - 1);; at += kPageBytes) {
            require(inside(at), "nearby: read outside the pages that exist");
            size_t page = page_of(at);
            require(asked[page] && readable(page), "nearby: read of a page not checked readable");
            if (at == ((address + (len - 1)) & ~(kPageBytes - 1))) break;
        }
        if (reads == short_read) {
            cut = true;
            return len - 1;
        }
        std::memcpy(out, bytes.data() + (address - base), len);
        return len;
    }

    uint64_t u64_at(uint64_t address) const {
        uint64_t v;
        std::memcpy(&v, bytes.data() + (address - base), 8);
        return v;
    }
};

platform::PageInfo answer_from(uint8_t a, uint8_t b) {
    static constexpr uint32_t kStates[4] = {0, 0x1000, 0x2000, 0x10000};
    uint32_t protect = b | ((a & 0x80) ? 0x100u : 0u) | ((a & 0x40) ? 0x200u : 0u);
    return platform::PageInfo{kStates[(a >> 1) & 3], protect};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kContentsAt) return 0;
    Space space;
    space.base = kRegionBases[data[0] & 3];
    const uint64_t address = space.base + (uint64_t(data[1]) | uint64_t(data[2]) << 8) % kRegionBytes;
    space.short_read = data[3];
    for (size_t i = 0; i < kPages; ++i) {
        uint8_t a = data[kAnswersAt + 2 * i], b = data[kAnswersAt + 2 * i + 1];
        if ((a & 1) != 0) space.answers[i] = answer_from(a, b);  // else the query fails
    }
    const size_t at = size_t(address - space.base);
    std::memcpy(space.bytes.data() + at, data + kContentsAt, std::min<size_t>(size - kContentsAt, kRegionBytes - at));

    std::vector<EntityHandle> found = read_nearby_block(space, address);
    if (address < kNearbyLowestAddress)
        require(space.queries == 0 && space.reads == 0, "nearby: low address untouched");
    require(found.size() <= kNearbyMaxCount, "nearby: at most 512 handles");
    if (found.empty()) return 0;
    require(!space.cut, "nearby: a short read gives nothing");

    // A non-empty answer means the header and every entry were in the pages.
    require(space.inside(address) && space.inside(address + kNearbyHeaderBytes - 1), "nearby: header inside the pages");
    const uint64_t count = space.u64_at(address + kNearbyCountOffset);
    require(count >= 1 && count <= kNearbyMaxCount, "nearby: count in 1..512");
    std::vector<EntityHandle> expected;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t at = address + kNearbyEntriesOffset + i * kNearbyEntryBytes;
        require(space.inside(at) && space.inside(at + kNearbyEntryBytes - 1), "nearby: entries inside the pages");
        EntityHandle h{space.u64_at(at), space.u64_at(at + 8)};
        if (!h.empty()) expected.push_back(h);
    }
    require(found == expected, "nearby: the block's non-empty entries, in order");
    return 0;
}
