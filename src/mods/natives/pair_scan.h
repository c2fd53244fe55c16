// Finding a (hash, offset) pair among the verified ones: a scan in table order
// on every call, the first equal pair wins. The SSE2 scan compares the low
// bytes of sixteen hashes in one instruction, sixty-four per step, and checks
// the whole pair only where that byte matched; the scalar scan is the
// portable one.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "src/lib/compiler.h"

#if WK_HAVE_SSE2
#include <emmintrin.h>
#endif

namespace wk {

struct VerifiedPair {
    uint64_t hash;
    uint64_t offset;
};
static_assert(sizeof(VerifiedPair) == 16);

// The low bytes of the hashes of kScanStep pairs in pair order. The last
// block is padded with zeros; padding never counts, its index is past the
// pairs.
inline constexpr size_t kScanStep = 64;
struct alignas(16) ScanBlock {
    uint8_t tags[kScanStep];
};

std::vector<ScanBlock> make_scan_blocks(const std::vector<VerifiedPair>& pairs);

// Index of the first of the n pairs equal to (hash, offset), or n when there
// is none. `blocks` is make_scan_blocks of the same pairs.
inline size_t scan_pairs_scalar(const VerifiedPair* pairs, size_t n, uint64_t hash, uint64_t offset) {
    for (size_t i = 0; i < n; ++i) {
        if (pairs[i].hash == hash && pairs[i].offset == offset) return i;
    }
    return n;
}

#if WK_HAVE_SSE2

inline size_t scan_pairs(const VerifiedPair* pairs, const ScanBlock* blocks, size_t n, uint64_t hash,
                         uint64_t offset) {
    const __m128i key = _mm_set1_epi8(char(uint8_t(hash)));
    for (size_t base = 0; base < n; base += kScanStep, ++blocks) {
        const auto* t = reinterpret_cast<const __m128i*>(blocks->tags);
        const __m128i a = _mm_cmpeq_epi8(_mm_load_si128(t), key);
        const __m128i b = _mm_cmpeq_epi8(_mm_load_si128(t + 1), key);
        const __m128i c = _mm_cmpeq_epi8(_mm_load_si128(t + 2), key);
        const __m128i d = _mm_cmpeq_epi8(_mm_load_si128(t + 3), key);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0) continue;
        // One bit per pair of this block whose byte matched, in pair order.
        uint64_t hits = uint64_t(uint32_t(_mm_movemask_epi8(a))) | uint64_t(uint32_t(_mm_movemask_epi8(b))) << 16 |
                        uint64_t(uint32_t(_mm_movemask_epi8(c))) << 32 |
                        uint64_t(uint32_t(_mm_movemask_epi8(d))) << 48;
        do {
            const size_t i = base + size_t(std::countr_zero(hits));
            if (i >= n) return n;
            if (pairs[i].hash == hash && pairs[i].offset == offset) return i;
            hits &= hits - 1;
        } while (hits != 0);
    }
    return n;
}

#else

inline size_t scan_pairs(const VerifiedPair* pairs, const ScanBlock*, size_t n, uint64_t hash, uint64_t offset) {
    return scan_pairs_scalar(pairs, n, hash, offset);
}

#endif

}  // namespace wk
