// Which natives share their argument sum with the native noted before them.
// The module asks several questions about one ped in a row (whether he
// exists, is dead, his health; a group set and its default): the later ones
// take the same arguments, and their records leave the sum out. A native of
// no role neither notes its sum for the next one nor looks at the last one;
// a role given wrongly costs only bytes, since the sums are compared.
#pragma once

#include <cstdint>

#include "src/lib/recorder/recording.h"
#include "src/mods/natives/native_table.h"

namespace wk::rec {

enum class SumRole : uint8_t {
    none,
    leads,    // its sum is kept for the next one
    follows,  // compared with the kept sum (and kept in its place)
};

struct SumRoles {
    SumRole of[kNativeRows] = {};
    constexpr SumRoles() {
        of[size_t(Native::DOES_ENTITY_EXIST)] = SumRole::leads;
        of[size_t(Native::IS_ENTITY_DEAD)] = SumRole::follows;
        of[size_t(Native::GET_ENTITY_HEALTH)] = SumRole::follows;
        of[size_t(Native::SET_PED_RELATIONSHIP_GROUP_HASH)] = SumRole::leads;
        of[size_t(Native::SET_PED_RELATIONSHIP_GROUP_DEFAULT_HASH)] = SumRole::follows;
    }
};
inline constexpr SumRoles kSumRoles{};

}  // namespace wk::rec
