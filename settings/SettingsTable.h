// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SettingsFields.h"

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvane {

/// How a stored value is kept in the store (the types are the registry's, see ValueType).
enum class StoredForm {
    /// REG_SZ: the text and one NUL; a REG_EXPAND_SZ is read as it is, never expanded. A text
    /// ends at its first NUL.
    Text,
    /// REG_BINARY of 8 bytes: a date-time field's instant, as the little-endian IEEE-754 number
    /// of days since 1899-12-30. An instant no label shows (0, negative, not a number, past the
    /// calendar) loads as an empty field.
    Instant,
    /// REG_DWORD: 1 or 0.
    Flag,
    /// REG_DWORD: the number.
    Number,
};

/// What the load and the save do with a value beyond reading and writing it, as bits.
namespace policy {
/// An empty field is not written: the stored value stays (a text of blanks alone is not empty).
inline constexpr unsigned kSkipIfEmpty = 1u << 0;
/// Written trimmed of the characters of codes 0 to 32 at both ends.
inline constexpr unsigned kTrimmed = 1u << 1;
/// Written as REG_BINARY in the SecretProtector's form, never in the clear. A text in the clear
/// (an older store's) is read as well, and replaced at the next save.
inline constexpr unsigned kProtected = 1u << 2;
/// A value the last load never read (it stopped before it, or could not unprotect it) stays as
/// stored while its field holds what the load left there, until the store holds what this run
/// wrote there.
inline constexpr unsigned kKeptIfUnread = 1u << 3;
/// A stored value that cannot be used costs only itself: the load reports it, leaves the field as
/// it is and goes on; the save leaves it while the field is unchanged and it is still damaged,
/// and copies it unchanged to "<name>.damaged" before it replaces it. Without this, a value that
/// cannot be read ends the load there ("Invalid data type for '<name>'", "Failed to get data for
/// '<name>'").
inline constexpr unsigned kCopiedAsideIfDamaged = 1u << 4;
/// Last Event and Last Upload: while the store holds a newer Last Event than the field (another
/// running copy sent newer events), both stay as stored, so that nothing is reported twice.
inline constexpr unsigned kKeptWhileStoredEventNewer = 1u << 5;
} // namespace policy

/// The field a stored value fills: a text, a check box or a number.
using FieldRef = std::variant<std::string*, bool*, int*>;

/// One stored value: everything load, save and the damaged-value paths need to know of it.
struct SettingRow
{
    /// The stored name (names compare without regard to ASCII case, as in the registry).
    std::string_view name;
    StoredForm form;
    /// policy:: bits.
    unsigned policy;
    /// The field it is read into and written from.
    FieldRef (*field)(SettingsFields& fields);
    /// For kCopiedAsideIfDamaged: why a field value that only this row set in default fields
    /// cannot be used (the first problem counts), or nothing when it can. Null: any value can.
    std::vector<std::string> (*check)(const SettingsFields& fields) = nullptr;

    bool Has(unsigned bits) const { return (policy & bits) == bits; }
};

/// Every stored value, in the order in which load and save visit them.
std::span<const SettingRow> SettingsTable();

/// The name of the Last Event value, whose instant decides kKeptWhileStoredEventNewer.
inline constexpr std::string_view kLastEventName = "LastEvent";

} // namespace corvane
