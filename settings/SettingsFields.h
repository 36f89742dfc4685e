// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ReportOptions.h"
#include "SecretText.h"

#include <string>
#include <utility>

namespace corvane {

/// The window's fields that survive a restart, apart from the password. Each one that is stored
/// has its row in SettingsTable(); a new one needs nothing else here.
struct PlainSettingsFields
{
    std::string authorId;        ///< the DShield author ID
    std::string lastEvent;       ///< newest instant sent (display date-time text or empty)
    std::string lastUpload;      ///< last successful mailing (display date-time text or empty)
    std::string emailServer;     ///< the SMTP server, host or host:port
    std::string user;            ///< the SMTP user
    std::string emailTo;         ///< the report mailbox(es)
    std::string emailFrom;       ///< the sender's address
    bool cc = false;             ///< whether the sender gets a copy
    bool toss137 = true;         ///< whether NETBIOS name-service events (port 137) are dropped
    ReportOptions reportOptions; ///< the Report Options
    /// "Time zone of logs without one": an IANA zone ID ("Europe/Berlin"); empty for the
    /// computer's own zone.
    std::string logTimeZone;
    bool skipTcpWithoutSyn = true; ///< "Skip TCP packets without SYN"
};

/// The window's fields that survive a restart. The password is wiped wherever a copy of the
/// fields goes away or is overwritten, and a move copies it and wipes the source (moving a short
/// text would leave its bytes in the source's inline buffer).
struct SettingsFields : PlainSettingsFields
{
    SettingsFields() = default;
    SettingsFields(const SettingsFields& other) = default;
    SettingsFields(SettingsFields&& other) noexcept : SettingsFields(std::as_const(other))
    {
        WipeText(other.password);
    }
    SettingsFields& operator=(const SettingsFields& other)
    {
        if (this != &other) {
            // Wiped first: an assignment that needs a larger buffer gives the old one back unwiped.
            WipeText(password);
            static_cast<PlainSettingsFields&>(*this) = other;
            password.assign(other.password);
        }
        return *this;
    }
    SettingsFields& operator=(SettingsFields&& other) noexcept
    {
        if (this != &other) {
            *this = std::as_const(other);
            WipeText(other.password);
        }
        return *this;
    }
    ~SettingsFields() { WipeText(password); }

    std::string password; ///< the SMTP password
};

} // namespace corvane
