// SPDX-License-Identifier: GPL-3.0-or-later
// Loads the current user's settings the way the window does and prints them, one "name=value"
// line each, so that a test outside the program can see what a run left behind (the password
// included, which only a load with the right key can read). Exit status 0 when the load reported
// nothing, 1 otherwise (the reports are printed as "message=" lines).
#include "RegionalSettings.h"
#include "SettingsKeeper.h"

#include <iostream>

int main()
{
    auto keeper = corvane::SettingsKeeper::ForCurrentUser();
    corvane::SettingsFields fields;
    const std::vector<std::string> messages =
        keeper->Load(fields, corvane::RegionalSettings::EnglishUnitedStates());
    for (const std::string& message : messages)
        std::cout << "message=" << message << '\n';
    std::cout << "AuthorID=" << fields.authorId << '\n'
              << "EmailServer=" << fields.emailServer << '\n'
              << "User=" << fields.user << '\n'
              << "Password=" << fields.password << '\n'
              << "EmailTo=" << fields.emailTo << '\n'
              << "EmailFrom=" << fields.emailFrom << '\n'
              << "cc=" << fields.cc << '\n'
              << "NETBIOS-NS=" << fields.toss137 << '\n';
    return messages.empty() ? 0 : 1;
}
