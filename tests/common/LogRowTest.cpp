// SPDX-License-Identifier: GPL-3.0-or-later
// A row read from a log is a row like any other to the list: its texts, instant and readings are
// those of the row the loading pass makes of the same texts, and its record facts come back
// whole. And the calendar fields of an instant in milliseconds, exact for every value, which a log
// row's shown time is made from.
#include "DateTimeText.h"
#include "EventRow.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace corvane {
namespace {

// Makes two rows from each table record, one through EventRow::FromLog and one through
// EventRow::Loaded, and requires equal readings from both. The time text is written with kUs and
// both rows are given kUs, so text and settings agree. A separate table checks
// CivilFromUnixMilliseconds from year 1 to year 9999.
const RegionalSettings kUs = RegionalSettings::EnglishUnitedStates();

struct LogRowCase
{
    const char* name;
    EventRow::Texts texts;
    std::optional<std::int32_t> destPort;
    LogRecordFacts facts;
};

class LogRowTable : public ::testing::TestWithParam<LogRowCase>
{
};

TEST_P(LogRowTable, SortsAndComparesAsTheLoadedRowOfItsTexts)
{
    const LogRowCase& c = GetParam();
    // One local time serves all cases, so a case's utcSeconds and offset need not agree with it.
    // The facts are only carried along.
    const TDateTime local = CombineDateTime(EncodeDate(2026, 12, 16), EncodeTime(9, 5, 31, 250));
    const std::string dateTime = FormatDisplayDateTime(local, kUs);
    EventRow::Texts texts = c.texts;
    texts[0] = dateTime;
    const EventRow row = EventRow::FromLog(texts, local, c.destPort, kUs, c.facts);
    const EventRow loaded = EventRow::Loaded(texts, local, c.destPort, kUs);
    // A copied row has to keep its texts, readings and record facts as well.
    for (const EventRow& r : {row, EventRow(row)}) {
        EXPECT_TRUE(r.send());
        for (std::size_t i = 0; i < kFieldCount; ++i) {
            const auto field = static_cast<Field>(i);
            EXPECT_EQ(r.text(field), texts[i]) << i;
            EXPECT_EQ(r.dateTimeReading(field), loaded.dateTimeReading(field)) << i;
            if (field != Field::DateTime) {
                EXPECT_EQ(r.numberReading(field), loaded.numberReading(field)) << i;
            }
        }
        EXPECT_EQ(r.instant(), loaded.instant());
        const std::optional<LogRecordFacts> kept = r.logFacts();
        // The lines below dereference the facts, so the test must stop here if they are missing.
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->utcSeconds, c.facts.utcSeconds);
        EXPECT_EQ(kept->millisecond, c.facts.millisecond);
        EXPECT_EQ(kept->offsetSeconds, c.facts.offsetSeconds);
        EXPECT_EQ(kept->count, c.facts.count);
        EXPECT_EQ(kept->tcpFlags, c.facts.tcpFlags);
    }
}

// The facts sit at edges: 4,294,967,295 is the largest unsigned 32-bit count, -1 is one second
// before 1970, and the offsets -10800 and 19800 are three hours behind and five and a half hours
// ahead of UTC.
INSTANTIATE_TEST_SUITE_P(
    Rows, LogRowTable,
    ::testing::Values(
        LogRowCase{"Tcp",
                   {"", "TCP", "203.0.113.5", "4321", "192.0.2.10", "22"},
                   22,
                   {1'797'408'331, 250, 3600, 1, "S"}},
        LogRowCase{"Ipv6Counted",
                   {"", "TCP", "2001:db8::5", "4321", "2001:db8::10", "443"},
                   443,
                   {1'797'408'331, 999, -10800, 4'294'967'295, "12UAPRSF"}},
        LogRowCase{"Icmp", {"", "ICMP", "203.0.113.5", "8", "192.0.2.10", "0"}, {}, {0, 0, 0, 1, ""}},
        LogRowCase{
            "Icmpv6", {"", "58", "2001:db8::5", "128", "2001:db8::10", "0"}, {}, {-1, 1, 19800, 2, ""}},
        LogRowCase{"Fragment",
                   {"", "UDP", "203.0.113.5", "???", "192.0.2.10", "???"},
                   {},
                   {1'797'408'331, 0, 0, 3, "F"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LogRow, CivilFieldsOfUnixMilliseconds)
{
    struct Case
    {
        std::int64_t milliseconds;
        CivilDateTime expected;
    };
    // Values before 1970 must round down to the earlier day: -1 is the last millisecond of
    // 1969-12-31, where division towards zero would give day 0 and a negative time.
    const Case cases[] = {
        {0, {1970, 1, 1, 0, 0, 0, 0}},
        {1'797'408'331'250, {2026, 12, 16, 8, 5, 31, 250}},
        {-1, {1969, 12, 31, 23, 59, 59, 999}},
        {951'782'400'000, {2000, 2, 29, 0, 0, 0, 0}},
        {-62'135'596'800'000, {1, 1, 1, 0, 0, 0, 0}},
        {253'402'300'799'999, {9999, 12, 31, 23, 59, 59, 999}},
    };
    for (const Case& c : cases) {
        const CivilDateTime t = CivilFromUnixMilliseconds(c.milliseconds);
        const CivilDateTime& e = c.expected;
        EXPECT_EQ(std::vector<int>({t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond}),
                  std::vector<int>({e.year, e.month, e.day, e.hour, e.minute, e.second, e.millisecond}))
            << c.milliseconds;
    }
}

} // namespace
} // namespace corvane
