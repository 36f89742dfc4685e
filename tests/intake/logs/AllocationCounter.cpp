// SPDX-License-Identifier: GPL-3.0-or-later
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {

// Kept per thread, so allocations on other threads neither add to the count nor race with it.
thread_local bool g_counting = false;
thread_local std::size_t g_allocations = 0;

} // namespace

void* operator new(std::size_t size)
{
    if (g_counting) {
        ++g_allocations;
    }
    // malloc(0) may return null, which would look like a failure here, so an empty request asks
    // for one byte.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace corvane::logs::testing {

void StartCountingAllocations()
{
    // Zeroed on every start, so a second measurement doesn't include the first.
    g_allocations = 0;
    g_counting = true;
}

std::size_t StopCountingAllocations()
{
    g_counting = false;
    return g_allocations;
}

} // namespace corvane::logs::testing
