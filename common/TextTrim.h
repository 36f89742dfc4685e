// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace corvane {

/// The text without the characters that `blank` accepts at either end: a view into the same
/// text, so nothing is copied or allocated. Each reader names its own blanks (an address list
/// takes spaces and tabs, a pasted options list also line-end leftovers).
template <typename IsBlank> constexpr std::string_view Trimmed(std::string_view text, IsBlank blank)
{
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

/// The blanks of a text the program stores or sends as one word (a server, an address): the
/// control characters and the space, codes 0 to 32. Bytes above 127 are text.
constexpr bool IsControlOrSpace(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

} // namespace corvane
