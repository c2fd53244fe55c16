#include "sim/game_image.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "sim/native_dispatch.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace wk::sim {

namespace {

constexpr uint64_t kPage = 4096;

void put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void put64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// The hash of another row, for handlers that sit at the wrong row's place.
uint64_t other_hash(uint64_t hash) {
    for (const NativeEntry& e : kNativeTable)
        if (e.hash != hash) return e.hash;
    return hash ^ 1;
}

// mov rdx, hash (the given register encoding); returns the byte after it.
uint8_t* write_hash_load(uint8_t* p, uint8_t reg, uint64_t hash) {
    p[0] = 0x48;
    p[1] = reg;
    put64(p + 2, hash);
    return p + 10;
}

}  // namespace

uint8_t* write_dispatch_jump(uint8_t* p) {
    p[0] = 0x48;
    p[1] = 0xB8;  // mov rax, imm64
    put64(p + 2, uint64_t(reinterpret_cast<uintptr_t>(&wk_sim_dispatch)));
    p[10] = 0xFF;
    p[11] = 0xE0;  // jmp rax
    return p + 12;
}

GameImage::GameImage(const ImageOptions& options) {
    uint64_t need = std::max<uint64_t>({uint64_t(kGoodImageSize), kReadinessOffset + kPage, options.size_of_image});
    for (const NativeEntry& e : kNativeTable) need = std::max(need, e.offset + 2 * kPage);
    size_ = options.reserve != 0 ? options.reserve : (need + kPage - 1) / kPage * kPage;
#if defined(_WIN32)
    void* p = VirtualAlloc(nullptr, size_, MEM_RESERVE, PAGE_NOACCESS);
    if (p == nullptr) throw std::runtime_error("cannot reserve the game image");
#else
    void* p = mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) throw std::runtime_error("cannot reserve the game image");
#endif
    base_ = uint64_t(reinterpret_cast<uintptr_t>(p));
    write_header(options);
    for (const NativeEntry& row : kNativeTable) {
        auto it = options.shapes.find(Native(&row - kNativeTable.data()));
        write_handler(row, it == options.shapes.end() ? HandlerShape{} : it->second);
    }
    set_readiness(options.readiness);
}

GameImage::~GameImage() {
#if defined(_WIN32)
    VirtualFree(reinterpret_cast<void*>(uintptr_t(base_)), 0, MEM_RELEASE);
#else
    munmap(reinterpret_cast<void*>(uintptr_t(base_)), size_);
#endif
}

uint8_t* GameImage::commit(uint64_t offset, uint64_t len) {
    uint64_t first = offset / kPage * kPage;
    uint64_t last = (offset + len + kPage - 1) / kPage * kPage;
    if (last > size_) last = size_;
    void* at = reinterpret_cast<void*>(uintptr_t(base_ + first));
#if defined(_WIN32)
    VirtualAlloc(at, last - first, MEM_COMMIT, PAGE_EXECUTE_READWRITE);
#else
    mprotect(at, last - first, PROT_READ | PROT_WRITE | PROT_EXEC);
#endif
    return reinterpret_cast<uint8_t*>(uintptr_t(base_ + offset));
}

void GameImage::decommit(uint64_t offset, uint64_t len) {
    uint64_t first = offset / kPage * kPage;
    uint64_t last = (offset + len + kPage - 1) / kPage * kPage;
    void* at = reinterpret_cast<void*>(uintptr_t(base_ + first));
#if defined(_WIN32)
    // Released, not just decommitted: a reserved page still reads as zeros under Wine.
    VirtualFree(at, last - first, MEM_DECOMMIT);
#else
    mprotect(at, last - first, PROT_NONE);
#endif
}

void GameImage::set_readiness(uint64_t value) { put64(commit(kReadinessOffset, 8), value); }

void GameImage::write_header(const ImageOptions& o) {
    uint8_t* h = commit(0, kPage);
    h[0] = 'M';
    h[1] = 'Z';
    put32(h + 0x3C, o.e_lfanew);
    // Past the first page the PE header would need more pages; the check
    // clamps e_lfanew at 3840 so the header always lies within 4096 + 0x54.
    uint64_t pe = std::min<uint64_t>(o.e_lfanew, 3840);
    uint8_t* p = commit(pe, 0x60);
    p[0] = 'P';
    p[1] = 'E';
    p[2] = 0;
    p[3] = 0;
    put32(p + 8, o.stamp);
    put32(p + 0x50, o.size_of_image);
}

void GameImage::write_handler(const NativeEntry& row, const HandlerShape& s) {
    if (s.kind == HandlerShape::Kind::Moved) return;
    uint8_t* h = commit(row.offset, 1024);
    std::memset(h, 0x90, 600);
    if (s.kind == HandlerShape::Kind::Standard || s.kind == HandlerShape::Kind::WrongHash) {
        uint64_t hash = s.kind == HandlerShape::Kind::WrongHash ? other_hash(row.hash) : row.hash;
        const uint8_t head[] = {0x83, 0x79, 0x10, 0x00, 0x78, 0x00};  // cmp [rcx+0x10],0 ; js +0
        std::memcpy(h, head, sizeof head);
        write_dispatch_jump(write_hash_load(h + sizeof head, 0xBA, hash));
        return;
    }
    // Custom: P1, a gap of NOPs, the sign jump, and the hash load at its target.
    // The fall-through path carries the hash too, since that is what runs.
    uint8_t* p = h + s.p1_at;
    const uint8_t p1[] = {0x83, 0x79, 0x10, 0x00};
    std::memcpy(p, p1, 4);
    uint32_t q = s.p1_at + 4 + s.jump_gap;
    p = h + q;
    if (s.short_jump) {
        p[0] = 0x78;
        p[1] = uint8_t(int8_t(int32_t(s.jump_target) - int32_t(q + 2)));
        p += 2;
    } else {
        p[0] = 0x0F;
        p[1] = 0x88;
        put32(p + 2, uint32_t(int32_t(s.jump_target) - int32_t(q + 6)));
        p += 6;
    }
    uint8_t* fall = p;
    if (s.jump_target + s.load_delta < 600) {
        write_dispatch_jump(write_hash_load(h + s.jump_target + s.load_delta, s.load_register, row.hash));
    }
    // When the target lies beyond the fall-through code, run through it.
    if (h + s.jump_target >= fall + 22 || h + s.jump_target + s.load_delta + 22 <= fall) {
        write_dispatch_jump(write_hash_load(fall, 0xBA, row.hash));
    }
}

}  // namespace wk::sim
