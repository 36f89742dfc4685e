// SPDX-License-Identifier: GPL-3.0-or-later
// The clock against the system's real zone database.
#include "QtZoneRules.h"

#include "LogClock.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace corvane::logs;

namespace {

// Offsets are in seconds and positive east of UTC: Berlin's winter is +3600 and New York's is -5
// times this.
constexpr std::int32_t kHour = 3600;

// Builds the expected instants from the calendar alone, without the zone code under test.
// Utc(2026, 3, 29, 1) is day 20541 since 1970, so 20541 * 86400 + 3600 = 1774746000.
std::int64_t Utc(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0)
{
    using namespace std::chrono;
    const sys_days day{year{y} / month{m} / std::chrono::day{d}};
    // The product has to be 64 bits wide: the date in 2099 used below lies beyond what 32 signed
    // bits can hold.
    return day.time_since_epoch().count() * std::int64_t{86400} + hh * 3600 + mm * 60 + ss;
}

// A span includes its first second and excludes its end, so the cases sit on both sides of a
// change: 00:59:59 UTC on 29 March is still winter time in Berlin and 01:00:00 is already summer
// time. New York changes at 02:00 local time, which is 07:00 UTC in spring at -5 hours and 06:00
// UTC in autumn at -4.
TEST(QtZoneRules, SpansRunFromOneChangeToTheNext)
{
    struct Case
    {
        const char* zone;
        std::int64_t at;
        ZoneSpan expected;
    };
    const std::vector<Case> cases{
        {"Europe/Berlin", Utc(2026, 3, 29, 0, 59, 59), {kHour, Utc(2025, 10, 26, 1), Utc(2026, 3, 29, 1)}},
        {"Europe/Berlin", Utc(2026, 3, 29, 1), {2 * kHour, Utc(2026, 3, 29, 1), Utc(2026, 10, 25, 1)}},
        {"Europe/Berlin",
         Utc(2026, 10, 25, 0, 59, 59),
         {2 * kHour, Utc(2026, 3, 29, 1), Utc(2026, 10, 25, 1)}},
        {"Europe/Berlin", Utc(2026, 10, 25, 1), {kHour, Utc(2026, 10, 25, 1), Utc(2027, 3, 28, 1)}},
        {"America/New_York", Utc(2026, 7, 4, 12), {-4 * kHour, Utc(2026, 3, 8, 7), Utc(2026, 11, 1, 6)}},
        {"America/New_York", Utc(2026, 12, 17), {-5 * kHour, Utc(2026, 11, 1, 6), Utc(2027, 3, 14, 7)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " at " + std::to_string(c.at));
        const auto rules = MakeZoneRules(c.zone);
        // Has to stop the test here, since the next line dereferences the result, which is empty
        // for an unknown zone.
        ASSERT_TRUE(rules);
        const ZoneSpan span = rules->SpanAt(c.at);
        EXPECT_EQ(span.offsetSeconds, c.expected.offsetSeconds);
        EXPECT_EQ(span.from, c.expected.from);
        EXPECT_EQ(span.until, c.expected.until);
    }
}

// UTC has no changes, so the ends of its span are not fixed to exact values; the span only has to
// contain the instant asked for.
TEST(QtZoneRules, UtcHasOneOffsetThroughout)
{
    const auto rules = MakeZoneRules("UTC");
    ASSERT_TRUE(rules);
    for (const std::int64_t at :
         {Utc(1975, 1, 1), Utc(2026, 3, 29, 1), Utc(2026, 10, 25, 1), Utc(2099, 6, 1)}) {
        const ZoneSpan span = rules->SpanAt(at);
        EXPECT_EQ(span.offsetSeconds, 0);
        EXPECT_LE(span.from, at);
        // Strictly greater, because the end of a span no longer belongs to it.
        EXPECT_GT(span.until, at);
    }
}

// The name has to match an existing zone exactly: a path or a valid name with a line feed behind
// it gives an empty result, not the nearest match.
TEST(QtZoneRules, UnknownZonesGiveNothing)
{
    for (const char* id : {"", "Europe/Atlantis", "../../etc/passwd", "Europe/Berlin\n"}) {
        EXPECT_FALSE(MakeZoneRules(id)) << id;
    }
}

struct LocalCase
{
    const char* what;
    const char* zone;
    // Local wall clock time as a log line states it; a year of 0 means the line had none.
    LocalDateTime time;
    std::int64_t utc;
    std::int32_t offset;
};

// Both kinds of odd hour use the offset in force before the change. In Berlin's skipped hour 02:30
// is read at +1, giving 01:30 UTC; in the repeated hour 02:30 is read at +2, giving 00:30 UTC, the
// earlier of its two meanings. New York follows the same rule with -5 and -4.
TEST(QtZoneRules, LocalTimesAcrossDaylightSavingChanges)
{
    const std::vector<LocalCase> cases{
        {"Berlin before the spring change",
         "Europe/Berlin",
         {2026, 3, 29, 1, 59, 59, 0},
         Utc(2026, 3, 29, 0, 59, 59),
         kHour},
        {"Berlin in the skipped hour",
         "Europe/Berlin",
         {2026, 3, 29, 2, 30, 0, 0},
         Utc(2026, 3, 29, 1, 30),
         kHour},
        {"Berlin after the spring change",
         "Europe/Berlin",
         {2026, 3, 29, 3, 0, 0, 0},
         Utc(2026, 3, 29, 1),
         2 * kHour},
        {"Berlin before the repeated hour",
         "Europe/Berlin",
         {2026, 10, 25, 1, 59, 59, 0},
         Utc(2026, 10, 24, 23, 59, 59),
         2 * kHour},
        {"Berlin in the repeated hour",
         "Europe/Berlin",
         {2026, 10, 25, 2, 30, 0, 0},
         Utc(2026, 10, 25, 0, 30),
         2 * kHour},
        {"Berlin after the repeated hour",
         "Europe/Berlin",
         {2026, 10, 25, 3, 0, 0, 0},
         Utc(2026, 10, 25, 2),
         kHour},
        {"Berlin, no year, in December",
         "Europe/Berlin",
         {0, 12, 16, 9, 5, 31, 0},
         Utc(2026, 12, 16, 8, 5, 31),
         kHour},
        {"New York in the skipped hour",
         "America/New_York",
         {2026, 3, 8, 2, 30, 0, 0},
         Utc(2026, 3, 8, 7, 30),
         -5 * kHour},
        {"New York after the spring change",
         "America/New_York",
         {2026, 3, 8, 3, 0, 0, 0},
         Utc(2026, 3, 8, 7),
         -4 * kHour},
        {"New York in the repeated hour",
         "America/New_York",
         {2026, 11, 1, 1, 30, 0, 0},
         Utc(2026, 11, 1, 5, 30),
         -4 * kHour},
        {"New York after the repeated hour",
         "America/New_York",
         {2026, 11, 1, 2, 0, 0, 0},
         Utc(2026, 11, 1, 7),
         -5 * kHour},
        {"UTC", "UTC", {2026, 3, 29, 2, 30, 0, 0}, Utc(2026, 3, 29, 2, 30), 0},
    };
    for (const LocalCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto rules = MakeZoneRules(c.zone);
        ASSERT_TRUE(rules);
        // The anchor supplies the missing year in the December case: 16 December is the day before
        // it, so the year is 2026.
        const LogClock clock(Utc(2026, 12, 17), *rules);
        const auto got = clock.InLogZone(c.time);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->utcSeconds, c.utc);
        EXPECT_EQ(got->offsetSeconds, c.offset);
    }
}

TEST(QtZoneRules, ZoneListHoldsTheIanaIdsOnce)
{
    const std::vector<std::string> ids = AvailableZoneIds();
    // The binary search relies on the list being sorted, which is checked after the loop.
    for (const char* id : {"Europe/Berlin", "America/New_York", "UTC"}) {
        EXPECT_TRUE(std::binary_search(ids.begin(), ids.end(), id)) << id;
    }
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    // Comparing neighbours is enough to find duplicates, because in a sorted list equal names
    // stand side by side.
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

TEST(QtZoneRules, SystemZoneIsTheOneTzNames)
{
    // The test runs with TZ=America/New_York (see the CMakeLists).
    EXPECT_EQ(SystemZoneId(), "America/New_York");
    EXPECT_TRUE(MakeZoneRules(SystemZoneId()));
    // Looked up without an id, so this path has to arrive at the same zone as SystemZoneId() does.
    const auto system = MakeSystemZoneRules();
    ASSERT_TRUE(system);
    // Summer and winter are both checked, as a fixed offset could satisfy only one of the two.
    EXPECT_EQ(system->SpanAt(Utc(2026, 7, 4, 12)).offsetSeconds, -4 * kHour);
    EXPECT_EQ(system->SpanAt(Utc(2026, 12, 17)).offsetSeconds, -5 * kHour);
}

} // namespace
