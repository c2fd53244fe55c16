// Task natives and how a ped carries its task out from frame to frame:
// following, walking to a point, fleeing, standing, leaving a vehicle.
#include <algorithm>

#include "sim/world_internal.h"

namespace wk::sim {

using namespace detail;

namespace {
// Distance units covered per second: a frame of 0.1 s moves a fleeing ped 0.5.
constexpr float kFleeSpeed = 5.0f;
// Past this distance from its target a fleeing ped goes idle.
constexpr float kFleeFarEnough = 150.0f;
constexpr float kGroupKeepsWithin = 2.5f;
}  // namespace

// Every order is logged in p.tasks with the frame it came in, whether or not it takes effect.
// arg_count keeps the caller's full count even when there are more arguments than kArgSlots and
// the rest are not copied.
void World::give_task(Ped& p, Native n, const NativeCall& c, Activity a) {
    TaskRecord rec;
    rec.native = n;
    rec.arg_count = int32_t(c.arg_count);
    for (uint32_t i = 0; i < kArgSlots && i < c.arg_count; ++i) rec.slots[i] = c.args[i];
    rec.frame = frame_;
    p.tasks.push_back(rec);
    // A dead ped's order is recorded, but its activity stays as it was.
    if (p.dead()) return;
    p.activity = a;
    p.shooting = false;
}

// Returns false only for a native not handled here. A missing ped still counts as answered, with
// nothing recorded. Handles and vectors take two argument slots each, hence the steps from 0 to 2
// to 4.
bool World::answer_task(Native n, NativeCall& c) {
    Ped* p = ped(slot_handle(c, 0));
    switch (n) {
        case Native::TASK_FLEE_PED:
            if (p == nullptr) return true;
            if (!p->obeys_flee) {
                // It heard the order and stays where it is.
                Activity keep = p->activity;
                // Passing the current activity back records the order without changing course. The
                // target is left alone too, because the kept activity may still be using it.
                give_task(*p, n, c, keep);
                return true;
            }
            give_task(*p, n, c, Activity::Flee);
            p->task_target = slot_handle(c, 2);
            return true;
        case Native::TASK_COMBAT_PED:
            if (p == nullptr) return true;
            give_task(*p, n, c, Activity::Combat);
            p->task_target = slot_handle(c, 2);
            p->next_hit_in = 0;
            return true;
        case Native::CLEAR_PED_TASKS:
        case Native::CLEAR_PED_TASKS_IMMEDIATELY:
            if (p == nullptr) return true;
            give_task(*p, n, c, Activity::Idle);
            p->task_target = EntityHandle{};
            // An idle ped with speed left drifts on along its heading in tick_ped, so the speed
            // has to go as well. The player keeps theirs.
            if (!p->is_player) p->speed = 0.0f;
            return true;
        case Native::TASK_GO_TO_COORD_ANY_MEANS:
            if (p == nullptr) return true;
            give_task(*p, n, c, Activity::GoTo);
            p->task_point = slot_vector(c, 2);
            p->move_speed = slot_f32(c, 4);
            return true;
        case Native::TASK_TURN_PED_TO_FACE_ENTITY:
            if (p == nullptr) return true;
            give_task(*p, n, c, Activity::TurnToFace);
            p->task_target = slot_handle(c, 2);
            // The turn is made here in one go; later ticks only hold the ped still.
            if (const Ped* t = ped(p->task_target); t != nullptr && !p->dead())
                p->heading = heading_towards(p->pos, t->pos);
            return true;
        case Native::TASK_START_SCENARIO_IN_PLACE_HASH:
            if (p == nullptr) return true;
            give_task(*p, n, c, Activity::Scenario);
            return true;
        case Native::TASK_STAND_STILL:
            if (p == nullptr) return true;
            give_task(*p, n, c, Activity::StandStill);
            return true;
        case Native::TASK_FOLLOW_TO_OFFSET_OF_ENTITY:
            if (p == nullptr) return true;
            give_task(*p, n, c, Activity::Follow);
            p->task_target = slot_handle(c, 2);
            p->task_point = slot_vector(c, 4);
            p->move_speed = slot_f32(c, 6);
            return true;
        case Native::TASK_LEAVE_ANY_VEHICLE:
            if (p == nullptr) return true;
            give_task(*p, n, c, p->in_vehicle() ? Activity::LeaveVehicle : Activity::Idle);
            // tick_ped counts down before it tests, so 3 lets the ped out on its third tick, while
            // 0 and 1 both do so on the next one.
            p->leave_frames_left = options_.leave_vehicle_frames;
            return true;
        default:
            return false;
    }
}

// Speed 0 afterwards is how callers learn of the arrival. It is noticed at the start of a step: a
// ped that comes within stop_within during this one still has its speed and stops on the next.
void World::step_towards(Ped& p, Vec3 to, float speed, float seconds, float stop_within) {
    float d = distance(p.pos, to);
    if (d <= stop_within) {
        p.speed = 0.0f;
        return;
    }
    // Capped at the remaining distance so that a long frame cannot overshoot. With d = 10, speed 4
    // and 0.5 s, the step is 2 and the ped covers 2 / 10 of the way.
    float step = std::min(speed * seconds, d);
    p.heading = heading_towards(p.pos, to);
    p.pos = add(p.pos, scale(sub(to, p.pos), step / d));
    p.speed = speed;
}

// Advances one ped by one frame. Death is tested first, then being seated, so the switch below
// only sees living peds on foot.
void World::tick_ped(Ped& p, float seconds, Duration dt) {
    if (p.dead()) {
        p.speed = 0.0f;
        p.shooting = false;
        return;
    }
    // Lasts for one tick only; it has to be set again during the tick to show.
    p.shooting = false;
    if (p.in_vehicle()) {
        if (p.activity == Activity::LeaveVehicle) {
            if (p.leave_frames_left > 0) --p.leave_frames_left;
            if (p.leave_frames_left == 0) {
                leave_vehicle(p.handle);
                p.activity = Activity::Idle;
            }
        } else if (p.activity == Activity::Combat || p.activity == Activity::Attack) {
            fight(p, 0.0f, dt);
        }
        // Other activities are kept but not carried out while seated, so a walk ordered in the
        // vehicle starts once the ped is out.
        return;
    }
    switch (p.activity) {
        case Activity::Idle: {
            // Group members without a task keep near their leader, as the game's groups do.
            const Group* g = group(p.group);
            const Ped* leader = g != nullptr ? ped(g->leader) : nullptr;
            if (!p.is_player && leader != nullptr && leader != &p && !leader->in_vehicle()) {
                float d = distance(p.pos, leader->pos);
                // A member 12 away runs at 4.0, one 6 away walks at 1.4, and one within 2.5
                // stands.
                step_towards(p, leader->pos, d > 10.0f ? 4.0f : 1.4f, seconds, kGroupKeepsWithin);
            } else if (p.speed > 0.0f) {
                p.pos = add(p.pos, scale(forward_of(p.heading), p.speed * seconds));
            }
            break;
        }
        case Activity::StandStill:
        case Activity::Scenario:
        case Activity::TurnToFace:
            p.speed = 0.0f;
            break;
        case Activity::Follow: {
            const Ped* leader = ped(p.task_target);
            if (leader == nullptr || leader->in_vehicle()) {
                p.speed = 0.0f;
                break;
            }
            // The offset turns with the leader's heading, so the spot to reach swings round when
            // the leader turns.
            step_towards(p, offset_from(leader->pos, leader->heading, p.task_point), walk_speed(p.move_speed), seconds,
                         0.75f);
            if (p.speed == 0.0f) p.heading = leader->heading;
            break;
        }
        case Activity::GoTo:
        case Activity::WalkUp:
            step_towards(p, p.task_point, walk_speed(p.move_speed), seconds, 0.3f);
            // Arrived. Going idle ends the walk, so a later push away from the point does not
            // start it again.
            if (p.speed == 0.0f) p.activity = Activity::Idle;
            break;
        case Activity::Flee: {
            const Ped* from = ped(p.task_target);
            // Without a target the ped runs straight ahead, and the distance test below cannot end
            // it.
            Vec3 away = from != nullptr ? sub(p.pos, from->pos) : forward_of(p.heading);
            float len = std::sqrt(away.x * away.x + away.y * away.y);
            if (from != nullptr && distance(p.pos, from->pos) > kFleeFarEnough) {
                p.activity = Activity::Idle;
                p.speed = 0.0f;
                break;
            }
            // Practically on top of the target there is no direction to take, and dividing by len
            // would blow up, so it runs the way it faces.
            if (len < 0.01f) away = forward_of(p.heading), len = 1.0f;
            // The flight stays level: away = (3, 4) has length 5 and gives (0.6, 0.8, 0).
            Vec3 dir{away.x / len, away.y / len, 0.0f};
            p.heading = heading_towards(Vec3{}, dir);
            p.pos = add(p.pos, scale(dir, kFleeSpeed * seconds));
            p.speed = kFleeSpeed;
            break;
        }
        case Activity::Combat:
        case Activity::Attack:
            fight(p, seconds, dt);
            break;
        case Activity::LeaveVehicle:
            // Already on foot, so there is nothing left to carry out.
            p.activity = Activity::Idle;
            break;
    }
}

}  // namespace wk::sim
