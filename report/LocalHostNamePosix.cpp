// SPDX-License-Identifier: GPL-3.0-or-later
#include "SmtpClient.h"

#include <unistd.h>

namespace corvane {

// Asks the system for its name, with "localhost" on failure; the spare zero byte ends truncated
// names.
std::string LocalHostName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return "localhost";
    }
    return name;
}

} // namespace corvane
