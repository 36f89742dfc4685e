// SPDX-License-Identifier: GPL-3.0-or-later
#include "DateTime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

namespace corvane {
namespace {

// Converts between calendar fields, day-fraction values and milliseconds since 1970. Date
// arithmetic runs through whole days from 1970-01-01: DaysFromCivil and CivilFromDays undo each
// other, and kEpochDays shifts between that count and the 1899 epoch. The encoders check nothing
// themselves, so IsValidDate and IsValidTime must have passed first. No state is kept between
// calls.
constexpr int kMillisecondsPerDayInt = 86'400'000;

// Days from 1970-01-01 to a civil date (proleptic Gregorian), after H. Hinnant's days_from_civil.
constexpr long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    // Years start in March here, so the leap day comes last and January and February belong to the
    // year before.
    y -= m <= 2 ? 1 : 0;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // (153 * n + 2) / 5 is the number of days before month n, with March as 0: 31 for April, 61
    // for May. December 30 gives 275 + 30 - 1 = 304.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

constexpr void CivilFromDays(long long z, int& year, int& month, int& day)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Taking the leap days out first keeps the last day of a four-year cycle in its own year: day
    // 1460 gives 1459 / 365 = 3, not 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2 ? 1 : 0));
}

// The epoch of date-time values, 1899-12-30, counted from 1970-01-01.
constexpr long long kEpochDays = DaysFromCivil(1899, 12, 30);

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

} // namespace

bool IsValidDate(int year, int month, int day)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    const int last = kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
    return day <= last;
}

bool IsValidTime(int hour, int minute, int second, int millisecond)
{
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 &&
           millisecond >= 0 && millisecond < 1000;
}

TDateTime EncodeDate(int year, int month, int day)
{
    return static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                               kEpochDays);
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond)
{
    // At most 86,399,999, so it fits an int. The divisor is a double: 06:00 gives 21,600,000 /
    // 86,400,000 = 0.25.
    const int ms = ((hour * 60 + minute) * 60 + second) * 1000 + millisecond;
    return ms / kMillisecondsPerDay;
}

// Day -1 with time 0.25 gives -1.25, which DecodeDateTime splits into 1899-12-29 06:00; the plain
// sum -0.75 would read as day 0 at 18:00.
TDateTime CombineDateTime(TDateTime date, TDateTime time)
{
    // Before the epoch the day counts down while the time of day still counts up.
    return date >= 0 ? date + time : date - time;
}

CivilDateTime DecodeDateTime(TDateTime value)
{
    double day = std::trunc(value);
    long long ms = std::llround(std::fabs(value - day) * kMillisecondsPerDay);
    // Rounding can reach a full day, which would decode as hour 24: 0.999999999999 becomes day 1
    // at 00:00 instead.
    if (ms >= kMillisecondsPerDayInt) {
        ms -= kMillisecondsPerDayInt;
        day += value >= 0 ? 1 : -1;
    }
    CivilDateTime result;
    CivilFromDays(static_cast<long long>(day) + kEpochDays, result.year, result.month, result.day);
    result.millisecond = static_cast<int>(ms % 1000);
    ms /= 1000;
    result.second = static_cast<int>(ms % 60);
    ms /= 60;
    result.minute = static_cast<int>(ms % 60);
    result.hour = static_cast<int>(ms / 60);
    return result;
}

CivilDateTime CivilFromUnixMilliseconds(std::int64_t milliseconds)
{
    // Floor division: a moment before 1970 lies in the day that begins before it.
    long long days = milliseconds / kMillisecondsPerDayInt;
    long long ms = milliseconds % kMillisecondsPerDayInt;
    // Division truncates toward zero, so -1 gives day 0 and remainder -1; the correction makes it
    // 1969-12-31 23:59:59.999.
    if (ms < 0) {
        ms += kMillisecondsPerDayInt;
        --days;
    }
    CivilDateTime result;
    CivilFromDays(days, result.year, result.month, result.day);
    result.millisecond = static_cast<int>(ms % 1000);
    ms /= 1000;
    result.second = static_cast<int>(ms % 60);
    ms /= 60;
    result.minute = static_cast<int>(ms % 60);
    result.hour = static_cast<int>(ms / 60);
    return result;
}

TDateTime NowLocal()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    // tm_sec may be 60 in a leap second, which IsValidTime would refuse, hence the cap at 59.
    return CombineDateTime(EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                           EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59),
                                      static_cast<int>(ms < 0 ? ms + 1000 : ms)));
}

} // namespace corvane
