// SPDX-License-Identifier: GPL-3.0-or-later
#include "SecretText.h"

namespace corvane {

void WipeText(std::string& text) noexcept
{
    // The characters past size() are not the text's to write through data(): growing it to its
    // capacity first makes every byte of the buffer part of it (without reallocating), so that
    // what a longer secret left there is wiped too.
    text.resize(text.capacity());
    WipeBytes(text.data(), text.size());
    text.clear();
}

} // namespace corvane
