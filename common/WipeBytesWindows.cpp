// SPDX-License-Identifier: GPL-3.0-or-later
#include "SecretText.h"

#include <windows.h>

namespace corvane {

void WipeBytes(void* data, std::size_t size) noexcept
{
    if (data != nullptr && size > 0) {
        // The system's wipe, which the compiler may not drop as a dead store.
        SecureZeroMemory(data, size);
    }
}

} // namespace corvane
