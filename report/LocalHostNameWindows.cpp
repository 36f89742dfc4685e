// SPDX-License-Identifier: GPL-3.0-or-later
#include "SmtpClient.h"

#include <windows.h>

namespace corvane {

std::string LocalHostName()
{
    // The DNS form of the name, as EHLO wants a domain (RFC 5321 §4.1.1.1), read without Winsock.
    char name[256] = {};
    DWORD size = sizeof name - 1;
    if (!GetComputerNameExA(ComputerNameDnsHostname, name, &size) || name[0] == '\0') {
        return "localhost";
    }
    return name;
}

} // namespace corvane
