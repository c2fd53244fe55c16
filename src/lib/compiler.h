// Compiler support: the one place that knows about calling conventions and
// GNU attributes, so the rest of the code stays portable to MSVC.
#pragma once

// The host's entry points, the callbacks we hand to it and the game's native
// handlers all use the 64-bit Windows calling convention. On Windows x64 that
// is the only convention; in the native Linux build we ask for it explicitly
// so the simulator calls them exactly as the game would.
#if defined(_WIN32)
#define WK_WINAPI
#elif defined(__GNUC__) || defined(__clang__)
#define WK_WINAPI __attribute__((ms_abi))
#else
#error "unsupported compiler"
#endif

