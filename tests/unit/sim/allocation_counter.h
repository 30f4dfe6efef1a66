// Counts the heap allocations of the whole process while a test asks, by replacing the global
// operator new (the stand-in libraries' allocations go through it too). Include in exactly one
// source of a test program.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace allocation_counter {
inline std::atomic<bool> counting{false};
inline std::atomic<long> count{0};
}  // namespace allocation_counter

// The replacements pair malloc with free themselves; the compiler cannot see that through them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void *operator new(std::size_t size)
{
    if (allocation_counter::counting)
        ++allocation_counter::count;
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

// Allocations made while `body` runs.
template <typename Body> long AllocationsIn(Body body)
{
    allocation_counter::count = 0;
    allocation_counter::counting = true;
    body();
    allocation_counter::counting = false;
    return allocation_counter::count;
}
