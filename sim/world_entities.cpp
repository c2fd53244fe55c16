// Natives about any entity: existence, position, heading, model, speed,
// health and death, mission and visibility flags, deleting a ped.
#include <algorithm>

#include "sim/world_internal.h"

namespace wk::sim {

using namespace detail;

// Answers one native per call, and returns false only when the native is not in this switch, so
// true does not mean the entity was found. A handle fills two argument slots, which is why the
// next argument starts at slot 2. Getters try the handle as a ped and as a vehicle; when it is
// neither, they write no result, whereas the yes-or-no questions about peds write false.
bool World::answer_entity(Native n, NativeCall& c) {
    switch (n) {
        case Native::GET_PLAYER_PED:
            // player_answer_ changes only what is reported here; DELETE_PED still compares with
            // player_.
            put_handle(c, player_answer_ ? *player_answer_ : player_);
            return true;
        case Native::GET_PLAYER_INDEX:
            put_u32(c, player_index_);
            return true;
        case Native::DOES_ENTITY_EXIST:
            put_bool(c, exists(slot_handle(c, 0)));
            return true;
        case Native::IS_PED_A_PLAYER: {
            const Ped* p = ped(slot_handle(c, 0));
            put_bool(c, p != nullptr && p->is_player);
            return true;
        }
        case Native::GET_ENTITY_COORDS: {
            EntityHandle h = slot_handle(c, 0);
            if (const Ped* p = ped(h)) put_vector(c, p->pos);
            if (const Vehicle* v = vehicle(h)) put_vector(c, v->pos);
            return true;
        }
        case Native::GET_ENTITY_HEADING: {
            EntityHandle h = slot_handle(c, 0);
            if (const Ped* p = ped(h)) put_f32(c, p->heading);
            if (const Vehicle* v = vehicle(h)) put_f32(c, v->heading);
            return true;
        }
        case Native::GET_ENTITY_MODEL: {
            EntityHandle h = slot_handle(c, 0);
            if (const Ped* p = ped(h)) put_u64(c, p->model);
            if (const Vehicle* v = vehicle(h)) put_u64(c, v->model);
            return true;
        }
        case Native::GET_ENTITY_SPEED: {
            EntityHandle h = slot_handle(c, 0);
            if (const Ped* p = ped(h)) {
                // A ped in a vehicle moves with it.
                const Vehicle* v = vehicle(p->vehicle);
                put_f32(c, v != nullptr ? v->speed : p->speed);
            }
            if (const Vehicle* v = vehicle(h)) put_f32(c, v->speed);
            return true;
        }
        case Native::IS_ENTITY_IN_AIR: {
            EntityHandle h = slot_handle(c, 0);
            if (const Ped* p = ped(h)) {
                // A seated ped takes its vehicle's state, and its own in_air flag is not
                // consulted.
                const Vehicle* v = vehicle(p->vehicle);
                put_bool(c, v != nullptr ? v->in_air : p->in_air);
            }
            if (const Vehicle* v = vehicle(h)) put_bool(c, v->in_air);
            return true;
        }
        case Native::GET_OFFSET_FROM_ENTITY_IN_WORLD_COORDS: {
            EntityHandle h = slot_handle(c, 0);
            // The offset is (right, forward, up) and turns with the heading. At heading 90 forward
            // is (-1, 0), so an offset of (0, 2, 0) from the origin gives about (-2, 0, 0).
            Vec3 off = slot_vector(c, 2);
            if (const Ped* p = ped(h)) put_vector(c, offset_from(p->pos, p->heading, off));
            if (const Vehicle* v = vehicle(h)) put_vector(c, offset_from(v->pos, v->heading, off));
            return true;
        }
        case Native::SET_ENTITY_HEADING:
            set_heading(slot_handle(c, 0), slot_f32(c, 2));
            return true;
        case Native::SET_ENTITY_COORDS_AND_HEADING: {
            EntityHandle h = slot_handle(c, 0);
            // Placing a seated ped takes it out of its vehicle, as in the game.
            move(h, slot_vector(c, 2));
            // The position vector fills slots 2 and 3, so the heading comes from slot 4.
            set_heading(h, slot_f32(c, 4));
            if (Ped* p = ped(h)) p->speed = 0.0f;
            return true;
        }
        case Native::GET_ENTITY_HEALTH: {
            EntityHandle h = slot_handle(c, 0);
            // Clamped before the cast, since a stored health of -5 would otherwise turn into
            // 4294967291. A dead ped reports 0 whatever its health field holds.
            if (const Ped* p = ped(h)) put_u32(c, uint32_t(std::max(p->dead() ? 0 : p->health, 0)));
            if (vehicle(h) != nullptr) put_u32(c, 1000);
            return true;
        }
        case Native::SET_ENTITY_HEALTH:
            // A dead ped is skipped, so setting health cannot revive it. The value is capped at
            // max_health but has no lower bound here; GET_ENTITY_HEALTH hides negative values.
            if (Ped* p = ped(slot_handle(c, 0)); p != nullptr && !p->dead())
                p->health = std::min(slot_i32(c, 2), p->max_health);
            return true;
        case Native::SET_ENTITY_MAX_HEALTH:
            // Changes only the cap that later SET_ENTITY_HEALTH calls use; the current health is
            // left as it is.
            if (Ped* p = ped(slot_handle(c, 0))) p->max_health = slot_i32(c, 2);
            return true;
        case Native::IS_ENTITY_DEAD: {
            const Ped* p = ped(slot_handle(c, 0));
            // A vehicle or an unknown handle also gives false, so this answer does not show that
            // the entity exists.
            put_bool(c, p != nullptr && p->dead());
            return true;
        }
        case Native::IS_ENTITY_A_MISSION_ENTITY: {
            const Ped* p = ped(slot_handle(c, 0));
            put_bool(c, p != nullptr && p->mission);
            return true;
        }
        case Native::SET_ENTITY_AS_MISSION_ENTITY:
            if (Ped* p = ped(slot_handle(c, 0))) p->mission = slot_u32(c, 2) != 0;
            return true;
        case Native::SET_ENTITY_VISIBLE:
            if (Ped* p = ped(slot_handle(c, 0))) p->visible = slot_u32(c, 2) != 0;
            return true;
        case Native::DELETE_PED: {
            // The slot holds the address of the caller's handle, not the handle itself, so that
            // the handle can be cleared after the delete.
            auto* at = static_cast<EntityHandle*>(slot_pointer(c, 0));
            if (at == nullptr) return true;
            EntityHandle h;
            std::memcpy(&h, at, sizeof h);
            if (h == player_) {
                // The game does not delete the player's ped.
                ++player_delete_attempts_;
                return true;
            }
            if (ped(h) != nullptr) {
                remove(h);
                // Without this option the caller keeps its old handle value after the ped is
                // removed. A handle that is not a ped is left untouched either way.
                if (options_.delete_clears_handle) write_handle(at, EntityHandle{});
            }
            return true;
        }
        default:
            return false;
    }
}

}  // namespace wk::sim
