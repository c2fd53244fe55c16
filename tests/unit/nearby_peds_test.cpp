// Reading the nearby-peds block: real memory laid out with readable,
// unreadable and guard pages, a made-up address space for the edges of the
// address range, and the game's native through the simulated world.
#include "src/mods/people/nearby_peds.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <map>
#include <random>

#include "sim/sim_platform.h"
#include "tests/unit/people_world.h"

using namespace wk;

namespace {

constexpr size_t kPage = 4096;

// A few pages of real memory; pages can be made unreadable (a read there
// faults) or declared guard pages to the page query.
class Pages {
public:
    // Fresh anonymous pages are zero-filled, so entries a test leaves unwritten read as empty
    // places. A failed mmap throws, so no test runs on a bad base pointer.
    explicit Pages(size_t n) : n_(n) {
        void* p = mmap(nullptr, n * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::runtime_error("mmap");
        base_ = static_cast<uint8_t*>(p);
    }
    // Declared regions are dropped page by page before the unmapping, because a later mapping can
    // land on the same addresses and would otherwise inherit an old guard or no-access entry.
    ~Pages() {
        for (size_t i = 0; i < n_; ++i) sim::forget_region(address(i * kPage));
        munmap(base_, n_ * kPage);
    }
    uint64_t address(size_t offset) const { return uint64_t(reinterpret_cast<uintptr_t>(base_ + offset)); }

    // Header junk, the count at 16, entries from 40.
    uint64_t write_block(size_t offset, uint64_t count, const std::vector<EntityHandle>& entries) {
        uint8_t* b = base_ + offset;
        // The filler is non-zero, so a reader that took any other header bytes for the count would
        // get a huge number.
        std::memset(b, 0xAB, 40);
        std::memcpy(b + 16, &count, 8);
        for (size_t i = 0; i < entries.size(); ++i) std::memcpy(b + 40 + 16 * i, &entries[i], 16);
        return address(offset);
    }
    // The page is closed twice: mprotect makes a real read fault, and the declared region makes
    // the page query report no access. Both must agree for the test to show that the reader asks
    // first.
    void unreadable(size_t page) {
        mprotect(base_ + page * kPage, kPage, PROT_NONE);
        sim::declare_region(address(page * kPage), kPage, sim::kMemCommit, sim::kPageNoAccess);
    }
    // Only the page query learns of the guard; the real protection stays read-write. A reader that
    // ignored the query would therefore not crash here but return entries, and the size check
    // would catch it.
    void guard(size_t page) {
        sim::declare_region(address(page * kPage), kPage, sim::kMemCommit, sim::kPageReadWrite | sim::kPageGuard);
    }

private:
    size_t n_;
    uint8_t* base_;
};

// Numbering from 1 keeps each handle different from the others and from the all-zero one, which
// counts as an empty place. Lost, repeated or reordered entries then show up in a plain
// comparison.
std::vector<EntityHandle> handles(size_t n) {
    std::vector<EntityHandle> out;
    for (size_t i = 0; i < n; ++i) out.push_back(EntityHandle{i + 1, 0x100000001});
    return out;
}

}  // namespace

TEST(NearbyPeds, ReadablePageNeedsCommitAndAReadProtection) {
    struct Case {
        uint32_t state, protect;
        bool readable;
    };
    // The state must be committed (0x1000), not reserved (0x2000) or free (0x10000). 0x104 is
    // read-write 0x04 with the guard bit 0x100 added, and 0x05 is read-write with the no-access
    // bit 0x01; either extra bit outweighs the readable one.
    const Case cases[] = {
        {0x1000, 0x02, true},  {0x1000, 0x04, true},   {0x1000, 0x08, true},  {0x1000, 0x20, true},
        {0x1000, 0x40, true},  {0x1000, 0x80, true},   {0x1000, 0x10, false},  // execute only
        {0x1000, 0x01, false}, {0x1000, 0x104, false}, {0x1000, 0x05, false},  // no-access wins
        {0x2000, 0x04, false}, {0x10000, 0x04, false}, {0x1000, 0x00, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.state << " " << c.protect);
        EXPECT_EQ(readable_page(platform::PageInfo{c.state, c.protect}), c.readable);
    }
}

TEST(NearbyPeds, RealMemoryLayouts) {
    struct Case {
        const char* what;
        size_t offset;  // of the block in the pages
        uint64_t count;
        size_t entries;  // written
        int bad_page;    // -1 none
        bool guard;      // the bad page is a guard page rather than unreadable
        size_t expected;
    };
    // At kPage - 24 the count fills the last 8 bytes of page 0 and the header's final 16 bytes lie
    // on page 1. At kPage - 48 the header ends at 4088, so the first entry is split across the
    // boundary. From offset 64, 512 entries end at 8296, on page 2. All 513 entries are really
    // written, so that refusal comes from the limit and not from missing memory.
    const Case cases[] = {
        {"three entries", 64, 3, 3, -1, false, 3},
        {"header across a page boundary, both readable", kPage - 24, 3, 3, -1, false, 3},
        {"header across a page boundary, second unreadable", kPage - 24, 3, 3, 1, false, 0},
        {"header on an unreadable page", 64, 3, 3, 0, false, 0},
        {"entries run into a guard page", kPage - 48, 3, 3, 1, true, 0},
        {"entries run into an unreadable page", kPage - 48, 3, 3, 1, false, 0},
        {"header on a guard page", 64, 3, 3, 0, true, 0},
        {"count 0", 64, 0, 3, -1, false, 0},
        {"count 512", 64, 512, 512, -1, false, 512},
        {"count 513", 64, 513, 513, -1, false, 0},
        {"last entries on an unreadable page", 64, 512, 3, 2, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pages pages(4);
        uint64_t a = pages.write_block(c.offset, c.count, handles(c.entries));
        // Page 0 is a valid bad page, hence the test against -1 by sign. The block is already
        // written by now, as it could not be once the page is closed.
        if (c.bad_page >= 0) c.guard ? pages.guard(size_t(c.bad_page)) : pages.unreadable(size_t(c.bad_page));
        // A block is taken whole or not at all: with 512 claimed and page 2 closed, the three good
        // entries on page 0 are not returned either.
        std::vector<EntityHandle> got = read_nearby_block(own_memory(), a);
        ASSERT_EQ(got.size(), c.expected);
        if (c.expected > 0) {
            EXPECT_EQ(got, handles(c.expected));
        }
    }
}

TEST(NearbyPeds, EmptyPlacesAreLeftOut) {
    Pages pages(1);
    // The middle handle is all zero. The result is then shorter than the count, and the handles
    // around the gap keep their order.
    std::vector<EntityHandle> entries = {EntityHandle{1, 1}, EntityHandle{}, EntityHandle{3, 3}};
    uint64_t a = pages.write_block(64, 3, entries);
    EXPECT_EQ(read_nearby_block(own_memory(), a), (std::vector<EntityHandle>{{1, 1}, {3, 3}}));
}

TEST(NearbyPeds, NullOrSmallAddressTouchesNoMemory) {
    // 0xFFFF is the highest address refused for being too small; the limit is 0x10000. The
    // unchanged query counter shows the refusal comes before any page is looked up.
    for (uint64_t a : {uint64_t(0), uint64_t(0x40), uint64_t(0xFFFF)}) {
        uint64_t queries = sim::page_queries();
        EXPECT_TRUE(read_nearby_block(own_memory(), a).empty());
        EXPECT_EQ(sim::page_queries(), queries);
    }
}

namespace {

// A made-up address space: pages have a state, bytes come from a generator,
// and any read of a page that was not first found readable is recorded as a
// fault (in the game it would be one).
struct FakeSpace final : MemorySource {
    std::map<uint64_t, platform::PageInfo> pages;  // page address -> info; missing: query fails
    // The key is the address of the count itself, block address + 16, not the start of the block.
    std::map<uint64_t, uint64_t> counts;           // address -> u64 there
    // Pages that a query has found readable, by page address. It is mutable, like the other
    // records, because the MemorySource methods are const.
    mutable std::set<uint64_t> checked;
    mutable bool faulted = false;
    mutable uint64_t reads = 0;

    std::optional<platform::PageInfo> query_page(uint64_t address) const override {
        // Masking off the low 12 bits gives the start of the page, so 0x20010 looks up 0x20000.
        auto it = pages.find(address & ~uint64_t(kPage - 1));
        if (it == pages.end()) return std::nullopt;
        if (readable_page(it->second)) checked.insert(it->first);
        return it->second;
    }
    // Each byte is checked, so a read that starts on a checked page and runs into an unchecked one
    // also counts as a fault. An address that wraps past the top shows up as at being smaller than
    // address.
    size_t read(uint64_t address, void* out, size_t len) const override {
        ++reads;
        for (uint64_t i = 0; i < len; ++i) {
            uint64_t at = address + i;
            if (at < address || !checked.count(at & ~uint64_t(kPage - 1))) {
                faulted = true;
                return 0;
            }
        }
        std::memset(out, 0, len);
        // The count is supplied only to a read of exactly 8 bytes at its own address; any other
        // 8-byte read gives zero.
        if (len == 8)
            if (auto it = counts.find(address); it != counts.end()) std::memcpy(out, &it->second, 8);
        if (len >= 16) {
            // Entries: non-zero handles made from their address.
            for (size_t i = 0; i + 16 <= len; i += 16) {
                // The first word is the entry's own address, so a test can tell where a handle was
                // read from. The second word is 1, so no generated handle is taken for an empty
                // place.
                uint64_t w[2] = {address + i, 1};
                std::memcpy(static_cast<uint8_t*>(out) + i, w, 16);
            }
        }
        return len;
    }
};

constexpr platform::PageInfo kRw{0x1000, 0x04};

}  // namespace

TEST(NearbyPeds, EndOfTheAddressRangeNeverWraps) {
    const uint64_t top_page = ~uint64_t(kPage - 1);
    struct Case {
        const char* what;
        uint64_t address;
        uint64_t count;
    };
    // Counting back from 2^64, the blocks start at -11, -48 and -101. The first has no room for a
    // 40-byte header. The second has 8 bytes left after it, too few for one entry. The third has
    // 61 bytes left, while four entries need 64.
    const Case cases[] = {
        {"header would wrap", ~uint64_t(0) - 10, 1},
        {"header fits exactly, entries would wrap", ~uint64_t(0) - 47, 1},
        {"entries would pass the end", ~uint64_t(0) - 100, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSpace space;
        // The last two pages of the address space are both readable, so their protection gives no
        // reason to refuse these blocks.
        space.pages[top_page] = kRw;
        space.pages[top_page - kPage] = kRw;
        space.counts[c.address + 16] = c.count;
        EXPECT_TRUE(read_nearby_block(space, c.address).empty());
        EXPECT_FALSE(space.faulted);
    }
}

TEST(NearbyPeds, FailedQueryOrReadGivesNobody) {
    FakeSpace space;
    space.pages[0x20000] = kRw;
    space.counts[0x20000 + 16] = 2;
    EXPECT_EQ(read_nearby_block(space, 0x20000).size(), 2u);
    space.pages.erase(0x20000);  // the query itself fails
    // Without this the page would still count as checked from the first read, and a read made
    // after the failed query would go unnoticed.
    space.checked.clear();
    EXPECT_TRUE(read_nearby_block(space, 0x20000).empty());
    EXPECT_FALSE(space.faulted);
}

TEST(NearbyPeds, RandomBlocksAreReadOnlyWhereCheckedAndWithinTheCountLimits) {
    // The fixed seed repeats the same rounds on every run, so the round number in a failure
    // message is enough to find the case again.
    std::mt19937_64 rng(1234);
    int listed = 0;
    const platform::PageInfo states[] = {kRw, {0x1000, 0x02}, {0x1000, 0x01}, {0x1000, 0x104}, {0x2000, 0x04}};
    for (int round = 0; round < 3000; ++round) {
        FakeSpace space;
        uint64_t base = 0x10000 + (rng() % 64) * kPage;
        // About one page in eight is left out, so its query fails. Of the five states only the
        // first two are readable. Six pages are more than enough: the furthest start plus 40 + 512
        // * 16 bytes ends within the fourth.
        for (uint64_t p = 0; p < 6; ++p)
            if (rng() % 8 != 0) space.pages[base + p * kPage] = states[rng() % 5];
        // The start ranges from 64 bytes before the first page, where nothing is mapped, to almost
        // the end of the second, so headers and entries meet page boundaries at many offsets.
        uint64_t a = base - 64 + rng() % (2 * kPage);
        // The largest counts would overflow a plain count * 16, so the limit has to hold before
        // any size is worked out from them.
        const uint64_t count_choices[] = {0, 1, 2, 255, 511, 512, 513, ~uint64_t(0), rng()};
        uint64_t count = count_choices[rng() % 9];
        space.counts[a + 16] = count;
        std::vector<EntityHandle> got = read_nearby_block(space, a);
        ASSERT_FALSE(space.faulted) << "round " << round;
        if (!got.empty()) {
            ++listed;
            // Generated handles are never empty, so a listed block must give exactly its count,
            // and the first handle must come from offset 40.
            EXPECT_EQ(got.size(), count);
            EXPECT_LE(count, 512u);
            EXPECT_EQ(got.front().lo, a + 40);
        }
    }
    EXPECT_GT(listed, 100) << "the rounds must reach sound blocks too";
}

// --- through the game's native ------------------------------------------------

struct LayoutCase {
    sim::NearbyLayout layout;
    bool listed;
    const char* check;  // the check the WARN names; null: no WARN
};

class NearbyLayouts : public testing::TestWithParam<LayoutCase> {};

// A block that fails its checks gives nobody, and the first one of the run
// says in one WARN which check it failed; no block (a null address) is no
// fault.
TEST_P(NearbyLayouts, ListsThePedsAroundOnlyFromASoundBlock) {
    const LayoutCase& c = GetParam();
    test::PeopleWorld w;
    std::vector<EntityHandle> around;
    for (int i = 0; i < 5; ++i) around.push_back(w.add_ped({float(i + 1), 0, 0}));
    w.world().nearby().layout = c.layout;
    // Repeating the call shows that the answer stays the same and that a refused block is still
    // logged only once.
    for (int pass = 0; pass < 3; ++pass) {
        std::vector<EntityHandle> got = nearby_peds(w.player());
        if (c.listed)
            EXPECT_EQ(got, around);
        else
            EXPECT_TRUE(got.empty());
    }
    std::vector<sim::LogLine> warned = w.logged(kNearbyRefusedText);
    if (c.check == nullptr) {
        EXPECT_TRUE(warned.empty());
        return;
    }
    // This has to stop the test on failure, since the lines below index the first logged line.
    ASSERT_EQ(warned.size(), 1u) << "once in a run";
    EXPECT_EQ(warned[0].level, "WARN");
    EXPECT_EQ(sim::unquote(*warned[0].field("check")), c.check);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, NearbyLayouts,
    testing::Values(LayoutCase{sim::NearbyLayout::Normal, true, nullptr},
                    LayoutCase{sim::NearbyLayout::HeaderStraddles, true, nullptr},
                    LayoutCase{sim::NearbyLayout::EmptyMiddle, true, nullptr},
                    LayoutCase{sim::NearbyLayout::HeaderStraddlesBad, false, "header not readable"},
                    LayoutCase{sim::NearbyLayout::EntriesGuardPage, false, "entries not readable"},
                    LayoutCase{sim::NearbyLayout::EntriesUnreadable, false, "entries not readable"},
                    LayoutCase{sim::NearbyLayout::HeaderUnreadable, false, "header not readable"},
                    LayoutCase{sim::NearbyLayout::NullAddress, false, nullptr},
                    LayoutCase{sim::NearbyLayout::SmallAddress, false, "address below 0x10000"},
                    LayoutCase{sim::NearbyLayout::NoWrite, false, nullptr}));

TEST(NearbyPeds, CountsTheGameWritesOverTheLimitGiveNobody) {
    test::PeopleWorld w;
    w.add_ped({1, 0, 0});
    // The zero count goes first on purpose: the WARN expected below for 513 shows that the empty
    // block did not use up the one warning of the run.
    w.world().nearby().count = 0;
    EXPECT_TRUE(nearby_peds(w.player()).empty());
    EXPECT_TRUE(w.logged(kNearbyRefusedText).empty()) << "nobody near is no fault";
    w.world().nearby().count = 513;
    EXPECT_TRUE(nearby_peds(w.player()).empty());
    std::vector<sim::LogLine> warned = w.logged(kNearbyRefusedText);
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_EQ(sim::unquote(*warned[0].field("check")), "count above 512");
}

TEST(NearbyPeds, NativeNotVerifiedGivesNobodyWithoutTouchingMemory) {
    test::PeopleWorld w({}, {Native::GET_PED_NEARBY_PEDS});
    w.add_ped({1, 0, 0});
    // Taken after the world is set up, so that only queries made by nearby_peds itself can change
    // the counter.
    uint64_t queries = sim::page_queries();
    EXPECT_TRUE(nearby_peds(w.player()).empty());
    EXPECT_EQ(sim::page_queries(), queries);
}
