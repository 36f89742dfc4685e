// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace corvane::messages {

// The failures of loading and saving the settings. "%s" stands for the value's name.
inline constexpr std::string_view kInvalidDataType = "Invalid data type for '%s'";
inline constexpr std::string_view kFailedToGetData = "Failed to get data for '%s'";
inline constexpr std::string_view kFailedToSetData = "Failed to set data for '%s'";

// A damaged Report Options value, found by the load: its name, why it cannot be used, and the
// name it is kept under once the option is changed.
inline constexpr std::string_view kDamagedReportOption =
    "The stored value '%s' is damaged (%s). The Report Options use the default in its place; the "
    "stored value stays as it is, and is kept as '%s' once that option is changed.";
// Why: the stored type or size is not the value's, or it cannot be read at all.
inline constexpr std::string_view kDamagedNotText = "it is not a text";
inline constexpr std::string_view kDamagedNotNumber = "it is not a 4-byte number";
inline constexpr std::string_view kDamagedUnreadable = "it cannot be read";
inline constexpr std::string_view kDamagedNotZone = "it is not a time zone ID";
// Why: the entries the options refuse, the first of them in full ("%s, and %s more").
inline constexpr std::string_view kDamagedMoreEntries = "%s, and %s more";
// Why: "Largest mail (MiB) must be from 1 to 100, not 250".
inline constexpr std::string_view kDamagedNumber = "%s, not %s";

} // namespace corvane::messages
