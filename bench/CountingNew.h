// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Counts every allocation the program's operator new makes. The replacement operators live in a
// file of their own, apart from any code that allocates.
#include <cstdint>

namespace corvane::bench {

/// Allocations made so far, on every thread.
std::uint64_t AllocationsSoFar();

} // namespace corvane::bench
