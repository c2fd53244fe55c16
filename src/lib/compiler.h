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


// SSE2 is part of every x86-64 processor (GCC, clang and MSVC say so in
// their own ways); other targets take the portable scalar paths, and
// -DWK_HAVE_SSE2=0 asks for them anywhere.
#ifndef WK_HAVE_SSE2
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define WK_HAVE_SSE2 1
#else
#define WK_HAVE_SSE2 0
#endif
#endif

// Tells the optimiser that a condition holds, so that it drops tests of it
// (wrong if it does not hold: only for what the code around makes sure of).
#if defined(__GNUC__) || defined(__clang__)
#define WK_ASSUME(c) ((c) ? void(0) : __builtin_unreachable())
#else
#define WK_ASSUME(c) __assume(c)
#endif
