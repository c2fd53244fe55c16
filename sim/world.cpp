// The world's core: entities and their handles, the events tests use, the
// per-frame tick and the dispatch of native calls to the files that answer
// them by concern.
#include "sim/world.h"

#include <algorithm>

#include "sim/world_internal.h"

namespace wk::sim {

using namespace detail;

namespace {

// The world whose natives are plugged in at the moment. Only install_answerer sets it, and the
// destructor checks it before it unplugs anything.
World* g_answering = nullptr;

// Applied only in damage, to what a hit leaves; set_health takes values from 1 to 20 as they are
// and the ped lives.
constexpr int32_t kDownHealth = 20;

// Turns the plain callback back into a member call: context is the World pointer that
// install_answerer handed over, so that world must outlive its installation.
void answer_trampoline(Native native, NativeCall& call, void* context) {
    static_cast<World*>(context)->answer(native, call);
}

// Slot counts in table order, as the game's handlers read them.
constexpr int8_t kArgCounts[kNativeTable.size()] = {
    1, 2,  3, 5, 4, 1, 1, 6, 8, 4, 3, 3, 4,  2, 4, 2, 3, 2, 3, 4, 3, 5, 4, 1, 2, 3, 0, 2,
    2, 10, 8, 5, 2, 8, 3, 3, 4, 8, 5, 5, 14, 4, 6, 2, 2, 4, 3, 4, 2, 4, 5, 3, 2, 3, 4, 3,
    3, 3,  4, 3, 3, 3, 2, 0, 8, 6, 2, 3, 2,  8, 2, 3, 2, 7, 1, 5, 1, 1, 1, 1, 2, 4, 2,
};

}  // namespace

// Works on unsigned 32-bit values, so overflow wraps as the hash needs. Only A to Z are lowered,
// so "Player" and "PLAYER" hash alike; reading the bytes as unsigned keeps those above 127 from
// being sign-extended. An empty name gives 0.
uint32_t game_hash(std::string_view name) {
    uint32_t h = 0;
    for (unsigned char c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
        h += c;
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    return h;
}

uint32_t player_relationship() { return game_hash("PLAYER"); }
uint32_t civilian_relationship() { return game_hash("CIVMALE"); }

// Indexed by the enum's value with no range check, so the counts must stay in the order of the
// native table. A native added at the table's end without a count here would expect 0 slots, since
// the array's remaining elements are zero.
int32_t expected_arg_count(Native n) { return kArgCounts[size_t(n)]; }

// True through either source: the ped's own fight with that target, or the list that tests fill. A
// dead ped is in no fight, even if its activity and list still say so.
bool Ped::in_combat_with_ped(EntityHandle other) const {
    if (dead()) return false;
    if ((activity == Activity::Combat || activity == Activity::Attack) && task_target == other) return true;
    return std::find(in_combat_with.begin(), in_combat_with.end(), other) != in_combat_with.end();
}

// --- construction and handles ---------------------------------------------------

World::World(WorldOptions options) : options_(std::move(options)) {
    // The defaults go in first, so that an entry of the options with the same hash replaces the
    // default one.
    set_default_models();
    for (auto& [hash, info] : options_.models) models_[hash] = info;
    // The player must be the first ped added: player_ped() dereferences the lookup of this handle
    // without a null check, and peds() promises him first.
    player_ = add_ped(kPlayerModel, Vec3{0.0f, 0.0f, 0.0f}, 0.0f, "player");
    Ped& p = player_ped();
    p.is_player = true;
    p.relationship = p.default_relationship = player_relationship();
    if (options_.player_has_group) {
        EntityHandle g = add_group(player_);
        p.group = g;
    }
}

World::~World() {
    // If another world has been installed since, its answerer must stay, so only the world that is
    // plugged in unplugs itself.
    if (g_answering == this) {
        set_native_answer(nullptr, nullptr);
        g_answering = nullptr;
    }
}

void World::install_answerer() {
    g_answering = this;
    set_native_answer(&answer_trampoline, this);
}

// One counter serves all kinds, so no two handles share an index. The first ped gets {1,
// 0x100000001}, a vehicle made next {2, 0x200000001}.
EntityHandle World::new_handle(EntityKind kind) {
    uint32_t index = next_index_++;
    return EntityHandle{index, (uint64_t(kind) << 32) | 1u};
}

// The pointer stays good while other peds come and go, because the vector holds unique_ptrs; it
// dangles once this ped itself is removed.
Ped* World::ped(EntityHandle h) {
    for (auto& p : peds_)
        if (p->handle == h) return p.get();
    return nullptr;
}

const Ped* World::ped(EntityHandle h) const {
    for (auto& p : peds_)
        if (p->handle == h) return p.get();
    return nullptr;
}

// The first match in world order wins. Names are not kept unique, and an empty name finds the
// first unnamed ped.
Ped* World::ped_named(const std::string& name) {
    for (auto& p : peds_)
        if (p->name == name) return p.get();
    return nullptr;
}

Vehicle* World::vehicle(EntityHandle h) {
    for (auto& v : vehicles_)
        if (v->handle == h) return v.get();
    return nullptr;
}

Vehicle* World::vehicle_named(const std::string& name) {
    for (auto& v : vehicles_)
        if (v->name == name) return v.get();
    return nullptr;
}

Group* World::group(EntityHandle h) {
    // Peds without a group carry an empty handle, so callers can pass p.group without testing it.
    if (h.empty()) return nullptr;
    for (auto& g : groups_)
        if (g->handle == h) return g.get();
    return nullptr;
}

bool World::exists(EntityHandle h) const {
    if (h.empty()) return false;
    if (ped(h) != nullptr) return true;
    for (auto& v : vehicles_)
        if (v->handle == h) return true;
    return false;
}

std::vector<const Ped*> World::peds() const {
    std::vector<const Ped*> out;
    for (auto& p : peds_) out.push_back(p.get());
    return out;
}

EntityHandle World::add_ped(uint64_t model, Vec3 pos, float heading, std::string name) {
    auto p = std::make_unique<Ped>();
    p->handle = new_handle(EntityKind::Ped);
    p->name = std::move(name);
    p->model = model;
    p->pos = pos;
    p->heading = heading;
    p->relationship = p->default_relationship = civilian_relationship();
    // Copied out before the push, which leaves p null.
    EntityHandle h = p->handle;
    peds_.push_back(std::move(p));
    return h;
}

EntityHandle World::add_vehicle(Vec3 pos, float heading, int32_t passenger_seats, std::string name, uint64_t model) {
    auto v = std::make_unique<Vehicle>();
    v->handle = new_handle(EntityKind::Vehicle);
    v->name = std::move(name);
    v->model = model;
    v->pos = pos;
    v->heading = heading;
    // With 0 passenger seats only the driver's seat, -1, is left.
    v->passenger_seats = std::clamp(passenger_seats, 0, 15);
    EntityHandle h = v->handle;
    vehicles_.push_back(std::move(v));
    return h;
}

EntityHandle World::add_group(EntityHandle leader) {
    auto g = std::make_unique<Group>();
    g->handle = new_handle(EntityKind::Group);
    g->leader = leader;
    EntityHandle h = g->handle;
    groups_.push_back(std::move(g));
    if (Ped* p = ped(leader)) {
        // The old group has to be left before p->group changes. The other way round,
        // drop_from_group would find the new group and clear its leader.
        drop_from_group(*p);
        p->group = h;
    }
    return h;
}

// --- world events -----------------------------------------------------------------

void World::kill(EntityHandle h) {
    if (Ped* p = ped(h)) {
        // The flag outlasts the health value: a later set_health with a positive number does not
        // revive the ped. A killed ped keeps its seat, group and activity.
        p->killed = true;
        p->health = 0;
        p->speed = 0.0f;
        p->shooting = false;
    }
}

void World::set_health(EntityHandle h, int32_t health) {
    if (Ped* p = ped(h)) {
        p->health = health;
        if (health <= 0) kill(h);
    }
}

// Clears both sides of the link, the vehicle's occupant entry and the ped's own fields, which must
// always agree. The position is left alone, so callers place the ped themselves.
void World::unseat(Ped& p) {
    if (Vehicle* v = vehicle(p.vehicle)) {
        for (auto it = v->occupants.begin(); it != v->occupants.end(); ++it) {
            if (it->second == p.handle) {
                v->occupants.erase(it);
                break;
            }
        }
    }
    p.vehicle = EntityHandle{};
    p.seat = -2;
}

// A group whose leader leaves stays in the world without one, and its members still belong to it.
void World::drop_from_group(Ped& p) {
    if (Group* g = group(p.group)) {
        g->members.erase(std::remove(g->members.begin(), g->members.end(), p.handle), g->members.end());
        if (g->leader == p.handle) g->leader = EntityHandle{};
    }
    p.group = EntityHandle{};
}

void World::remove(EntityHandle h) {
    if (h == player_) return;  // the player's ped stays; set_player_ped_answer stands in for a missing one
    for (auto it = peds_.begin(); it != peds_.end(); ++it) {
        if ((*it)->handle != h) continue;
        // Seat and group are given up while the ped still exists, otherwise the vehicle and the
        // group would keep listing a handle that finds nobody.
        unseat(**it);
        drop_from_group(**it);
        peds_.erase(it);
        return;
    }
    for (auto it = vehicles_.begin(); it != vehicles_.end(); ++it) {
        if ((*it)->handle != h) continue;
        // The occupants' fields are reset directly instead of through unseat, which would erase
        // from the map this loop is walking.
        for (auto& [seat, occupant] : (*it)->occupants) {
            if (Ped* p = ped(occupant)) {
                p->vehicle = EntityHandle{};
                p->seat = -2;
            }
        }
        vehicles_.erase(it);
        return;
    }
}

// Bypasses new_handle so the new ped answers to the old handle. The position is read before the
// removal destroys it; name, group, tasks and weapons start afresh, and the ped goes to the end of
// the world order.
EntityHandle World::reuse_handle(EntityHandle old, uint64_t model) {
    Vec3 pos;
    if (const Ped* p = ped(old)) pos = p->pos;
    remove(old);
    auto p = std::make_unique<Ped>();
    p->handle = old;
    p->model = model;
    p->pos = pos;
    p->relationship = p->default_relationship = civilian_relationship();
    peds_.push_back(std::move(p));
    return old;
}

// A moved ped is taken out of its vehicle first, or the next tick would pull it back to the
// vehicle's position. A moved vehicle takes its occupants along.
void World::move(EntityHandle h, Vec3 pos) {
    if (Ped* p = ped(h)) {
        unseat(*p);
        p->pos = pos;
    } else if (Vehicle* v = vehicle(h)) {
        v->pos = pos;
        for (auto& [seat, occupant] : v->occupants)
            if (Ped* o = ped(occupant)) o->pos = pos;
    }
}

void World::set_heading(EntityHandle h, float heading) {
    if (Ped* p = ped(h)) p->heading = heading;
    if (Vehicle* v = vehicle(h)) v->heading = heading;
}

void World::set_speed(EntityHandle h, float speed) {
    if (Ped* p = ped(h)) p->speed = speed;
    if (Vehicle* v = vehicle(h)) v->speed = speed;
}

void World::set_in_air(EntityHandle h, bool in_air) {
    if (Ped* p = ped(h)) p->in_air = in_air;
    if (Vehicle* v = vehicle(h)) v->in_air = in_air;
}

// With 3 passenger seats, -1 to 2 are accepted. A ped may be put again into the seat it already
// holds. Every check comes before the first change, so a refusal leaves the ped where it was.
bool World::enter_vehicle(EntityHandle ph, EntityHandle vh, int32_t seat) {
    Ped* p = ped(ph);
    Vehicle* v = vehicle(vh);
    if (p == nullptr || v == nullptr || seat < -1 || seat >= v->passenger_seats) return false;
    auto taken = v->occupants.find(seat);
    if (taken != v->occupants.end() && taken->second != ph) return false;
    // Must come before the fields are set: it frees the old seat, perhaps in this same vehicle,
    // and resets vehicle and seat to "on foot".
    unseat(*p);
    v->occupants[seat] = ph;
    p->vehicle = vh;
    p->seat = seat;
    p->pos = v->pos;
    p->speed = 0.0f;
    return true;
}

void World::leave_vehicle(EntityHandle ph) {
    Ped* p = ped(ph);
    if (p == nullptr || !p->in_vehicle()) return;
    Vec3 at = p->pos;
    float heading = p->heading;
    // Seat and vehicle are read before unseat wipes them. The driver needs his own test, since -1
    // % 2 is -1 in C++, not 0. If the vehicle cannot be found, the ped stays at its own position
    // and heading.
    if (Vehicle* v = vehicle(p->vehicle)) {
        // Out on the door's side: the driver and even seats left, odd seats right.
        float side = (p->seat == -1 || p->seat % 2 == 0) ? -1.8f : 1.8f;
        at = offset_from(v->pos, v->heading, Vec3{side, 0.0f, 0.0f});
        heading = v->heading;
    }
    unseat(*p);
    p->pos = at;
    p->heading = heading;
}

void World::attack(EntityHandle attacker, EntityHandle victim) {
    Ped* a = ped(attacker);
    if (a == nullptr || a->dead()) return;
    // An attacker that already holds a gun keeps it; with anything else in hand it switches to the
    // pistol, so that it can shoot.
    if (weapon_kind(a->current_weapon) != WeaponKind::Gun) {
        give_weapon(attacker, 0x63701876);  // a pistol
        a->current_weapon = 0x63701876;
    }
    a->activity = Activity::Attack;
    a->task_target = victim;
    // Drops any countdown left over from an earlier fight.
    a->next_hit_in = 0;
}

// Ends only a scripted attack; a fight begun by the combat task goes on. The weapon stays in hand.
void World::stop_attack(EntityHandle attacker) {
    if (Ped* a = ped(attacker); a != nullptr && a->activity == Activity::Attack) {
        a->activity = Activity::Idle;
        a->task_target = EntityHandle{};
        a->shooting = false;
    }
}

// A ped that is immune to the attacker's relationship group takes no hit and records none. A `by`
// that is no ped skips that test, and its hit still counts.
void World::damage(EntityHandle victim, EntityHandle by, int32_t amount) {
    Ped* v = ped(victim);
    if (v == nullptr || v->dead()) return;
    if (const Ped* a = ped(by)) {
        if (std::find(v->no_damage_from.begin(), v->no_damage_from.end(), a->relationship) != v->no_damage_from.end())
            return;
    }
    v->damaged_by.push_back(by);
    // A ped hit down to 20 or less goes down, as the game's peds do.
    int32_t left = v->health - amount;
    // A hit of 10 takes 31 to 21, which the ped survives, but 30 to 20, which becomes 0 and so
    // goes through set_health to kill.
    if (left <= kDownHealth) left = 0;
    set_health(victim, left);
}

void World::walk_up(EntityHandle h, Vec3 point, bool stays) {
    if (Ped* p = ped(h)) {
        p->activity = Activity::WalkUp;
        p->task_point = point;
        p->move_speed = 1.0f;
        p->obeys_flee = !stays;
    }
}

// --- groups -------------------------------------------------------------------------

EntityHandle World::group_of(EntityHandle h) const {
    const Ped* p = ped(h);
    if (p == nullptr) return {};
    // Hides only this answer: the player's own group field stays set, so is_group_member still
    // finds him in his group.
    if (p->is_player && !report_player_group_) return {};
    return p->group;
}

bool World::is_group_member(EntityHandle h, EntityHandle g) const {
    const Ped* p = ped(h);
    // Reads the ped's own field and not the group's member list, so the leader, who is missing
    // from that list, counts too.
    return p != nullptr && !g.empty() && p->group == g;
}

// --- the tick -------------------------------------------------------------------------

void World::tick(Duration dt) {
    ++frame_;
    // Emptied at each tick, so the list covers the calls since the last one; read it before
    // ticking again.
    disabled_controls_.clear();
    // dt is in nanoseconds: 500,000,000 gives 0.5 seconds.
    float seconds = float(double(dt) / 1e9);
    // Vehicles carry their occupants along their heading.
    for (auto& v : vehicles_) {
        // At heading 90 and speed 10, half a second moves the vehicle 5 units towards -x. Vehicles
        // move before the peds are ticked, so a seated ped's turn starts from this frame's
        // position.
        if (v->speed > 0.0f) v->pos = add(v->pos, scale(forward_of(v->heading), v->speed * seconds));
        for (auto& [seat, occupant] : v->occupants)
            if (Ped* o = ped(occupant)) o->pos = v->pos;
    }
    // Handles are taken first: a tick may remove nobody, but keep it safe anyway.
    std::vector<EntityHandle> order;
    for (auto& p : peds_) order.push_back(p->handle);
    for (EntityHandle h : order)
        if (Ped* p = ped(h)) tick_ped(*p, seconds, dt);
}

// --- dispatch ---------------------------------------------------------------------------

void World::answer(Native n, NativeCall& c) {
    // A wrong slot count is only noted for the tests; the call is still answered.
    if (int32_t(c.arg_count) != expected_arg_count(n)) bad_calls_.push_back(n);
    // Each answerer returns true once it has taken the native, which ends the chain, so a native
    // should be claimed by just one of them. answer_nearby returns nothing and is therefore chosen
    // by name afterwards.
    if (answer_entity(n, c) || answer_ped(n, c) || answer_task(n, c) || answer_combat(n, c) || answer_vehicle(n, c) ||
        answer_model(n, c) || answer_view(n, c))
        return;
    if (n == Native::GET_PED_NEARBY_PEDS) answer_nearby(c);
}

}  // namespace wk::sim
