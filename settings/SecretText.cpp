// SPDX-License-Identifier: GPL-3.0-or-later
#include "SecretText.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sodium.h>
#endif

namespace corvane {

void WipeBytes(void* data, std::size_t size)
{
    if (!data || size == 0)
        return;
#ifdef _WIN32
    SecureZeroMemory(data, size);
#else
    sodium_memzero(data, size);
#endif
}

void WipeText(std::string& text)
{
    // Growing to the capacity reaches the bytes past the end without reallocating.
    text.resize(text.capacity());
    WipeBytes(text.data(), text.size());
    text.clear();
}

} // namespace corvane
