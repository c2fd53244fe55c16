// The test binary's own allocator, so that a test can count allocations or
// refuse them: every operator new first calls on_allocation(), which the
// including file defines (it may throw std::bad_alloc to refuse). Include it
// in one file of a test binary only.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

void on_allocation(std::size_t size);

// GCC takes free() inside a replaced operator delete for a mismatch with
// the operator new above it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
    on_allocation(size);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
