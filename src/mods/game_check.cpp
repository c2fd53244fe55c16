#include "src/lib/recorder/report_writer.h"
#include "src/mods/game_check.h"

#include <algorithm>
#include <cstring>

#include "src/lib/log.h"
#include "src/mods/natives/native_call.h"
#include "src/mods/natives/native_table.h"
#include "src/mods/people_lock.h"
#include "src/platform/platform.h"

namespace wk {

namespace {

constexpr uint64_t kLfanewAt = 0x3C;
constexpr uint32_t kLfanewLimit = 3840;  // keeps the PE header inside the first page
constexpr uint32_t kSizeOfImageAt = 0x50;
constexpr uint32_t kStampAt = 8;
constexpr uint32_t kHeaderSpanLimit = 4096;

// Handler signature bytes.
constexpr uint8_t kP1[4] = {0x83, 0x79, 0x10, 0x00};  // cmp dword [rcx+0x10], 0
constexpr size_t kLastP1 = 60;
constexpr size_t kJumpSlack = 11;    // bytes allowed between P1 and the sign jump
constexpr uint64_t kLastLoad = 502;  // the last place a 10-byte load fits in the window
constexpr size_t kLoadSearch = 16;

// Windows page query values.
constexpr uint32_t kMemCommit = 0x1000;
constexpr uint32_t kPageNoAccess = 0x01;
constexpr uint32_t kPageGuard = 0x100;
constexpr uint32_t kPageReadable = 0x02 | 0x04 | 0x08 | 0x20 | 0x40 | 0x80;
constexpr uint64_t kPage = 4096;

constexpr const char* kNoGame = "ViceHook found no game";
// Only a pass that never finished holds the lock here: the host dropped the
// script mid-pass and started it again.
constexpr const char* kPeopleBusy = "the people record is still held by an earlier pass";

uint32_t u32_at(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void append_hex(std::string& out, uint32_t v) {
    static const char kHex[] = "0123456789abcdef";
    char digits[8];
    int n = 0;
    do {
        digits[n++] = kHex[v & 15];
        v >>= 4;
    } while (v != 0);
    while (n > 0) out.push_back(digits[--n]);
}

void append_pair(std::string& out, uint32_t stamp, uint32_t size) {
    out += '(';
    append_hex(out, stamp);
    out += ", ";
    append_hex(out, size);
    out += ')';
}

// --- the reads of the real check -------------------------------------------

bool read_own_image(void* context, uint64_t offset, void* out, size_t len) {
    uint64_t base = *static_cast<const uint64_t*>(context);
    return platform::read_own_memory(base + offset, out, len) == len;
}

bool page_readable(uint64_t address) {
    std::optional<platform::PageInfo> page = platform::query_page(address);
    if (!page || page->state != kMemCommit) return false;
    if ((page->protect & (kPageGuard | kPageNoAccess)) != 0) return false;
    return (page->protect & kPageReadable) != 0;
}

// How many of the len bytes from address can be read in place: the run of
// committed readable pages from there. A handler that is not mapped fails its
// row instead of faulting inside the game.
size_t readable_run(uint64_t address, size_t len) {
    size_t run = 0;
    while (run < len) {
        uint64_t at = address + run;
        if (!page_readable(at)) break;
        uint64_t page_end = (at / kPage + 1) * kPage;
        run += size_t(std::min<uint64_t>(len - run, page_end - at));
    }
    return run;
}

struct RowResults {
    std::vector<VerifiedPair> verified;  // table order
    std::vector<const char*> failed;     // names, table order
};

RowResults test_rows(uint64_t base) {
    RowResults r;
    r.verified.reserve(kNativeTable.size());
    for (const NativeEntry& row : kNativeTable) {
        uint64_t h = base + row.offset;
        size_t readable = readable_run(h, kHandlerWindow);
        if (handler_passes(reinterpret_cast<const uint8_t*>(uintptr_t(h)), row.hash, readable))
            r.verified.push_back(VerifiedPair{row.hash, row.offset});
        else
            r.failed.push_back(row.name);
    }
    return r;
}

bool report_off(const std::string& reason) {
    log::warn(log::kMods, "wardkeep: off: " + reason);
    rec::request_report(rec::ReportCause::fault, "the game check turned the module off");
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------

BuildId identify_build(ImageRead read, const uint8_t* image) {
    BuildId b;
    uint32_t lfanew = 0;
    uint64_t o = kSizeOfImageAt;
    if (read.read(read.context, kLfanewAt, &lfanew, 4)) o = std::min(lfanew, kLfanewLimit) + uint64_t(kSizeOfImageAt);
    uint32_t image_size = 0;
    if (read.read(read.context, o, &image_size, 4)) b.image_size = image_size;
    const uint64_t span = std::min(b.image_size, kHeaderSpanLimit);

    // In-place reads stay inside the first span bytes, which the image size
    // read has just shown to be there.
    uint64_t p = b.image_size >= 64 ? std::min(u32_at(image + kLfanewAt), kLfanewLimit) : 0;
    if (p + kStampAt + 4 <= span) b.stamp = u32_at(image + p + kStampAt);
    if (p + kSizeOfImageAt + 4 <= span) b.size = u32_at(image + p + kSizeOfImageAt);
    return b;
}

bool is_supported_build(const BuildId& b) {
    return b.stamp == kBuildStamp && b.image_size >= kBuildImageSize && b.size == kBuildImageSize;
}

std::string other_build_reason(const BuildId& b) {
    std::string out = "this exe is ";
    append_pair(out, b.stamp, b.size);
    out += " (time, size), 1.0.2.1 is ";
    append_pair(out, kBuildStamp, kBuildImageSize);
    return out;
}

bool handler_passes(const uint8_t* h, uint64_t hash, size_t readable) {
    const size_t n = std::min(readable, kHandlerWindow);
    // P1: the arg_count comparison, at the first place it occurs.
    size_t a = 0;
    for (;; ++a) {
        if (a > kLastP1 || a + 4 > n) return false;
        if (std::memcmp(h + a, kP1, 4) == 0) break;
    }
    // P2: the first sign jump soon after it. Offsets are unsigned, so a jump
    // back before the handler lands far beyond the window.
    uint64_t t = 0;
    bool jump = false;
    for (size_t k = 0; k <= kJumpSlack && !jump; ++k) {
        const size_t q = a + 4 + k;
        if (q + 2 <= n && h[q] == 0x0F && h[q + 1] == 0x88) {
            if (q + 6 > n) return false;
            int32_t rel;
            std::memcpy(&rel, h + q + 2, 4);
            t = uint64_t(q) + 6 + uint64_t(int64_t(rel));
            jump = true;
        } else if (q + 1 <= n && h[q] == 0x78) {
            if (q + 2 > n) return false;
            t = uint64_t(q) + 2 + uint64_t(int64_t(int8_t(h[q + 1])));
            jump = true;
        } else if (q + 1 > n) {
            return false;  // the byte that would decide is out of reach
        }
    }
    if (!jump || t > kLastLoad) return false;
    // P3: the first 64-bit immediate load at the jump target decides.
    for (uint64_t i = 0; i < kLoadSearch && t + i <= kLastLoad; ++i) {
        const size_t at = size_t(t + i);
        if (at + 1 > n) return false;
        if (h[at] != 0x48) continue;
        if (at + 2 > n) return false;
        if ((h[at + 1] & 0xF8) == 0xB8) {
            if (at + 10 > n) return false;
            uint64_t imm;
            std::memcpy(&imm, h + at + 2, 8);
            return imm == hash;
        }
    }
    return false;
}

std::string failed_rows_reason(const std::vector<const char*>& failed_names) {
    std::string out = std::to_string(failed_names.size()) + " of " + std::to_string(kNativeTable.size()) +
                      " natives are not where they should be: [";
    for (size_t i = 0; i < failed_names.size(); ++i) {
        if (i != 0) out += ", ";
        out += '"';
        out += failed_names[i];
        out += '"';
    }
    out += ']';
    return out;
}

bool game_check(uint64_t base) {
    if (base == 0) return report_off(kNoGame);

    const BuildId build =
        identify_build(ImageRead{read_own_image, &base}, reinterpret_cast<const uint8_t*>(uintptr_t(base)));
    if (!is_supported_build(build)) return report_off(other_build_reason(build));

    RowResults rows = test_rows(base);
    // Stored even when rows failed; an earlier value is kept.
    set_verified_natives(base, std::move(rows.verified));
    if (!rows.failed.empty()) return report_off(failed_rows_reason(rows.failed));

    if (!install_fresh_people()) return report_off(kPeopleBusy);
    log::info(log::kMods, "wardkeep: ready",
              {log::hex("base", base, 1), log::integer("natives", int64_t(kNativeTable.size()))});
    return true;
}

bool guarded_game_check(uint64_t base) noexcept {
    try {
        return game_check(base);
    } catch (...) {
        log::fault_event(log::Level::Warn, log::kMods, "wardkeep: off: the game check failed");
        rec::request_report(rec::ReportCause::fault, "the game check failed");
        return false;
    }
}

}  // namespace wk
