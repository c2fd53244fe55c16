#include "src/mods/people/steering.h"

#include <algorithm>
#include <cmath>

#include "src/lib/log.h"
#include "src/mods/natives/natives.h"
#include "src/mods/people/hiring.h"
#include "src/mods/people/ped_setup.h"
#include "src/mods/people/threats.h"
#include "src/mods/people/weapons.h"

namespace wk {

namespace {

// A bodyguard in combat with the player two ticks in a row is put back on
// his side; one tick is tolerated (a stray hit in a crowd).
void check_turned(Bodyguard& b, const SteerTick& t) {
    if (!natives::is_ped_in_combat(b.ped, t.player)) {
        b.turned_count = 0;
        return;
    }
    if (b.turned_count < 255) ++b.turned_count;
    if (b.turned_count < kTurnedTicks) return;
    log::info(log::kPeople, "mod menu: bodyguard turned on you: put back on your side");
    natives::clear_ped_tasks_immediately(b.ped);
    join_side(b.ped, t.G);
    natives::clear_entity_last_damage_entity(b.ped);
    apply_combat_profile(b.ped);
    b.target.reset();
    b.task = kTaskNone;
    b.turned_count = 0;
}

void steer_vehicles(Bodyguard& b, const SteerTick& t, const SpawnSlot& slot, EntityHandle B, float d) {
    bool in_vehicle = !B.empty();
    if (!t.V.empty()) {
        if (b.staying) {
            b.board_wait.reset();
            if (!in_vehicle) b.leave_since.reset();
        } else if (!in_vehicle) {
            if (!b.board_wait) b.board_wait = t.now;
            if (d < kBoardWithin && more_than(t.now, *b.board_wait, kBoardAfter) && seat_in_vehicle(b, t.V))
                b.board_wait.reset();
            b.leave_since.reset();
        } else {
            b.board_wait.reset();
            if (B == t.V) b.ride = t.V;
        }
        return;
    }

    b.board_wait.reset();
    if (!in_vehicle) {
        b.leave_since.reset();
        b.ride.reset();
    } else if (b.ride && B == *b.ride) {
        if (!b.leave_since) {
            b.leave_since = t.now;
            natives::task_leave_any_vehicle(b.ped);
        } else if (more_than(t.now, *b.leave_since, kLeaveAfter) && !t.in_air) {
            move_next_to_player(b.ped, t.player, slot);
            b.leave_since.reset();
            b.ride.reset();
        }
    }
    // In any other vehicle it stays where it is.
}

// The speed for a follower `d` from the player.
uint8_t follow_speed(const FollowSpeeds& speeds, float d) { return d > 7.0f ? speeds.far_speed : speeds.near_speed; }

// Sends b after the player to slot `slot_no` at `speed`, and notes the task.
void give_follow_task(Bodyguard& b, EntityHandle player, uint32_t slot_no, uint8_t speed, TimePoint now) {
    const SpawnSlot slot = spawn_slot(slot_no);
    natives::task_follow_to_offset_of_entity(b.ped, player, slot.right, slot.forward, float(speed));
    b.task = speed;
    b.follow_slot = slot_no;
    b.last_task = now;
}

// Whether b, at pos, stands farther than kOffSpotBeyond from its spot.
bool off_its_spot(const SteerTick& t, Vec3 pos, uint32_t slot_no) {
    if (!t.heading) t.heading = natives::get_entity_heading(t.player);
    return distance(pos, slot_point(t.P, *t.heading, spawn_slot(slot_no))) > kOffSpotBeyond;
}

void follow(Bodyguard& b, const SteerTick& t, uint32_t slot_no, float d, Vec3 pos) {
    float s = natives::get_entity_speed(b.ped);
    bool running_off = b.task == kTaskNone && s > 3.0f && b.last_distance > 1.0f && b.last_distance + 1.2f < d;
    uint8_t wanted = follow_speed(t.speeds, d);
    if (d > 6.0f && s < 0.3f) {
        if (!b.stuck_since) b.stuck_since = t.now;
    } else {
        b.stuck_since.reset();
    }
    // Close by, the game may leave a follower standing where it dropped
    // its task (on another's spot); only its own spot tells.
    if (s < kSlowBelow && off_its_spot(t, pos, slot_no)) {
        if (!b.off_spot_since) b.off_spot_since = t.now;
    } else {
        b.off_spot_since.reset();
    }
    bool old = !b.last_task || more_than(t.now, *b.last_task, kFollowRenew);
    // A follower whose slot moved (a hire, a fall, an order, a dismissal)
    // goes to its new spot at once, or two would share one.
    bool moved = b.follow_slot != slot_no;
    bool give = b.task == kTaskNone || moved || (old && wanted != b.task) || (old && d > 4.5f && s < 0.4f) ||
                (b.stuck_since && more_than(t.now, *b.stuck_since, kStuckFor)) ||
                (old && b.off_spot_since && more_than(t.now, *b.off_spot_since, kOffSpotFor));
    if (!give) return;
    if (running_off) natives::clear_ped_tasks_immediately(b.ped);
    give_follow_task(b, t.player, slot_no, wanted, t.now);
    b.stuck_since.reset();
    b.off_spot_since.reset();
}

// `shares` tells which foes b may fight and hands them out.
void steer_one(Bodyguard& b, uint32_t slot_no, const SteerTick& t, FoeShares& shares,
               std::vector<EntityHandle>& scratch) {
    const SpawnSlot slot = spawn_slot(slot_no);
    const bool staying = b.staying;
    EntityHandle B = natives::get_vehicle_ped_is_in(b.ped);
    const bool in_vehicle = !B.empty();
    Vec3 pos = natives::get_entity_coords(b.ped);

    check_turned(b, t);
    if (b.target && !shares.in_share(b, *b.target)) b.target.reset();
    float d = distance(pos, t.P);

    steer_vehicles(b, t, slot, B, d);

    if (t.share_targets)
        for (EntityHandle foe : shares.share_of(b, scratch)) natives::register_target(b.ped, foe);

    if (shares.any_for(b)) {
        bool fast = in_vehicle && !t.V.empty() && B == t.V && natives::get_entity_speed(t.V) > kFastVehicle;
        combat_step(b, t.now, shares, fast, t.group);
    } else if (d > kStragglerBeyond && !t.in_air && t.V.empty() && !staying && !in_vehicle &&
               (!b.last_teleport || more_than(t.now, *b.last_teleport, kTeleportEvery))) {
        // Not while the player drives: it would be set down beside a moving
        // car, into the road; it is moved once he is on foot again.
        move_next_to_player(b.ped, t.player, slot);
        b.last_teleport = t.now;
        b.task = kTaskNone;
    }

    if (in_vehicle || b.target) b.task = kTaskNone;

    if (staying) {
        // A post guard on duty is the guard post watch's business.
        bool on_duty = b.is_post_guard() && !b.off_post;
        if (!on_duty && !b.target && b.task == kTaskNone &&
            (!b.last_task || more_than(t.now, *b.last_task, kHoldRenew))) {
            stand_guard(b.ped, b.weapon_out);
            b.last_task = t.now;
            b.task = kTaskHold;
        }
    } else if (!in_vehicle && t.V.empty() && !b.target) {
        follow(b, t, slot_no, d, pos);
    }
    b.last_distance = d;
}

}  // namespace

FollowSpeeds follow_speeds(float player_speed) {
    if (player_speed < 2.2f) return {1, 2};
    if (player_speed < 5.0f) return {2, 3};
    return {3, 3};
}

Vec3 slot_point(Vec3 P, float heading, const SpawnSlot& slot) {
    const float a = heading * 3.14159265f / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    // right = (cos, sin), forward = (-sin, cos)
    return Vec3{P.x + c * slot.right - s * slot.forward, P.y + s * slot.right + c * slot.forward, P.z};
}

void move_next_to_player(EntityHandle ped, EntityHandle player, const SpawnSlot& slot) {
    Vec3 point = natives::get_offset_from_entity_in_world_coords(player, slot.right, slot.forward);
    float heading = natives::get_entity_heading(player);
    natives::set_entity_coords_and_heading(ped, point, heading);
}

SlotRole slot_role(const Bodyguard& b) {
    if (!b.active() || b.staying) return SlotRole::None;
    return b.is_post_guard() ? SlotRole::PostFollower : SlotRole::Hired;
}

void formation_slots(const std::vector<Bodyguard>& bodyguards, std::vector<uint64_t>& out) {
    out.assign(bodyguards.size(), 0);
    uint64_t next = 0;
    for (SlotRole role : {SlotRole::Hired, SlotRole::PostFollower})
        for (size_t i = 0; i < bodyguards.size(); ++i)
            if (slot_role(bodyguards[i]) == role) out[i] = next++;
    for (size_t i = 0; i < bodyguards.size(); ++i)
        if (slot_role(bodyguards[i]) == SlotRole::None) out[i] = next;
}

uint64_t new_hire_slot(const std::vector<Bodyguard>& bodyguards) {
    return uint64_t(std::count_if(bodyguards.begin(), bodyguards.end(),
                                  [](const Bodyguard& b) { return slot_role(b) == SlotRole::Hired; }));
}

void send_moved_followers(People& people, EntityHandle player, TimePoint now) {
    // While he drives they ride with him; the steering sorts them out later.
    if (!natives::get_vehicle_ped_is_in(player).empty()) return;
    std::vector<uint64_t> slots;
    formation_slots(people.bodyguards, slots);
    std::optional<FollowSpeeds> speeds;
    Vec3 P{};
    for (size_t i = 0; i < people.bodyguards.size(); ++i) {
        Bodyguard& b = people.bodyguards[i];
        const uint32_t slot_no = uint32_t(slots[i]);
        const bool following = b.task >= kTaskFollow1 && b.task <= kTaskFollow3;
        if (slot_role(b) == SlotRole::None || !following || b.target || b.follow_slot == slot_no) continue;
        if (!natives::get_vehicle_ped_is_in(b.ped).empty()) continue;
        if (!speeds) {
            speeds = follow_speeds(natives::get_entity_speed(player));
            P = natives::get_entity_coords(player);
        }
        give_follow_task(b, player, slot_no, follow_speed(*speeds, distance(natives::get_entity_coords(b.ped), P)),
                         now);
    }
}

void steer_bodyguards(People& people, const SteerTick& tick) {
    // Each foe looked up once for the whole tick.
    FoeShares shares(people.foes, tick.foes, tick.foe_indexes);
    std::vector<EntityHandle> scratch;
    std::vector<uint64_t> slots;
    formation_slots(people.bodyguards, slots);
    // Nothing below adds or removes bodyguards, so references stay valid.
    for (size_t i = 0; i < people.bodyguards.size(); ++i) {
        Bodyguard& b = people.bodyguards[i];
        if (!b.active()) continue;
        steer_one(b, uint32_t(slots[i]), tick, shares, scratch);
    }
}

}  // namespace wk
