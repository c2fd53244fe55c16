/*
 * Tells which bodyguard holds a ped, by walking the list or through a hash of it built once. In
 * HandleIndex, size lays out empty slots, home picks where a search starts, and add and find step
 * on from there, wrapping at the end, until they meet the ped or an empty slot.
 */
#include "src/mods/people/people.h"

#include <algorithm>

namespace wk {

const char* order_name(Order o) {
    switch (o) {
        case Order::Stay:
            return "Stay";
        case Order::Follow:
            return "Follow";
        case Order::Arm:
            return "Arm";
        case Order::Post:
            return "Post";
    }
    return "Stay";
}

Bodyguard* find_bodyguard(People& people, EntityHandle ped) {
    for (Bodyguard& b : people.bodyguards)
        if (b.ped == ped) return &b;
    return nullptr;
}

bool is_bodyguard_ped(const People& people, EntityHandle ped) {
    for (const Bodyguard& b : people.bodyguards)
        if (b.ped == ped) return true;
    return false;
}

BodyguardPeds::BodyguardPeds(const People& people)
    : peds_(people.bodyguards, [](const Bodyguard& b) { return b.ped; }) {}

void HandleIndex::size(size_t entries) {
    size_t n = 8;
    shift_ = 61;
    // For 5 entries, 8 slots are fewer than 10, so n becomes 16 and shift_ 60, which leaves home 4
    // bits: 0 to 15.
    while (n < 2 * entries) {
        n *= 2;
        --shift_;
    }
    slots_.assign(n, Slot{});
    entries_ = 0;
}

size_t HandleIndex::home(EntityHandle ped) const {
    // One multiply; the top bits are the best mixed.
    const uint64_t h = (ped.lo ^ (ped.hi << 32 | ped.hi >> 32)) * 0x9E3779B97F4A7C15ull;
    return size_t(h >> shift_);
}

void HandleIndex::add(EntityHandle ped, uint32_t at) {
    if (2 * (entries_ + 1) > slots_.size()) {
        // Half full: twice the slots, each entry at its new home.
        std::vector<Slot> old = std::move(slots_);
        // The sum is taken before size sets entries_ back to 0; the adds below count the old
        // entries again and have room without growing.
        size(entries_ + 1);
        for (const Slot& s : old)
            if (s.at != 0) add(s.ped, s.at - 1);
    }
    for (size_t i = home(ped);; i = (i + 1) & (slots_.size() - 1)) {
        Slot& s = slots_[i];
        if (s.at == 0) {
            s = Slot{ped, at + 1};
            ++entries_;
            return;
        }
        if (s.ped == ped) return;
    }
}

int64_t HandleIndex::find(EntityHandle ped) const {
    if (slots_.empty()) return -1;
    // Ends even for an absent ped, since at least half the slots are empty.
    for (size_t i = home(ped);; i = (i + 1) & (slots_.size() - 1)) {
        const Slot& s = slots_[i];
        if (s.at == 0) return -1;
        if (s.ped == ped) return int64_t(s.at) - 1;
    }
}

}  // namespace wk
