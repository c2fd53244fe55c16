// Any bytes as the start of a game image. The reads of the in-place header
// go to a heap copy of exactly min(image size, 4096) bytes, so any read past
// that span is an address-sanitizer report. Layout of the input:
//   byte 0   flags: 1 = the e_lfanew read fails, 2 = the image size read
//            fails, 4 = the in-place e_lfanew differs (bytes 1..4 replace it)
//   bytes 5… the image as both views see it otherwise
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "src/mods/game_check.h"

using namespace wk;
using wk::fuzz::require;

namespace {

constexpr uint64_t kLfanewAt = 0x3C;
constexpr uint64_t kSizeOfImageAt = 0x50;
constexpr uint32_t kLfanewLimit = 3840;
constexpr size_t kHeaderBytes = 5;

struct Image {
    const uint8_t* bytes;
    size_t size;
    uint8_t flags;
    int reads = 0;
};

bool read_image(void* context, uint64_t offset, void* out, size_t len) {
    Image& image = *static_cast<Image*>(context);
    ++image.reads;
    require(len == 4, "build id: reads are 4 bytes");
    require(offset == kLfanewAt || (offset >= kSizeOfImageAt && offset <= kLfanewLimit + kSizeOfImageAt),
            "build id: reads only e_lfanew and the image size");
    if (offset == kLfanewAt && (image.flags & 1) != 0) return false;
    if (offset != kLfanewAt && (image.flags & 2) != 0) return false;
    if (offset > image.size || len > image.size - offset) return false;
    std::memcpy(out, image.bytes + offset, len);
    return true;
}

// The image size the check is meant to find, worked out from the header
// rules directly: it fixes how many bytes the in-place view may have.
uint32_t expected_image_size(Image image) {
    uint32_t lfanew = 0, value = 0;
    uint64_t at = kSizeOfImageAt;
    if (read_image(&image, kLfanewAt, &lfanew, 4)) at = std::min(lfanew, kLfanewLimit) + kSizeOfImageAt;
    return read_image(&image, at, &value, 4) ? value : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderBytes) return 0;
    Image image{data + kHeaderBytes, size - kHeaderBytes, data[0]};

    const uint32_t image_size = expected_image_size(image);
    const size_t span = std::min<size_t>(image_size, 4096);
    std::unique_ptr<uint8_t[]> in_place(new uint8_t[span]);
    std::memset(in_place.get(), 0, span);
    std::memcpy(in_place.get(), image.bytes, std::min(span, image.size));
    if ((data[0] & 4) != 0 && span >= kLfanewAt + 4) std::memcpy(in_place.get() + kLfanewAt, data + 1, 4);

    image.reads = 0;
    BuildId build = identify_build(ImageRead{read_image, &image}, in_place.get());
    require(image.reads <= 2, "build id: at most two process reads");
    require(build.image_size == image_size, "build id: image size as the header gives it");
    if (span < 12) require(build.stamp == 0 && build.size == 0, "build id: nothing in place below 12 bytes");
    if (is_supported_build(build)) {
        require(build.stamp == kBuildStamp && build.size == kBuildImageSize && build.image_size >= kBuildImageSize,
                "build id: only the one build is supported");
    } else {
        std::string reason = other_build_reason(build);
        require(reason.starts_with("this exe is (") && reason.ends_with("1.0.2.1 is (6af783d4, b06d000)"),
                "build id: reason text");
    }
    return 0;
}
