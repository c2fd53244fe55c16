/*
 * Turns what the player points at and presses into orders for one bodyguard. pick_addressed_ped
 * finds the ped, bodyguard_status reports on it, orders_to_fire compares key states between two
 * frames, and give_order changes the Bodyguard entry. Some effects happen at once through natives;
 * the others are left to the upkeep, which reads the flags and task fields set here.
 */
#include "src/mods/people/orders.h"

#include <cmath>

#include "src/lib/log.h"
#include "src/mods/natives/natives.h"
#include "src/mods/people/weapons.h"

namespace wk {

namespace {

// A shape test result counts only once the game has finished the test.
constexpr uint32_t kShapeTestReady = 2;

// Last resort of pick_addressed_ped. The player's ped is handed to the shape test along with the
// two ends of the ray. A result that is not ready in this same call counts as nobody, and the test
// is not asked about again.
EntityHandle ped_on_camera_ray(EntityHandle player_ped) {
    const Vec3 start = natives::get_gameplay_cam_coord();
    const Vec3 rotation = natives::get_camera_rotation();
    const std::optional<Vec3> end = camera_ray_end(start, rotation);
    if (!end) return {};
    const uint32_t test = natives::shape_test_los(start, *end, player_ped);
    natives::ShapeTestOut out;
    if (natives::get_shape_test_result(test, &out) != kShapeTestReady) return {};
    if (out.hit == 0) return {};
    return out.entity;
}

}  // namespace

std::optional<Vec3> camera_ray_end(Vec3 start, Vec3 rotation) {
    for (float v : {start.x, start.y, start.z, rotation.x, rotation.y, rotation.z})
        if (!std::isfinite(v)) return std::nullopt;
    // Scaling the horizontal part by this cosine keeps dir at length 1, so the ray is equally long
    // at any tilt. With all angles 0, dir is (0, 1, 0) and the end lies 1000 further along y.
    const float cos_x = std::cos(rotation.x);
    const Vec3 dir{-std::sin(rotation.z) * cos_x, std::cos(rotation.z) * cos_x, std::sin(rotation.x)};
    return Vec3{start.x + kCameraRayLength * dir.x, start.y + kCameraRayLength * dir.y,
                start.z + kCameraRayLength * dir.z};
}

EntityHandle pick_addressed_ped(EntityHandle player_ped, bool aiming) {
    // When the game can name the interaction target, it alone decides.
    if (is_verified(Native::GET_PLAYER_INTERACTION_TARGET_ENTITY)) {
        EntityHandle target;
        if (!natives::get_player_interaction_target_entity(&target)) return {};
        return target;
    }
    if (!aiming) return {};

    const uint32_t player = natives::get_player_index();
    EntityHandle target;
    if (natives::get_player_target_entity(player, &target) && !target.empty()) return target;
    // Cleared because the call before may have written to it even though its answer was not used.
    target = {};
    if (natives::get_entity_player_is_free_aiming_at(player, &target) && !target.empty()) return target;
    return ped_on_camera_ray(player_ped);
}

std::optional<BodyguardStatus> bodyguard_status(const People& people, EntityHandle ped) {
    for (const Bodyguard& b : people.bodyguards) {
        // An inactive entry does not end the search, so a later active one with the same ped can
        // still answer.
        if (b.ped != ped || !b.active()) continue;
        return BodyguardStatus{b.staying, b.weapon_out, b.is_post_guard() && b.off_post};
    }
    return std::nullopt;
}

// A key held over both frames fires nothing. If stay and follow go down in the same frame, the
// result is Stay, then Follow, so carrying them out in order leaves the bodyguard following.
std::vector<Order> orders_to_fire(const OrderKeys& now, const OrderKeys& before, bool off_post) {
    std::vector<Order> orders;
    if (now.stay && !before.stay) orders.push_back(Order::Stay);
    if (now.follow && !before.follow) orders.push_back(Order::Follow);
    if (now.weapon && !before.weapon) orders.push_back(Order::Arm);
    if (now.post && !before.post && off_post) orders.push_back(Order::Post);
    return orders;
}

std::string give_order(People& people, Order order, EntityHandle ped, TimePoint now) {
    Bodyguard* b = find_bodyguard(people, ped);
    if (b == nullptr) return kNotOurs;

    log::info(log::kPeople, "mod menu: bodyguard: order",
              {log::display("order", order_name(order)), log::boolean("posted", b->is_post_guard())});

    switch (order) {
        case Order::Stay:
            b->staying = true;
            // A post guard told to stay counts as off its post until it gets Post.
            b->off_post = b->is_post_guard();
            // With a target set, the current task is left running and only the flags and the group
            // membership change.
            if (!b->target) {
                stand_guard(b->ped, b->weapon_out);
                b->task = kTaskHold;
                b->last_task = now;
            }
            natives::remove_ped_from_group(b->ped);
            return "Bodyguard: staying here";

        case Order::Follow:
            b->staying = false;
            b->off_post = b->is_post_guard();
            // The upkeep brings it back into the player's group and after him.
            b->task = kTaskNone;
            // Reset together with the task, so no time of an earlier task stays behind with
            // kTaskNone.
            b->last_task.reset();
            natives::clear_ped_tasks_immediately(b->ped);
            return "Bodyguard: following you";

        case Order::Arm:
            b->weapon_out = !b->weapon_out;
            weapon_set(b->ped, b->weapon_out);
            // A staying bodyguard is given its stance again because stand_guard takes the weapon
            // state as an argument. One that follows or has a target only gets the weapon change.
            if (b->staying && !b->target) {
                stand_guard(b->ped, b->weapon_out);
                b->task = kTaskHold;
                b->last_task = now;
            }
            return b->weapon_out ? "Bodyguard: weapon out" : "Bodyguard: weapon away";

        case Order::Post:
            // The guard post watch walks it back from here.
            b->staying = true;
            b->off_post = false;
            b->task = kTaskNone;
            b->last_task.reset();
            b->walk_back_since.reset();
            natives::remove_ped_from_group(b->ped);
            return "Bodyguard: back to its post";
    }
    return kNotOurs;
}

}  // namespace wk
