// What the player sees and points at: the camera, line-of-sight shape tests,
// the targeting natives, and the controls disabled for a frame.
#include <limits>

#include "sim/world_internal.h"

namespace wk::sim {

using namespace detail;

namespace {

constexpr float kPedRadius = 0.8f;  // how close to a ray a ped's centre must be to be hit

// Fills floats 0, 2 and 4, so the target needs room for at least 20 bytes. The gaps between them
// are not touched.
void write_triple(void* at, Vec3 v) {
    if (at == nullptr) return;
    // The game writes vectors in 8-byte steps.
    auto* f = static_cast<float*>(at);
    f[0] = v.x;
    f[2] = v.y;
    f[4] = v.z;
}

// The entity is written only on a true result; otherwise the caller's variable keeps its old
// value.
void answer_target(NativeCall& c, uint32_t out_slot, const TargetAnswer& a) {
    put_bool(c, a.result);
    if (a.result) write_handle(slot_pointer(c, out_slot), a.entity);
}

}  // namespace

void World::set_camera(Vec3 pos, Vec3 rotation) {
    camera_pos_ = pos;
    camera_rot_ = rotation;
}

bool World::answer_view(Native n, NativeCall& c) {
    switch (n) {
        case Native::GET_GAMEPLAY_CAM_COORD:
            put_vector(c, camera_pos_);
            return true;
        case Native::GET_CAMERA_ROTATION:
            put_vector(c, camera_rot_);
            return true;
        case Native::SHAPE_TEST_LOS:
            shape_tests_.push_back(ShapeTest{slot_vector(c, 0), slot_vector(c, 2), slot_handle(c, 5)});
            // The id is the index plus one, which leaves 0 free to mean no test. Ids stay valid
            // only while the list keeps its order.
            put_u32(c, uint32_t(shape_tests_.size()));
            return true;
        case Native::GET_SHAPE_TEST_RESULT: {
            uint32_t id = slot_u32(c, 0);
            if (id == 0 || id > shape_tests_.size()) return true;  // no such test: status 0
            put_u32(c, shape_status_);
            // Outputs are filled in only with status 2; with another status the caller's variables
            // stay unchanged.
            if (shape_status_ != 2) return true;
            const ShapeTest& t = shape_tests_[id - 1];
            EntityHandle hit_entity;
            Vec3 hit_at = t.to;
            bool hit = false;
            // A preset hit overrides the search. Its point is the ped's position, or the ray's end
            // when the handle is not a ped's.
            if (ray_hit_) {
                hit = true;
                hit_entity = *ray_hit_;
                if (const Ped* p = ped(hit_entity)) hit_at = p->pos;
            } else {
                // The nearest ped along the ray, leaving out the one it ignores.
                Vec3 dir = sub(t.to, t.from);
                float len2 = dir.x * dir.x + dir.y * dir.y + dir.z * dir.z;
                float best = std::numeric_limits<float>::infinity();
                // Positions are read when the result is asked for, not when the test was started,
                // so asking again can give another answer.
                for (auto& p : peds_) {
                    // A ray of no length hits nothing, which also keeps the division below from
                    // dividing by zero.
                    if (p->handle == t.ignore || len2 <= 0.0f) continue;
                    Vec3 rel = sub(p->pos, t.from);
                    // Fraction of the ray at the point closest to the ped. From (0, 0, 0) to (10,
                    // 0, 0) with a ped at (4, 0.5, 0), u is 40 / 100 = 0.4 and the gap is 0.5, a
                    // hit.
                    float u = (rel.x * dir.x + rel.y * dir.y + rel.z * dir.z) / len2;
                    // Peds behind the start or beyond the end do not count, even within kPedRadius
                    // of it.
                    if (u < 0.0f || u > 1.0f) continue;
                    Vec3 on = add(t.from, scale(dir, u));
                    if (distance(on, p->pos) > kPedRadius || u >= best) continue;
                    best = u;
                    hit = true;
                    hit_entity = p->handle;
                    hit_at = on;
                }
            }
            int32_t flag = hit ? 1 : 0;
            if (void* at = slot_pointer(c, 1)) std::memcpy(at, &flag, 4);
            write_triple(slot_pointer(c, 2), hit ? hit_at : Vec3{});
            // The surface normal is straight up for every hit, whatever the ray's direction.
            write_triple(slot_pointer(c, 3), hit ? Vec3{0.0f, 0.0f, 1.0f} : Vec3{});
            write_handle(slot_pointer(c, 4), hit_entity);
            return true;
        }
        case Native::GET_PLAYER_INTERACTION_TARGET_ENTITY:
            answer_target(c, 1, interaction_);
            return true;
        case Native::GET_PLAYER_TARGET_ENTITY:
            answer_target(c, 1, player_target_);
            return true;
        case Native::GET_ENTITY_PLAYER_IS_FREE_AIMING_AT:
            answer_target(c, 1, free_aim_);
            return true;
        case Native::DISABLE_CONTROL_ACTION:
            disabled_controls_.push_back(slot_u32(c, 1));
            return true;
        default:
            return false;
    }
}

}  // namespace wk::sim
