// The native stand-in for XInput: a system library the OS stand-in offers
// under the names the set-up lists, whose XInputGetState answers from four
// controller slots that the simulator sets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/scenario_target.h"

namespace wk::sim {

// Offers the stand-in under these file names ("xinput1_3.dll"); none: the
// module finds no XInput library.
void install_xinput(const std::vector<std::string>& file_names);
void set_xinput_slot(uint32_t slot, const PadSlotState& state);
// How often the module asked for each slot.
uint64_t xinput_asks(uint32_t slot);

}  // namespace wk::sim
