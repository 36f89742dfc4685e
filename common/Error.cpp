// SPDX-License-Identifier: GPL-3.0-or-later
#include "Error.h"

namespace corvane {

// Builds the result in one left-to-right pass over the pattern, so inserted arguments are never
// searched again and surplus ones are ignored.
std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> arguments)
{
    std::string result;
    auto argument = arguments.begin();
    std::size_t from = 0;
    for (std::size_t at = pattern.find("%s"); at != std::string_view::npos && argument != arguments.end();
         at = pattern.find("%s", from)) {
        result.append(pattern.substr(from, at - from));
        result.append(*argument++);
        from = at + 2;
    }
    // Without any replacement this copies the whole pattern.
    result.append(pattern.substr(from));
    return result;
}

} // namespace corvane
