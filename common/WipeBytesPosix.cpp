// SPDX-License-Identifier: GPL-3.0-or-later
#include "SecretText.h"

#include <string.h>

namespace corvane {

void WipeBytes(void* data, std::size_t size) noexcept
{
    if (data != nullptr && size > 0) {
        // The C library's wipe, which the compiler may not drop as a dead store.
        explicit_bzero(data, size);
    }
}

} // namespace corvane
