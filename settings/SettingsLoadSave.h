// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RegionalSettings.h"
#include "SecretProtector.h"
#include "SettingsFields.h"
#include "SettingsStore.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

/// The name under which a damaged value is kept once the user's new one replaces it:
/// "<name>.damaged", with the stored type and bytes unchanged.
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

/// What a load learned that the saves after it need, so that they lose nothing it never read;
/// each save adds what it wrote. One entry per row of SettingsTable() where indexed.
struct LoadOutcome
{
    /// What the load and the saves know of one value.
    struct Value
    {
        /// Stored, but damaged (a kCopiedAsideIfDamaged row); the field kept the prepared contents.
        bool damaged = false;
        /// The damaged data as the load saw it: while the store holds these bytes, the save
        /// knows them damaged without parsing them again.
        std::optional<StoredState> damagedData;
        /// What this run's saves last wrote, once stored: a value the load never read is the
        /// user's once the store holds that.
        std::optional<StoredState> written;
    };

    /// The key was opened (a key that cannot be opened is not reported).
    bool opened = false;
    /// The row at which the load stopped because its value could not be read.
    std::optional<std::size_t> stoppedAt;
    /// A protected password was stored but could not be unprotected; the box was left empty.
    bool passwordUnreadable = false;
    std::vector<Value> values;
    /// The fields as the load left them (the password only where the load never read it).
    SettingsFields loaded;
    /// The Report Options as the load left them in the fields, parsed once: the exclusions the
    /// window loads events with, or (never for options the load itself took) their problems.
    ParsedReportOptions reportOptions;
    /// The failures to show, in order.
    std::vector<std::string> messages;
};

/// Fills the fields from the key, visiting the rows of SettingsTable() in order, as their forms
/// and policies say. A missing value leaves its field as it is. A value that cannot be read ends
/// the load there ("Invalid data type for '%s'", "Failed to get data for '%s'"), unless its row is
/// kCopiedAsideIfDamaged: then it is reported (messages::kDamagedReportOption) and the load goes
/// on. A protected password that cannot be unprotected leaves the password empty and the load
/// goes on. A key that cannot be opened is passed over silently; a place the store refuses is
/// reported. Never throws corvane::Error: every failure is returned in LoadOutcome::messages.
LoadOutcome LoadSettings(SettingsStore& store, SecretProtector& protector, const RegionalSettings& regional,
                         SettingsFields& fields);

/// Writes the fields to the key, visiting the rows in order, as their forms and policies say
/// (see SettingsTable.h): a value that cannot be converted ("'%s' is not a valid date and time",
/// %s the label's text) or stored ("Failed to set data for '%s'") ends the save there; the values
/// before it stay written. With `previousLoad`, the rules that need the load apply
/// (kKeptIfUnread, the damaged values), and the save records in it what it wrote.
/// A kCopiedAsideIfDamaged value is written only where the store holds something else, and a
/// stored one is parsed only when it is not what the load saw or the save writes. When the copy
/// of a damaged value is refused the save ends there ("Failed to set data for '<name>.damaged'")
/// and the damaged value stays.
/// Returns the failures to show, in order. A key that cannot be opened is passed over silently.
std::vector<std::string> SaveSettings(SettingsStore& store, SecretProtector& protector,
                                      const RegionalSettings& regional, const SettingsFields& fields,
                                      LoadOutcome* previousLoad);

} // namespace corvane
