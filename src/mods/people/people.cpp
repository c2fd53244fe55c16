/*
 * Finds bodyguards by ped handle, either by walking the list in People or through BodyguardPeds, a
 * sorted set of handles for repeated lookups. That set is filled once in the constructor, so build
 * a new one after bodyguards are added or removed.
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

namespace {
// Sorting and searching must share this order: lo decides, and hi only breaks ties.
bool handle_less(const EntityHandle& a, const EntityHandle& b) { return a.lo != b.lo ? a.lo < b.lo : a.hi < b.hi; }
}  // namespace

BodyguardPeds::BodyguardPeds(const People& people) {
    peds_.reserve(people.bodyguards.size());
    for (const Bodyguard& b : people.bodyguards) peds_.push_back(b.ped);
    std::sort(peds_.begin(), peds_.end(), handle_less);
}

bool BodyguardPeds::holds(EntityHandle ped) const {
    return std::binary_search(peds_.begin(), peds_.end(), ped, handle_less);
}

}  // namespace wk
