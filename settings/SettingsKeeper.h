// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RegionalSettings.h"
#include "ReportOptions.h"
#include "SecretText.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

/// The window's fields that survive a restart. The password is wiped wherever a copy of the
/// fields goes away or is overwritten, and a move copies it and wipes the source (moving a short
/// text would leave its bytes in the source's inline buffer).
struct SettingsFields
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
            authorId = other.authorId;
            lastEvent = other.lastEvent;
            lastUpload = other.lastUpload;
            emailServer = other.emailServer;
            user = other.user;
            password.assign(other.password);
            emailTo = other.emailTo;
            emailFrom = other.emailFrom;
            cc = other.cc;
            toss137 = other.toss137;
            reportOptions = other.reportOptions;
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

    std::string authorId;        ///< the DShield author ID
    std::string lastEvent;       ///< newest instant sent (display date-time text or empty)
    std::string lastUpload;      ///< last successful mailing (display date-time text or empty)
    std::string emailServer;     ///< the SMTP server, host or host:port
    std::string user;            ///< the SMTP user
    std::string password;        ///< the SMTP password
    std::string emailTo;         ///< the report mailbox(es)
    std::string emailFrom;       ///< the sender's address
    bool cc = false;             ///< whether the sender gets a copy
    bool toss137 = true;         ///< whether NETBIOS name-service events (port 137) are dropped
    ReportOptions reportOptions; ///< the Report Options
};

/// Loads the fields at start-up and saves them at the end, on the current user's store.
/// Keeps what it needs between the two (which values a failed load never reached, a stored
/// password that could not be unprotected).
class SettingsKeeper
{
public:
    virtual ~SettingsKeeper() = default;
    /// Fills the fields from the store where values exist. Returns the failure messages to show
    /// in the error box, in order (empty when all went well).
    virtual std::vector<std::string> Load(SettingsFields& fields, const RegionalSettings& settings) = 0;
    /// Writes the fields back. Returns the failure messages to show (empty when all went well).
    virtual std::vector<std::string> Save(const SettingsFields& fields, const RegionalSettings& settings) = 0;

    /// The keeper of this platform for the current user (registry on Windows, a file under the
    /// user's configuration directory elsewhere).
    static std::unique_ptr<SettingsKeeper> ForCurrentUser();
};

} // namespace corvane
