// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RegionalSettings.h"
#include "SecretProtector.h"
#include "SettingsKeeper.h"
#include "SettingsStore.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

/// The stored values, in the order in which loading and saving visit them.
enum class SettingsValue : std::size_t {
    AuthorId,
    LastEvent,
    LastUpload,
    EmailServer,
    User,
    Password,
    EmailTo,
    EmailFrom,
    Cc,
    NetbiosNs,
};
inline constexpr std::size_t kSettingsValueCount = 10;

/// The stored name of a value ("AuthorID", "LastEvent", ..., "NETBIOS-NS").
std::string_view SettingsValueName(SettingsValue value);

/// What a load learned that the save at the end needs, so that it loses nothing it never read.
struct LoadOutcome
{
    /// The key was opened (a key that cannot be opened is not reported).
    bool opened = false;
    /// The value at which the load stopped because it could not be read, or kSettingsValueCount.
    std::size_t stoppedAt = kSettingsValueCount;
    /// A protected password was stored but could not be unprotected; the box was left empty.
    bool passwordUnreadable = false;
    /// The fields as the load left them.
    SettingsFields loaded;
    /// The failures to show, in order.
    std::vector<std::string> messages;
};

/// Fills the fields from the key, visiting the values in order. A missing value leaves its field
/// as it is. A value that cannot be read ends the load there ("Invalid data type for '%s'",
/// "Failed to get data for '%s'"). A protected password that cannot be unprotected leaves the
/// password empty and the load goes on. A key that cannot be opened is passed over silently; a
/// place the store refuses is reported.
/// Never throws corvane::Error: every failure is returned in LoadOutcome::messages.
LoadOutcome LoadSettings(SettingsStore& store, SecretProtector& protector, const RegionalSettings& regional,
                         SettingsFields& fields);

/// Writes the fields to the key, visiting the values in order. The Author ID and the two
/// instants are written only when not empty; the server and the two addresses are trimmed of
/// codes 0 to 32; the password is stored protected. A value that cannot be converted
/// ("'%s' is not a valid date and time", %s the label's text) or stored ("Failed to set data for
/// '%s'") ends the save there; the values before it stay written.
/// With `previousLoad`, values that load never read (it stopped before them, or the password
/// could not be unprotected) are left as stored unless the user changed their field.
/// Returns the failures to show, in order. A key that cannot be opened is passed over silently.
std::vector<std::string> SaveSettings(SettingsStore& store, SecretProtector& protector,
                                      const RegionalSettings& regional, const SettingsFields& fields,
                                      const LoadOutcome* previousLoad);

/// The text with leading and trailing characters of codes 0 to 32 removed.
std::string TrimControlAndBlank(std::string_view text);

} // namespace corvane
