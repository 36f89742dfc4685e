// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogClock.h"

#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace corvane::logs;

namespace {

constexpr std::int32_t kHour = 3600;

/// UTC seconds of a calendar date and time, by the standard library's calendar (not the clock's).
std::int64_t Utc(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0)
{
    using namespace std::chrono;
    // Only for dates that exist: the conversion does not reject a day such as 30 February.
    const sys_days day{year{y} / month{m} / std::chrono::day{d}};
    // The days are multiplied as 64-bit values, which keeps years such as 9999 from overflowing. 2
    // January 1970 at 01:00 gives 86400 + 3600 = 90000.
    return day.time_since_epoch().count() * std::int64_t{86400} + hh * 3600 + mm * 60 + ss;
}

/// A zone with two changes a year, as Central Europe keeps them in 2026: +01:00 until the last
/// Sunday of March at 01:00 UTC, +02:00 until the last Sunday of October at 01:00 UTC, then +01:00.
/// Counts how often it is asked, so the clock's reuse of spans shows.
class TwoChangeZone final : public ZoneRules
{
public:
    // Returns the offset in force and the span it holds for. A span includes its first second and
    // excludes its last bound: at exactly 01:00 UTC on 29 March the answer is already +02:00.
    ZoneSpan SpanAt(std::int64_t utc) const override
    {
        // Counted before any return, so every question shows, whichever span answers it.
        ++asked;
        const std::int64_t spring = Utc(2026, 3, 29, 1);
        const std::int64_t autumn = Utc(2026, 10, 25, 1);
        if (utc < spring) {
            // The first and last spans are open-ended, with the extreme 64-bit values as bounds,
            // so every instant falls in exactly one of the three.
            return {kHour, INT64_MIN, spring};
        }
        if (utc < autumn) {
            return {2 * kHour, spring, autumn};
        }
        return {kHour, autumn, INT64_MAX};
    }
    // Mutable because SpanAt is const in the interface yet has to count.
    mutable int asked = 0;
};

// Milliseconds are not listed here, as Check compares them with those of the input time.
struct Expected
{
    std::int64_t utc;
    std::int32_t offset;
};

// A local time, the anchor it is read against and the instant it should give; no expected value
// means the clock must refuse the time. A year of 0 in the time stands for a line without a year.
struct ClockCase
{
    const char* what;
    LocalDateTime time;
    std::int64_t anchor;
    std::optional<Expected> expected;
};

// Compares a clock's answer with its case, for both WithOffset and InLogZone.
void Check(const ClockCase& c, const std::optional<LogInstant>& got)
{
    SCOPED_TRACE(c.what);
    // An ASSERT in a helper leaves only the helper, so the caller goes on with its next case. It
    // also ensures that both sides hold a value before they are read below.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
        EXPECT_EQ(got->utcSeconds, c.expected->utc);
        EXPECT_EQ(got->offsetSeconds, c.expected->offset);
        EXPECT_EQ(got->millisecond, c.time.millisecond);
    }
}

// The dates sit on edges: the epoch itself (0), the day before it (-1, so the count must go
// negative), leap days, a year's end, and the first and last years that IsValidDate accepts.
TEST(LogClock, DaysFromCivilAgreesWithTheStandardCalendar)
{
    for (const auto& [y, m, d] : std::vector<std::tuple<int, int, int>>{{1970, 1, 1},
                                                                        {1969, 12, 31},
                                                                        {2000, 2, 29},
                                                                        {2026, 12, 31},
                                                                        {2028, 2, 29},
                                                                        {1, 1, 1},
                                                                        {9999, 12, 31}}) {
        // The day count is scaled to seconds because Utc returns seconds; at midnight the two must
        // be equal.
        EXPECT_EQ(DaysFromCivil(y, m, d) * 86400, Utc(y, static_cast<unsigned>(m), static_cast<unsigned>(d)))
            << y << '-' << m << '-' << d;
    }
}

// 2000 is a leap year because it divides by 400, while 2100 divides only by 100 and is not. Years
// run from 1 to 9999, so year 0 is no valid date even though a LocalDateTime uses it for a missing
// year.
TEST(LogClock, ValidDates)
{
    struct Case
    {
        int y, m, d;
        bool valid;
    };
    for (const Case& c : std::vector<Case>{{2026, 2, 28, true},
                                           {2026, 2, 29, false},
                                           {2028, 2, 29, true},
                                           {2000, 2, 29, true},
                                           {2100, 2, 29, false},
                                           {2026, 2, 30, false},
                                           {2026, 4, 31, false},
                                           {2026, 12, 31, true},
                                           {2026, 13, 1, false},
                                           {2026, 0, 1, false},
                                           {2026, 1, 0, false},
                                           {0, 1, 1, false},
                                           {10000, 1, 1, false}}) {
        EXPECT_EQ(IsValidDate(c.y, c.m, c.d), c.valid) << c.y << '-' << c.m << '-' << c.d;
    }
}

// With an offset in the line, UTC is the local time minus that offset: 09:05:31 at +01:00 is
// 08:05:31, and at -05:00 it is 14:05:31. The result must also keep the offset as given.
TEST(LogClock, LineWithItsOwnOffsetKeepsItsInstant)
{
    struct Case
    {
        ClockCase clock;
        std::int32_t lineOffset;
    };
    const std::int64_t anchor = Utc(2026, 12, 17, 12);
    const LocalDateTime dec16{2026, 12, 16, 9, 5, 31, 0};
    // Second 60 is accepted and rolls over, so 23:59:60 on 31 December 2016 becomes midnight on 1
    // January 2017, but 61 is refused. The past has no limit here, while the future ends a day
    // after the anchor: 13:00 at +01:00 on 18 December is exactly that limit and passes, and one
    // more millisecond is refused.
    const std::vector<Case> cases{
        {{"RFC 3339 east of UTC",
          {2026, 12, 16, 9, 5, 31, 123},
          anchor,
          Expected{Utc(2026, 12, 16, 8, 5, 31), kHour}},
         kHour},
        {{"west of UTC", dec16, anchor, Expected{Utc(2026, 12, 16, 14, 5, 31), -5 * kHour}}, -5 * kHour},
        {{"half-hour offset",
          {2026, 12, 16, 9, 5, 31, 999},
          anchor,
          Expected{Utc(2026, 12, 16, 3, 35, 31), 5 * kHour + 1800}},
         5 * kHour + 1800},
        {{"UTC", dec16, anchor, Expected{Utc(2026, 12, 16, 9, 5, 31), 0}}, 0},
        {{"leap second", {2016, 12, 31, 23, 59, 60, 0}, anchor, Expected{Utc(2017, 1, 1), 0}}, 0},
        {{"from a year long past", {2019, 6, 1, 0, 0, 0, 0}, anchor, Expected{Utc(2019, 5, 31, 23), kHour}},
         kHour},
        {{"exactly a day after the anchor",
          {2026, 12, 18, 13, 0, 0, 0},
          anchor,
          Expected{Utc(2026, 12, 18, 12), kHour}},
         kHour},
        {{"a millisecond more than a day after", {2026, 12, 18, 13, 0, 0, 1}, anchor, std::nullopt}, kHour},
        {{"more than a day after the anchor", {2026, 12, 19, 9, 0, 0, 0}, anchor, std::nullopt}, kHour},
        {{"a year after the anchor", {2027, 12, 16, 9, 5, 31, 0}, anchor, std::nullopt}, kHour},
        {{"Feb 30", {2026, 2, 30, 9, 0, 0, 0}, anchor, std::nullopt}, kHour},
        {{"Feb 29 of a non-leap year", {2026, 2, 29, 9, 0, 0, 0}, anchor, std::nullopt}, kHour},
        {{"Feb 29 of a leap year", {2024, 2, 29, 9, 0, 0, 0}, anchor, Expected{Utc(2024, 2, 29, 8), kHour}},
         kHour},
        {{"hour 24", {2026, 12, 16, 24, 0, 0, 0}, anchor, std::nullopt}, kHour},
        {{"minute 60", {2026, 12, 16, 9, 60, 0, 0}, anchor, std::nullopt}, kHour},
        {{"second 61", {2026, 12, 16, 9, 5, 61, 0}, anchor, std::nullopt}, kHour},
        {{"negative hour", {2026, 12, 16, -1, 0, 0, 0}, anchor, std::nullopt}, kHour},
        {{"millisecond 1000", {2026, 12, 16, 9, 5, 31, 1000}, anchor, std::nullopt}, kHour},
        {{"month 13", {2026, 13, 1, 9, 0, 0, 0}, anchor, std::nullopt}, kHour},
        {{"year 10000", {10000, 1, 1, 9, 0, 0, 0}, anchor, std::nullopt}, kHour},
    };
    // The logs' zone plays no part when the line gives its offset.
    const FixedZone unused(7 * kHour);
    // The anchor is fixed when a clock is built, so each case gets its own clock.
    for (const Case& c : cases) {
        const LogClock clock(c.clock.anchor, unused);
        Check(c.clock, clock.WithOffset(c.clock.time, c.lineOffset));
    }
}

TEST(LogClock, OffsetOfADayOrMoreIsRefused)
{
    const FixedZone utc(0);
    const LogClock clock(Utc(2026, 12, 17), utc);
    // With either negative offset tried below, this time lands on 17 December at about 09:00 UTC,
    // less than a day after the anchor. A refusal can therefore come only from the size of the
    // offset, not from the line being too late.
    const LocalDateTime time{2026, 12, 16, 9, 0, 0, 0};
    EXPECT_FALSE(clock.WithOffset(time, 24 * kHour));
    EXPECT_FALSE(clock.WithOffset(time, -24 * kHour));
    // 23:59 is the largest whole-minute offset below a day, in either direction.
    EXPECT_TRUE(clock.WithOffset(time, 23 * kHour + 59 * 60));
    EXPECT_TRUE(clock.WithOffset(time, -(23 * kHour + 59 * 60)));
}

// Dated lines keep their year. A line without one takes the latest year that puts it no more than
// a day after the anchor.
TEST(LogClock, LocalTimeInAFixedZoneAndTheYearFromTheAnchor)
{
    const FixedZone zone(kHour);
    // Against noon on 17 December 2026, a line of 18 December 09:00 is 20 hours ahead and stays in
    // 2026, while 19 December 09:00 would be 44 hours ahead and so falls to 2025. The year can
    // also be the one after the anchor's: 00:30 on 1 January, read on New Year's Eve, belongs to
    // 2027 locally although its UTC instant is still in 2026. For 29 February against March 2027
    // neither 2027 nor 2026 has the day, so there is no result.
    const std::vector<ClockCase> cases{
        {"dated line",
         {2026, 12, 16, 9, 5, 31, 0},
         Utc(2026, 12, 17, 12),
         Expected{Utc(2026, 12, 16, 8, 5, 31), kHour}},
        {"no year, same day",
         {0, 12, 17, 9, 0, 0, 250},
         Utc(2026, 12, 17, 12),
         Expected{Utc(2026, 12, 17, 8), kHour}},
        {"no year, the old year's end read at New Year",
         {0, 12, 31, 23, 59, 59, 0},
         Utc(2027, 1, 2),
         Expected{Utc(2026, 12, 31, 22, 59, 59), kHour}},
        {"no year, New Year read on its own day",
         {0, 1, 1, 0, 0, 5, 0},
         Utc(2027, 1, 1, 12),
         Expected{Utc(2026, 12, 31, 23, 0, 5), kHour}},
        {"no year, a day after the anchor",
         {0, 12, 18, 9, 0, 0, 0},
         Utc(2026, 12, 17, 12),
         Expected{Utc(2026, 12, 18, 8), kHour}},
        {"no year, two days after the anchor is last year",
         {0, 12, 19, 9, 0, 0, 0},
         Utc(2026, 12, 17, 12),
         Expected{Utc(2025, 12, 19, 8), kHour}},
        {"no year, New Year's Day just after a New Year's Eve anchor",
         {0, 1, 1, 0, 30, 0, 0},
         Utc(2026, 12, 31, 20),
         Expected{Utc(2026, 12, 31, 23, 30), kHour}},
        {"no year, Feb 29 in the leap year before the anchor",
         {0, 2, 29, 10, 0, 0, 0},
         Utc(2028, 3, 10),
         Expected{Utc(2028, 2, 29, 9), kHour}},
        {"no year, Feb 29 with no leap year within a year",
         {0, 2, 29, 10, 0, 0, 0},
         Utc(2027, 3, 10),
         std::nullopt},
        {"no year, Feb 30", {0, 2, 30, 10, 0, 0, 0}, Utc(2026, 12, 17), std::nullopt},
        {"no year, month 0", {0, 0, 10, 10, 0, 0, 0}, Utc(2026, 12, 17), std::nullopt},
        {"dated line more than a day after the anchor",
         {2026, 12, 19, 9, 0, 0, 0},
         Utc(2026, 12, 17, 12),
         std::nullopt},
        {"dated Feb 29 of a non-leap year", {2026, 2, 29, 9, 0, 0, 0}, Utc(2026, 12, 17), std::nullopt},
    };
    for (const ClockCase& c : cases) {
        const LogClock clock(c.anchor, zone);
        // InLogZone has to find the offset from the zone, unlike WithOffset, which is handed one.
        Check(c, clock.InLogZone(c.time));
    }
}

// The year is that of the local date, not of the UTC instant: 23:00 on 31 December 2026 at -05:00
// is 04:00 UTC on 1 January 2027. Taking 2027 as the local year would put the line almost a year
// after the anchor.
TEST(LogClock, LineWithOffsetButNoYearTakesItsYearFromTheAnchor)
{
    const FixedZone unused(0);
    const LogClock clock(Utc(2027, 1, 2), unused);
    const auto got = clock.WithOffset({0, 12, 31, 23, 0, 0, 0}, -5 * kHour);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->utcSeconds, Utc(2027, 1, 1, 4));
    EXPECT_EQ(got->offsetSeconds, -5 * kHour);
}

// A local time near a change may have no instant or two, and the clock must settle on one either
// way.
TEST(LogClock, DaylightSavingChangesOnBothSides)
{
    const std::int64_t anchor = Utc(2026, 12, 17);
    // On 29 March the clocks go from 02:00 to 03:00, so 02:30 never occurs; read at +01:00 it is
    // 01:30 UTC. On 25 October 02:30 occurs twice, at 00:30 UTC with +02:00 and at 01:30 UTC with
    // +01:00, and the first is taken. From 03:00 that day only +01:00 fits.
    const std::vector<ClockCase> cases{
        {"before the spring change",
         {2026, 3, 29, 1, 59, 59, 0},
         anchor,
         Expected{Utc(2026, 3, 29, 0, 59, 59), kHour}},
        {"skipped hour takes the offset from before",
         {2026, 3, 29, 2, 30, 0, 0},
         anchor,
         Expected{Utc(2026, 3, 29, 1, 30), kHour}},
        {"start of the skipped hour",
         {2026, 3, 29, 2, 0, 0, 0},
         anchor,
         Expected{Utc(2026, 3, 29, 1), kHour}},
        {"after the spring change",
         {2026, 3, 29, 3, 0, 0, 0},
         anchor,
         Expected{Utc(2026, 3, 29, 1), 2 * kHour}},
        {"summer", {2026, 7, 1, 12, 0, 0, 0}, anchor, Expected{Utc(2026, 7, 1, 10), 2 * kHour}},
        {"before the repeated hour",
         {2026, 10, 25, 1, 59, 59, 0},
         anchor,
         Expected{Utc(2026, 10, 24, 23, 59, 59), 2 * kHour}},
        {"repeated hour takes the earlier offset",
         {2026, 10, 25, 2, 30, 0, 0},
         anchor,
         Expected{Utc(2026, 10, 25, 0, 30), 2 * kHour}},
        {"start of the repeated hour",
         {2026, 10, 25, 2, 0, 0, 0},
         anchor,
         Expected{Utc(2026, 10, 25, 0), 2 * kHour}},
        {"after the repeated hour",
         {2026, 10, 25, 3, 0, 0, 0},
         anchor,
         Expected{Utc(2026, 10, 25, 2), kHour}},
        {"winter", {2026, 12, 1, 12, 0, 0, 0}, anchor, Expected{Utc(2026, 12, 1, 11), kHour}},
        {"no year, in summer", {0, 7, 1, 12, 0, 0, 0}, anchor, Expected{Utc(2026, 7, 1, 10), 2 * kHour}},
    };
    for (const ClockCase& c : cases) {
        // A new zone and clock for each case, so a span remembered from an earlier case can't help
        // or spoil this one.
        const TwoChangeZone zone;
        const LogClock clock(c.anchor, zone);
        Check(c, clock.InLogZone(c.time));
    }
}

// Checks two things over a year of lines: the clock reuses the spans it has been given, and the
// reuse never leaves it with an outdated offset after a change.
TEST(LogClock, LogReadInOrderAsksTheZoneAboutOncePerChange)
{
    const TwoChangeZone zone;
    // The last line is 23:50 local time on 31 December, or 22:50 UTC, which is within a day of
    // this anchor, so no line of the year is refused as too late.
    const LogClock clock(Utc(2026, 12, 31), zone);
    // The check below asks this second zone, so that its own questions are not added to the count
    // under test.
    const TwoChangeZone reference;
    // A line every ten minutes through 2026, both changes included.
    for (std::int64_t day = 0; day < 365; ++day) {
        // 144 lines a day for 365 days make 52,560 lines.
        for (int minute = 0; minute < 24 * 60; minute += 10) {
            // A wall-clock time counted as though it were UTC. It serves only to split off the
            // calendar date; the clock under test has to find the true instant.
            const std::int64_t local = Utc(2026, 1, 1) + day * 86400 + minute * 60;
            // Whole days since the epoch. The division rounds towards zero, which is right here
            // because every time is after 1970.
            const std::int64_t d = local / 86400;
            const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{d}}};
            const LocalDateTime time{static_cast<int>(ymd.year()),
                                     static_cast<int>(unsigned(ymd.month())),
                                     static_cast<int>(unsigned(ymd.day())),
                                     minute / 60,
                                     minute % 60,
                                     0,
                                     0};
            const auto got = clock.InLogZone(time);
            ASSERT_TRUE(got);
            // Each instant carries the offset in force at it, save inside the skipped spring hour
            // (which takes the offset from before).
            if (!(day == 87 && minute / 60 == 2)) {
                // Day 87, counted from 0, is 29 March: 31 days of January and 28 of February come
                // first, then 28 of March. A line at 02:30 that day gets 01:30 UTC with +01:00,
                // while the zone already says +02:00 at that instant, so the comparison would fail
                // there.
                ASSERT_EQ(got->offsetSeconds, reference.SpanAt(got->utcSeconds).offsetSeconds) << local;
            }
        }
    }
    // Three spans, each asked for about once (a span and its neighbours near each change).
    EXPECT_LE(zone.asked, 9);
}

} // namespace
