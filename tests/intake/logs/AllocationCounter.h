// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Counts the allocations the program's operator new makes on the calling thread, between Start and
// Stop. The replacement operators live in their own file, apart from any code that allocates.
#include <cstddef>

namespace corvane::logs::testing {

void StartCountingAllocations();
/// The allocations since Start.
std::size_t StopCountingAllocations();

} // namespace corvane::logs::testing
