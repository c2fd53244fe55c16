// The verified-pair scan: the SSE2 scan and the portable scalar scan give the
// first equal pair in table order, or none, for every length and position,
// also where low hash bytes repeat, on fixed and random tables and for every
// low byte value. The same file is also built with the SSE2 scan off
// (pair_scan_portable_test), so that path is compiled and run too.
#include <gtest/gtest.h>

#include <random>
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

// Random tables, each key's low byte drawn from a few values (long runs of
// candidates) or from all 256; then every byte value 0x00..0xFF is looked up,
// as a pair of the table and as one that is not there. The expected index is
// a plain search of the test's own.
TEST(PairScan, RandomTablesAndEveryLowByte) {
    auto first_of = [](const std::vector<VerifiedPair>& pairs, uint64_t hash, uint64_t offset) {
        for (size_t i = 0; i < pairs.size(); ++i)
            if (pairs[i].hash == hash && pairs[i].offset == offset) return i;
        return pairs.size();
    };
    struct Case {
        uint64_t seed;
        size_t n;
        unsigned distinct_bytes;  // low bytes drawn from 0x80 - distinct/2 .. 0x80 + distinct/2 - 1
    } cases[] = {
        {1, 83, 4}, {2, 64, 256}, {3, 300, 256}, {4, 129, 2}, {5, 17, 256}, {6, 1000, 16}, {7, 256, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        std::mt19937_64 random(c.seed);
        std::vector<VerifiedPair> pairs(c.n);
        for (VerifiedPair& p : pairs) {
            const uint8_t low = uint8_t(0x80 - c.distinct_bytes / 2 + random() % c.distinct_bytes);
            p = {(random() & ~uint64_t(0xFF)) | low, random() % 8};
        }
        if (c.n > 10) pairs[c.n - 1] = pairs[c.n / 2];  // a repeat: the first one wins
        for (size_t i = 0; i < c.n; ++i)
            EXPECT_EQ(both(pairs, pairs[i].hash, pairs[i].offset), first_of(pairs, pairs[i].hash, pairs[i].offset));
        for (unsigned byte = 0; byte < 256; ++byte) {
            const uint64_t absent = (random() & ~uint64_t(0xFF)) | byte;
            EXPECT_EQ(both(pairs, absent, 0x9999), c.n) << "byte " << byte;
            // The same byte in a pair of the table, at a random place.
            if (c.n == 0) continue;
            std::vector<VerifiedPair> with = pairs;
            const size_t at = random() % c.n;
            with[at] = {(random() & ~uint64_t(0xFF)) | byte, 0x5000 + byte};
            EXPECT_EQ(both(with, with[at].hash, with[at].offset), first_of(with, with[at].hash, with[at].offset))
                << "byte " << byte << " at " << at;
        }
    }
}
