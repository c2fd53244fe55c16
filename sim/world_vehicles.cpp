// Vehicle natives: which vehicle a ped sits in, free seats, seating a ped.
#include "sim/world_internal.h"

namespace wk::sim {

using namespace detail;

// Returns whether the native belongs here, not whether it succeeded; failures show only in the
// result slots or in the world's state.
bool World::answer_vehicle(Native n, NativeCall& c) {
    switch (n) {
        case Native::GET_VEHICLE_PED_IS_IN: {
            const Ped* p = ped(slot_handle(c, 0));
            // For an unknown ped the result is left as it was.
            if (p != nullptr) put_handle(c, p->vehicle);
            return true;
        }
        case Native::IS_PED_IN_ANY_VEHICLE: {
            const Ped* p = ped(slot_handle(c, 0));
            put_bool(c, p != nullptr && p->in_vehicle());
            return true;
        }
        case Native::IS_VEHICLE_SEAT_FREE: {
            const Vehicle* v = vehicle(slot_handle(c, 0));
            int32_t seat = slot_i32(c, 2);
            // Seats are numbered from -1, so a vehicle with 3 passenger seats accepts -1 to 2. An
            // unknown vehicle has no free seat.
            put_bool(c, v != nullptr && seat >= -1 && seat < v->passenger_seats && v->occupants.count(seat) == 0);
            return true;
        }
        case Native::SET_PED_INTO_VEHICLE: {
            EntityHandle vh = slot_handle(c, 2);
            int32_t seat = slot_i32(c, 4);
            const Vehicle* v = vehicle(vh);
            // A refused seat is silent: the call counts as answered and the ped stays where it
            // was.
            if (v == nullptr || v->refusing_seats.count(seat) != 0) return true;
            const Ped* p = ped(slot_handle(c, 0));
            if (p == nullptr || p->dead()) return true;
            enter_vehicle(p->handle, vh, seat);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace wk::sim
