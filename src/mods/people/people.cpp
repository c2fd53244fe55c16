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

void HandleIndex::sort() {
    // Equal peds keep their list order, so the first place comes first.
    std::sort(places_.begin(), places_.end(), [](const Place& a, const Place& b) {
        return a.ped != b.ped ? handle_less(a.ped, b.ped) : a.at < b.at;
    });
}

int64_t HandleIndex::find(EntityHandle ped) const {
    auto it = std::lower_bound(places_.begin(), places_.end(), ped,
                               [](const Place& p, const EntityHandle& h) { return handle_less(p.ped, h); });
    return it != places_.end() && it->ped == ped ? int64_t(it->at) : -1;
}

void drop_repeats(std::vector<EntityHandle>& peds) {
    if (peds.size() < 2) return;
    const HandleIndex first(peds, [](EntityHandle h) { return h; });
    size_t kept = 0;
    for (size_t i = 0; i < peds.size(); ++i)
        if (first.find(peds[i]) == int64_t(i)) peds[kept++] = peds[i];
    peds.resize(kept);
}

}  // namespace wk
