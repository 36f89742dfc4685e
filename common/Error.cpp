// SPDX-License-Identifier: GPL-3.0-or-later
#include "Error.h"

namespace corvane {

std::string FormatMessage(std::string_view pattern, std::string_view argument)
{
    std::string result(pattern);
    if (const auto at = result.find("%s"); at != std::string::npos)
        result.replace(at, 2, argument);
    return result;
}

} // namespace corvane
