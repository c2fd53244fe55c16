// The verified-pair scan: the SSE2 scan and the portable scalar scan give the
// first equal pair in table order, or none, for every length and position,
// also where low hash bytes repeat.
#include <gtest/gtest.h>

#include <vector>

#include "src/mods/natives/pair_scan.h"

using namespace wk;

namespace {

// Pairs whose hashes share their low byte in runs, so that the byte compare
// meets many candidates before the right one.
std::vector<VerifiedPair> pairs_of(size_t n) {
    std::vector<VerifiedPair> pairs;
    for (size_t i = 0; i < n; ++i) pairs.push_back({(uint64_t(i) << 8) | uint8_t(i / 3), 0x1000 + 16 * i});
    return pairs;
}

size_t both(const std::vector<VerifiedPair>& pairs, uint64_t hash, uint64_t offset) {
    const std::vector<ScanBlock> blocks = make_scan_blocks(pairs);
    const size_t fast = scan_pairs(pairs.data(), blocks.data(), pairs.size(), hash, offset);
    const size_t slow = scan_pairs_scalar(pairs.data(), pairs.size(), hash, offset);
    EXPECT_EQ(fast, slow) << "hash " << hash << " offset " << offset << " of " << pairs.size();
    return fast;
}

}  // namespace

TEST(PairScan, FindsEveryPairAtItsIndexForEveryLength) {
    for (size_t n : {0u, 1u, 15u, 16u, 17u, 63u, 64u, 65u, 83u, 130u}) {
        const std::vector<VerifiedPair> pairs = pairs_of(n);
        for (size_t i = 0; i < n; ++i) EXPECT_EQ(both(pairs, pairs[i].hash, pairs[i].offset), i) << "n " << n;
    }
}

TEST(PairScan, MissesWhatIsNotAWholePair) {
    const std::vector<VerifiedPair> pairs = pairs_of(83);
    struct Case {
        const char* what;
        uint64_t hash, offset;
    };
    const Case cases[] = {
        {"hash verified, other offset", pairs[40].hash, pairs[41].offset},
        {"offset verified, other hash", pairs[41].hash, pairs[40].offset},
        {"same low byte, other hash", pairs[40].hash ^ (uint64_t(1) << 40), pairs[40].offset},
        {"nothing like it", 0xDEADBEEF00000077, 0x77},
        // The padding of the last block holds zero bytes.
        {"zero hash and offset", 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(both(pairs, c.hash, c.offset), pairs.size()) << c.what;
}

TEST(PairScan, TheFirstEqualPairWins) {
    std::vector<VerifiedPair> pairs = pairs_of(100);
    pairs[70] = pairs[20];
    pairs[90] = pairs[80];
    EXPECT_EQ(both(pairs, pairs[20].hash, pairs[20].offset), 20u);
    EXPECT_EQ(both(pairs, pairs[80].hash, pairs[80].offset), 80u);
}
