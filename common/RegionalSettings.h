// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace corvane {

enum class DateOrder { MonthDayYear, DayMonthYear, YearMonthDay };

/// The user's regional settings as the program uses them. Read once from the desktop's locale
/// and passed in, so that every conversion can also run under fixed settings.
struct RegionalSettings
{
    /// Short-date picture made of d, dd, M, MM, yyyy and literal text ("M/d/yyyy",
    /// "d.MM.yyyy г."). Exactly one field of each kind; the literal text holds none of the
    /// letters d, M and y, so the picture needs no quoting and is read back as written.
    std::string shortDatePattern;
    DateOrder dateOrder = DateOrder::MonthDayYear;
    std::string dateSeparator;
    /// Used by the display text only: report records and zone suffixes always use ":".
    std::string timeSeparator;
    std::string decimalSeparator;
    std::string thousandsSeparator;

    /// Builds the settings from a locale's short-date picture (Qt/CLDR letters: d, dd, M, MM,
    /// MMM, yy, yyyy, and literal text, quoted or not) and its separators. Derives the date order
    /// and separator from the picture. So that the display text always reads back:
    ///  - "yy" is widened to "yyyy" (a two-digit year does not read back across centuries) and
    ///    "MMM" (a month name) becomes "MM";
    ///  - where the two separators between the fields differ ("dd/MM yyyy"), both become the
    ///    first one ("dd/MM/yyyy"), because a date is recognised by its separator;
    ///  - quoted text that holds d, M or y is left out;
    ///  - a picture without one field of each kind becomes "M/d/yyyy", or "d/M/yyyy" when the
    ///    day comes first.
    /// Other literal text is kept ("d.MM.yy 'г'." gives "d.MM.yyyy г.").
    static RegionalSettings FromShortDatePattern(std::string_view pattern, std::string timeSeparator,
                                                 std::string decimalSeparator,
                                                 std::string thousandsSeparator);

    /// English (United States): M/d/yyyy, "/", ":", ".", ",". Also used for the C/POSIX locale.
    static RegionalSettings EnglishUnitedStates();
    /// German (Germany): dd.MM.yyyy, ".", ":", ",", ".".
    static RegionalSettings German();
};

} // namespace corvane
