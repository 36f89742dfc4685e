// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RegionalSettings.h"
#include "SecretProtector.h"
#include "SettingsKeeper.h"
#include "SettingsStore.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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

/// The stored values of the Report Options, visited after the ten above, in this order:
/// "ReportSources" and "ReportPorts" (REG_SZ, the text as typed, lines joined with "\n"),
/// "MaskAddress" (REG_DWORD, 1 or 0) and "LargestMail" (REG_DWORD, the MiB number).
enum class ReportOptionValue : std::size_t {
    ReportSources,
    ReportPorts,
    MaskAddress,
    LargestMail,
};
inline constexpr std::size_t kReportOptionValueCount = 4;

/// The stored name of a Report Options value ("ReportSources", ..., "LargestMail").
std::string_view ReportOptionValueName(ReportOptionValue value);

/// The name under which a damaged Report Options value is kept once the user's new option
/// replaces it: "<name>.damaged", with the stored type and bytes unchanged.
std::string DamagedValueName(std::string_view name);

/// A stored value as the store held it: its type and bytes, or that it was missing. The bytes
/// may be a password's (plain in an older store), so they are wiped when this goes.
struct StoredState
{
    StoredState() = default;
    StoredState(const StoredState&) = default;
    StoredState& operator=(const StoredState&) = default;
    ~StoredState();

    bool present = false;
    /// Its bytes could be read; `data` holds them.
    bool readable = false;
    ValueType type = ValueType::None;
    std::vector<std::uint8_t> data;

    bool operator==(const StoredState& other) const
    {
        return present == other.present && readable == other.readable && type == other.type &&
               data == other.data;
    }
};

/// What a load learned that the save at the end needs, so that it loses nothing it never read.
struct LoadOutcome
{
    /// The key was opened (a key that cannot be opened is not reported).
    bool opened = false;
    /// The value at which the load stopped because it could not be read, or kSettingsValueCount.
    std::size_t stoppedAt = kSettingsValueCount;
    /// A protected password was stored but could not be unprotected; the box was left empty.
    bool passwordUnreadable = false;
    /// The Report Options values that were stored but damaged (see LoadSettings); their options
    /// kept the prepared contents.
    std::array<bool, kReportOptionValueCount> damaged{};
    /// What this run's saves last wrote for each value, for the values the load never read: such
    /// a value is the user's once the store holds what this run wrote.
    std::array<std::optional<StoredState>, kSettingsValueCount> written;
    /// Likewise for the Report Options values.
    std::array<std::optional<StoredState>, kReportOptionValueCount> writtenOptions;
    /// The stored data of each Report Options value found damaged, as the load saw it: while the
    /// store holds these bytes, the save knows them damaged without parsing them again.
    std::array<std::optional<StoredState>, kReportOptionValueCount> damagedData;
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
/// The Report Options values are read only when the ten before them were (a load that stopped
/// leaves them to the save's keeping rule). A Report Options value that is missing leaves its
/// option as it is. One that is damaged (of the wrong type or size, a text CheckReportOptions
/// refuses, a largest mail out of 1 to 100) also leaves its option as it is and is reported
/// (messages::kDamagedReportOption), and the load goes on with the next value.
/// Never throws corvane::Error: every failure is returned in LoadOutcome::messages.
LoadOutcome LoadSettings(SettingsStore& store, SecretProtector& protector, const RegionalSettings& regional,
                         SettingsFields& fields);

/// Writes the fields to the key, visiting the values in order. The Author ID and the two
/// instants are written only when not empty; the server and the two addresses are trimmed of
/// codes 0 to 32; the password is stored protected. A value that cannot be converted
/// ("'%s' is not a valid date and time", %s the label's text) or stored ("Failed to set data for
/// '%s'") ends the save there; the values before it stay written.
/// With `previousLoad`, values that load never read (it stopped before them, or the password
/// could not be unprotected) are left as stored while their field holds what the load left there,
/// unless the store holds what this run wrote there: then the value is the user's, and a field
/// typed in and cleared again is stored cleared. The save records what it wrote in `previousLoad`.
/// Last Event and Last Upload go together: while the store holds a newer Last Event (by instant,
/// to the millisecond) than the field, as another running copy may have saved, both stay as
/// stored, so that nothing is reported twice.
/// The Report Options values follow the ten; the rule above keeps them as stored after a load
/// that stopped before them. Otherwise they are written as typed where the store holds something
/// else, except that a value the load found damaged is left as stored while its option holds
/// what the load left there and the store still holds damaged data. A damaged value that is about
/// to be replaced (whoever damaged it) is first copied unchanged to DamagedValueName(); when that
/// copy is refused the save ends there ("Failed to set data for '<name>.damaged'") and the damaged
/// value stays. A stored option is parsed only when it is not what the load saw or the save writes.
/// Returns the failures to show, in order. A key that cannot be opened is passed over silently.
std::vector<std::string> SaveSettings(SettingsStore& store, SecretProtector& protector,
                                      const RegionalSettings& regional, const SettingsFields& fields,
                                      LoadOutcome* previousLoad);

/// The text with leading and trailing characters of codes 0 to 32 removed.
std::string TrimControlAndBlank(std::string_view text);

} // namespace corvane
