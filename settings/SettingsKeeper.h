#pragma once

#include "RegionalSettings.h"

#include <memory>
#include <string>
#include <vector>

namespace corvane {

/// The window's fields that survive a restart.
struct SettingsFields
{
    std::string authorId;    ///< txtAuthorID
    std::string lastEvent;   ///< lblLastEvent (display date-time text or empty)
    std::string lastUpload;  ///< lblLastUpload
    std::string emailServer; ///< txtHost
    std::string user;        ///< txtUser
    std::string password;    ///< txtPassword
    std::string emailTo;     ///< txtTo
    std::string emailFrom;   ///< txtFrom
    bool cc = false;         ///< chkCC
    bool toss137 = true;     ///< chkToss137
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
