// GET_PED_NEARBY_PEDS: the peds around a ped, handed out as the address of
// a block in real memory, laid out the way a test chose (also on guard pages,
// unreadable pages and across page boundaries). This is the world's one
// piece of OS-specific code: it needs pages it can protect.
#include <algorithm>
#include <stdexcept>

#include "sim/world_internal.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>

#include "sim/sim_platform.h"
#endif

namespace wk::sim {

using namespace detail;

namespace {

constexpr size_t kPage = 4096;
constexpr size_t kPages = 8;
constexpr size_t kCountAt = 16;
constexpr size_t kEntriesAt = 40;
constexpr uint64_t kSmallAddress = 0xFF00;

enum class PageState : uint8_t { Readable, Unreadable, Guard };

}  // namespace

// Eight pages that can be made readable, unreadable or guard pages one by one.
struct World::Memory {
    uint8_t* base = nullptr;

    Memory() {
#if defined(_WIN32)
        base = static_cast<uint8_t*>(VirtualAlloc(nullptr, kPage * kPages, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        if (base == nullptr) throw std::runtime_error("cannot make the nearby-peds pages");
#else
        void* p = mmap(nullptr, kPage * kPages, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::runtime_error("cannot make the nearby-peds pages");
        base = static_cast<uint8_t*>(p);
#endif
    }
    ~Memory() {
#if defined(_WIN32)
        VirtualFree(base, 0, MEM_RELEASE);
#else
        for (size_t i = 0; i < kPages; ++i) forget_region(address(i));
        munmap(base, kPage * kPages);
#endif
    }
    uint64_t address(size_t page) const { return uint64_t(reinterpret_cast<uintptr_t>(base + page * kPage)); }

    void set(size_t page, PageState s) {
        uint8_t* at = base + page * kPage;
#if defined(_WIN32)
        DWORD protect = s == PageState::Readable     ? PAGE_READWRITE
                        : s == PageState::Unreadable ? PAGE_NOACCESS
                                                     : PAGE_READWRITE | PAGE_GUARD;
        DWORD old = 0;
        VirtualProtect(at, kPage, protect, &old);
#else
        mprotect(at, kPage, s == PageState::Readable ? PROT_READ | PROT_WRITE : PROT_NONE);
        // The page query answers from the maps otherwise, which know no guard pages.
        if (s == PageState::Readable)
            forget_region(address(page));
        else
            declare_region(address(page), kPage, kMemCommit,
                           s == PageState::Guard ? kPageReadWrite | kPageGuard : kPageNoAccess);
#endif
    }
};

std::vector<EntityHandle> World::peds_near(EntityHandle h) const {
    std::vector<EntityHandle> out;
    const Ped* centre = ped(h);
    if (centre == nullptr) return out;
    for (auto& p : peds_) {
        if (p->handle == h && !nearby_.include_self) continue;
        if (distance(p->pos, centre->pos) <= nearby_.radius) out.push_back(p->handle);
    }
    return out;
}

void World::answer_nearby(NativeCall& c) {
    auto* slot = static_cast<uint64_t*>(slot_pointer(c, 2));
    NearbyLayout layout = nearby_.layout;
    if (slot == nullptr || layout == NearbyLayout::NoWrite) return;
    if (layout == NearbyLayout::NullAddress || layout == NearbyLayout::SmallAddress) {
        *slot = layout == NearbyLayout::NullAddress ? 0 : kSmallAddress;
        last_nearby_address_ = *slot;
        return;
    }
    if (!memory_) memory_ = std::make_shared<Memory>();

    std::vector<EntityHandle> entries = peds_near(slot_handle(c, 0));
    if (layout == NearbyLayout::EmptyMiddle && !entries.empty()) entries.insert(entries.begin() + 1, EntityHandle{});

    size_t at = 64;
    size_t bad_page = kPages;  // none
    PageState bad_state = PageState::Unreadable;
    switch (layout) {
        case NearbyLayout::HeaderStraddles:
            at = kPage - 24;
            break;
        case NearbyLayout::HeaderStraddlesBad:
            at = kPage - 24, bad_page = 1;
            break;
        case NearbyLayout::EntriesGuardPage:
            at = kPage - 48, bad_page = 1, bad_state = PageState::Guard;
            break;
        case NearbyLayout::EntriesUnreadable:
            at = kPage - 48, bad_page = 1;
            break;
        case NearbyLayout::HeaderUnreadable:
            bad_page = 0;
            break;
        default:
            break;
    }
    size_t capacity = (kPage * kPages - at - kEntriesAt) / 16;
    if (entries.size() > capacity) entries.resize(capacity);
    uint64_t count = nearby_.count.value_or(entries.size());

    for (size_t i = 0; i < kPages; ++i) memory_->set(i, PageState::Readable);
    std::fill(memory_->base, memory_->base + kPage * kPages, uint8_t(0));
    uint8_t* block = memory_->base + at;
    // The rest of the header holds the game's own bookkeeping; the module reads none of it.
    const uint64_t junk[] = {0x00007FF612345678, 0x0000000000000200, 0, 0x00007FF687654321, 0x00000000DEADBEEF};
    std::memcpy(block, junk, sizeof junk);
    std::memcpy(block + kCountAt, &count, 8);
    for (size_t i = 0; i < entries.size(); ++i) {
        uint64_t w[2] = {entries[i].lo, entries[i].hi};
        std::memcpy(block + kEntriesAt + 16 * i, w, 16);
    }
    if (bad_page < kPages) memory_->set(bad_page, bad_state);

    *slot = uint64_t(reinterpret_cast<uintptr_t>(block));
    last_nearby_address_ = *slot;
}

}  // namespace wk::sim
