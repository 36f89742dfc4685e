// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace corvane {

/// A date-time value: days since 1899-12-30 00:00, the fraction being the time of day.
/// For values below zero the integral part is the day and the absolute fraction the time,
/// the convention every reader of this value relies on.
using TDateTime = double;

inline constexpr double kMillisecondsPerDay = 86'400'000.0;

struct CivilDateTime
{
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

/// True for a day of the proleptic Gregorian calendar in years 1 to 9999.
bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int minute, int second, int millisecond);

/// Day number of a valid date (precondition: IsValidDate).
TDateTime EncodeDate(int year, int month, int day);
/// Fraction of a day for a valid time (precondition: IsValidTime).
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
/// Combines a day number and a time fraction the way negative values expect.
TDateTime CombineDateTime(TDateTime date, TDateTime time);

/// Splits a value into its calendar fields, rounded to the nearest millisecond.
CivilDateTime DecodeDateTime(TDateTime value);

/// The calendar fields of a count of milliseconds since 1970-01-01 00:00, with no zone (add an
/// offset first for a local time). Exact integer arithmetic for every value, before 1970 too.
CivilDateTime CivilFromUnixMilliseconds(std::int64_t milliseconds);

/// The current local date and time.
TDateTime NowLocal();

} // namespace corvane
