#pragma once

#include <string>
#include <string_view>

namespace corvane {

enum class DateOrder { MonthDayYear, DayMonthYear, YearMonthDay };

/// The user's regional settings as the program uses them. Read once from the desktop's locale
/// and passed in, so that every conversion can also run under fixed settings.
struct RegionalSettings
{
    /// Short-date picture made of d, dd, M, MM, yyyy and literal separators ("M/d/yyyy").
    /// A two-digit year in the locale's own picture is widened to four digits.
    std::string shortDatePattern;
    DateOrder dateOrder = DateOrder::MonthDayYear;
    std::string dateSeparator;
    std::string timeSeparator;
    std::string decimalSeparator;
    std::string thousandsSeparator;

    /// Builds the settings from a locale's short-date picture (Qt/CLDR letters: d, dd, M, MM,
    /// yy, yyyy; other letters are not expected) and its separators. Derives the date order and
    /// separator from the picture and widens "yy" to "yyyy".
    static RegionalSettings FromShortDatePattern(std::string_view pattern, std::string timeSeparator,
                                                 std::string decimalSeparator,
                                                 std::string thousandsSeparator);

    /// English (United States): M/d/yyyy, "/", ":", ".", ",". Also used for the C/POSIX locale.
    static RegionalSettings EnglishUnitedStates();
    /// German (Germany): dd.MM.yyyy, ".", ":", ",", ".".
    static RegionalSettings German();
};

} // namespace corvane
