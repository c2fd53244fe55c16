// Orders to one bodyguard at a time: which ped the player addresses, what the
// addressed bodyguard reports, which order keys fire, and the four orders.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "src/lib/entity.h"
#include "src/mods/people/people.h"

namespace wk {

// How far the camera ray reaches.
inline constexpr float kCameraRayLength = 1000.0f;

// The ped the player addresses this frame, or the empty handle for nobody.
// `aiming` is the right mouse button or the pad aim flag; it only counts when
// the game cannot name an interaction target.
EntityHandle pick_addressed_ped(EntityHandle player_ped, bool aiming);

// Where the camera ray ends, or nothing when a coordinate or an angle is not
// finite. The angles go into sine and cosine as the camera native reports them.
std::optional<Vec3> camera_ray_end(Vec3 start, Vec3 rotation);

// What the addressed bodyguard reports; off_post only for post guards.
struct BodyguardStatus {
    bool staying = false;
    bool weapon_out = false;
    bool off_post = false;
};

// The first active bodyguard holding ped; nothing when it is not ours.
std::optional<BodyguardStatus> bodyguard_status(const People& people, EntityHandle ped);

// The four order keys, in firing order.
struct OrderKeys {
    bool stay = false;
    bool follow = false;
    bool weapon = false;
    bool post = false;
};

// The orders whose key went down since `before`, in firing order. Post only
// fires on a guard that is off its post.
std::vector<Order> orders_to_fire(const OrderKeys& now, const OrderKeys& before, bool off_post);

// Gives the bodyguard holding ped the order; returns the message to show.
std::string give_order(People& people, Order order, EntityHandle ped, TimePoint now);

inline constexpr const char* kNotOurs = "Not your bodyguard";

}  // namespace wk
