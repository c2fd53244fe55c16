/*
 * Packs the low byte of each pair's hash into zero-filled blocks; 65 pairs take (65 + 63) / 64 =
 * 2.
 */
#include "src/mods/natives/pair_scan.h"

namespace wk {

std::vector<ScanBlock> make_scan_blocks(const std::vector<VerifiedPair>& pairs) {
    std::vector<ScanBlock> blocks((pairs.size() + kScanStep - 1) / kScanStep, ScanBlock{});
    for (size_t i = 0; i < pairs.size(); ++i) blocks[i / kScanStep].tags[i % kScanStep] = uint8_t(pairs[i].hash);
    return blocks;
}

}  // namespace wk
