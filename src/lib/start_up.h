// The DLL entry point's work: bind the host, keep one working copy per
// process, open the log, register the keyboard handler and the script main.
#pragma once

#include <cstdint>

namespace wk {

inline constexpr uint32_t kProcessDetach = 0;
inline constexpr uint32_t kProcessAttach = 1;

// What DllMain does; always returns 1 (TRUE).
int on_dll_main(void* module, uint32_t reason, void* reserved);

}  // namespace wk
