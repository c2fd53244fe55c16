#include "src/mods/people/people.h"

namespace wk {

const char* order_name(Order o) {
    switch (o) {
        case Order::Stay: return "Stay";
        case Order::Follow: return "Follow";
        case Order::Arm: return "Arm";
        case Order::Post: return "Post";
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

}  // namespace wk
