// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DateTime.h"
#include "RegionalSettings.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

/// The display date-time text: the short date of the settings, one blank, and the time as
/// "hh:mm:ss.zzz" where ":" is the time separator and "." a literal full stop.
/// Example (English (United States)): "3/14/2006 09:05:31.750".
std::string FormatDisplayDateTime(TDateTime value, const RegionalSettings& settings);

/// The report service's wire format puts ":" between hours, minutes and seconds whatever the
/// desktop's time separator ("10.00.00" under Finnish settings is not read by the service).
inline constexpr char kWireTimeSeparator = ':';

/// Writes the time of day of a value (the magnitude of a zone offset) as "hh:mm", always with ":".
std::string FormatZoneOffset(TDateTime magnitude);

/// Writes a value with the picture "yyyy-mm-dd hh:mm:ss", always with ":" in the time
/// (milliseconds truncated): field 1 of a report record.
std::string FormatReportDateTime(TDateTime value);

enum class DateTimeForm { DateAndTime, DateOnly, TimeOnly };

/// The locale-aware text-to-date-time conversion. Reads, with optional blanks around:
///  - a date written by the settings' short-date picture, its literal text included (text
///    before the first field and after the last may be left out; a blank in the picture stands
///    for any number of blanks);
///  - a date in the settings' order with their date separator (day and month of one or two
///    digits, year of one to four digits; years below 100 land in 1950..2049), or the year-first
///    forms yyyy/mm/dd and yyyy-mm-dd;
///  - a 24-hour time "h:mm" or "h:mm:ss" with the time separator, optionally followed by
///    milliseconds after the decimal separator (1 to 3 digits). Where the decimal separator is not
///    ".", a "." and digits after the seconds are accepted and dropped (whole seconds).
/// Every field is range-checked. Returns nothing for text it cannot read. Allocates nothing.
std::optional<TDateTime> TryTextToDateTime(std::string_view text, const RegionalSettings& settings,
                                           DateTimeForm form = DateTimeForm::DateAndTime);

/// Reads back a display date-time text. Throws Error("'%s' is not a valid date and time").
TDateTime ReadDisplayDateTime(std::string_view text, const RegionalSettings& settings);

/// Reads back a label that holds either nothing (gives 0) or a display date-time text.
TDateTime ReadInstantLabel(std::string_view text, const RegionalSettings& settings);

} // namespace corvane
