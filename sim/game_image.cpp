#include "sim/game_image.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "sim/native_dispatch.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace wk::sim {

namespace {

constexpr uint64_t kPage = 4096;
constexpr uint64_t kWindow = 512;     // what the handler test reads
constexpr size_t kMaxHandler = 1024;  // room a custom handler may take

void put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void put64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// The hash of another row, for handlers that sit at the wrong row's place.
uint64_t other_hash(uint64_t hash) {
    for (const NativeEntry& e : kNativeTable)
        if (e.hash != hash) return e.hash;
    return hash ^ 1;
}

// mov <reg>, hash (reg: the second opcode byte, B8..BF); returns the byte after it.
uint8_t* write_hash_load(uint8_t* p, uint8_t reg, uint64_t hash) {
    p[0] = 0x48;
    p[1] = reg;
    put64(p + 2, hash);
    return p + 10;
}

// One row's handler bytes, from its start.
using RowCode = std::pair<const NativeEntry*, std::vector<uint8_t>>;

// Refuses handlers whose code would run into each other's: the image would
// silently break the row written first.
void refuse_overlaps(const std::vector<RowCode>& code) {
    std::vector<const RowCode*> placed;
    for (const RowCode& c : code)
        if (!c.second.empty()) placed.push_back(&c);
    std::sort(placed.begin(), placed.end(), [](auto* a, auto* b) { return a->first->offset < b->first->offset; });
    for (size_t i = 1; i < placed.size(); ++i) {
        const RowCode& prev = *placed[i - 1];
        if (prev.first->offset + prev.second.size() > placed[i]->first->offset) {
            throw std::logic_error(std::string("handler of ") + prev.first->name + " runs into " +
                                   placed[i]->first->name);
        }
    }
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
    // Every handler is laid out first, so that shapes which would run into
    // each other are refused before anything is mapped.
    std::vector<RowCode> code;
    for (const NativeEntry& row : kNativeTable) {
        auto it = options.shapes.find(Native(&row - kNativeTable.data()));
        code.emplace_back(&row, handler_code(row, it == options.shapes.end() ? HandlerShape{} : it->second));
    }
    refuse_overlaps(code);

    uint64_t need = std::max<uint64_t>({uint64_t(kGoodImageSize), kReadinessOffset + kPage, options.size_of_image});
    for (const NativeEntry& e : kNativeTable) need = std::max(need, e.offset + 2 * kPage);
    size_ = options.reserve != 0 ? options.reserve : (need + kPage - 1) / kPage * kPage;
#if defined(_WIN32)
    void* p = VirtualAlloc(nullptr, size_, MEM_RESERVE, PAGE_NOACCESS);
    if (p == nullptr) throw std::runtime_error("cannot reserve the game image");
#else
    const int fixed = options.at != 0 ? MAP_FIXED_NOREPLACE : 0;
    void* p = mmap(reinterpret_cast<void*>(uintptr_t(options.at)), size_, PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | fixed, -1, 0);
    if (p == MAP_FAILED) throw std::runtime_error("cannot reserve the game image");
#endif
    base_ = uint64_t(reinterpret_cast<uintptr_t>(p));
    write_header(options);
    for (const auto& [row, bytes] : code) {
        if (bytes.empty()) continue;
        // The whole window the check reads is committed, as in a real code section.
        uint8_t* h = commit(row->offset, std::max<uint64_t>(bytes.size(), kWindow));
        std::memcpy(h, bytes.data(), bytes.size());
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
    // Under Wine a decommitted (still reserved) page reads as zeros through
    // ReadProcessMemory instead of failing.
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

uint8_t* GameImage::handler(Native n) const {
    return reinterpret_cast<uint8_t*>(uintptr_t(base_ + native_entry(n).offset));
}

std::vector<uint8_t> handler_code(const NativeEntry& row, const HandlerShape& s) {
    using Kind = HandlerShape::Kind;
    std::vector<uint8_t> c;
    if (s.kind == Kind::Moved) return c;
    if (s.kind == Kind::Standard || s.kind == Kind::WrongHash) {
        uint64_t hash = s.kind == Kind::WrongHash ? other_hash(row.hash) : row.hash;
        const uint8_t head[] = {0x83, 0x79, 0x10, 0x00, 0x78, 0x00};  // cmp [rcx+0x10],0 ; js +0
        c.resize(sizeof head + 22);
        std::memcpy(c.data(), head, sizeof head);
        write_dispatch_jump(write_hash_load(c.data() + sizeof head, 0xBA, hash));
        return c;
    }

    // Custom: NOPs up to P1, a gap of NOPs, the sign jump, then NOPs.
    if (s.load_register == 0xBC) throw std::logic_error("a handler cannot load rsp and still return");
    const int64_t q = int64_t(s.p1_at) + 4 + s.jump_gap;
    if (q + 6 + 64 > int64_t(kMaxHandler)) throw std::logic_error("P1 or the jump lies too far in");
    c.assign(kMaxHandler, 0x90);
    const uint8_t p1[] = {0x83, 0x79, 0x10, 0x00};
    std::memcpy(c.data() + s.p1_at, p1, 4);
    int64_t fall;
    if (s.short_jump) {
        int64_t rel = int64_t(s.jump_target) - (q + 2);
        if (rel < -128 || rel > 127) throw std::logic_error("short jump out of range");
        c[size_t(q)] = 0x78;
        c[size_t(q) + 1] = uint8_t(int8_t(rel));
        fall = q + 2;
    } else {
        c[size_t(q)] = 0x0F;
        c[size_t(q) + 1] = 0x88;
        put32(c.data() + q + 2, uint32_t(int32_t(int64_t(s.jump_target) - (q + 6))));
        fall = q + 6;
    }

    // A register other than rax and rdx belongs to the caller: the code saves
    // it right after the jump and restores it after the load.
    const bool save = s.load_register != 0xB8 && s.load_register != 0xBA;
    const int64_t load = int64_t(s.jump_target) + s.load_delta;
    uint8_t* end;
    if (load >= fall + (save ? 1 : 0) && load + 40 <= int64_t(kMaxHandler)) {
        // The NOPs after the jump slide into the load the test examines.
        if (save) c[size_t(fall)] = uint8_t(0x50 + (s.load_register - 0xB8));  // push
        uint8_t* p = write_hash_load(c.data() + load, s.load_register, row.hash);
        if (save) *p++ = uint8_t(0x58 + (s.load_register - 0xB8));            // pop
        if (s.load_register != 0xBA) p = write_hash_load(p, 0xBA, row.hash);  // the dispatcher takes it in rdx
        end = write_dispatch_jump(p);
    } else {
        // No load after the jump (it lands back or out of reach): the code
        // right after the jump reaches the dispatcher on its own.
        end = write_dispatch_jump(write_hash_load(c.data() + fall, 0xBA, row.hash));
    }
    c.resize(size_t(end - c.data()));
    return c;
}

}  // namespace wk::sim
