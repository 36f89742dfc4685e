// SPDX-License-Identifier: GPL-3.0-or-later
// A row read from a log writes its record in the event's own local time and offset, with its count
// and, when it has any, its TCP flags as a ninth field: a table of protocols, offsets and masking.
#include "DateTimeText.h"
#include "ReportComposition.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace corvane {
namespace {

// One object serves FormatDisplayDateTime, FromLog and ComposeReport, so the display text and the
// code given it share one regional format.
const RegionalSettings kUs = RegionalSettings::EnglishUnitedStates();

constexpr std::int64_t kUnixEpochDays = 25569; // 1970-01-01 as a date-time value

struct Moment
{
    int year, month, day, hour, minute, second, millisecond;
};

// Takes the date's day value down to days since 1970, then widens it to hours, minutes and
// milliseconds. Since days is 64-bit, the product is too; an int could not hold it. 2026-12-16
// 08:05:31.250 is day 20803 and gives 1797408331250.
std::int64_t UtcMilliseconds(const Moment& m)
{
    const auto days = static_cast<std::int64_t>(EncodeDate(m.year, m.month, m.day)) - kUnixEpochDays;
    return ((days * 24 + m.hour) * 60 + m.minute) * 60'000 + m.second * 1000 + m.millisecond;
}

/// An event as a log reader gives it, and the row the list makes of it.
struct LogLine
{
    Moment utc;
    // Seconds to add to UTC to get the event's local time, positive east of it: 3600 is written as
    // +01:00, -10800 as -03:00.
    std::int32_t offsetSeconds;
    std::string proto, srcIp, srcPort, destIp, destPort, flags;
    std::uint32_t count = 1;
};

// Builds a row with two times: the display text and instant an hour behind UTC, and the facts
// holding the true UTC time and the event's offset. A record made from the wrong one would show a
// different hour.
EventRow RowOf(const LogLine& line)
{
    const std::int64_t utc = UtcMilliseconds(line.utc);
    // The row shows the event in the user's zone: here one hour west of UTC, which no record uses.
    const CivilDateTime shown = CivilFromUnixMilliseconds(utc - 3'600'000);
    // Rebuilt from the same calendar parts that the text is formatted from, so the row's text and
    // its instant name one moment.
    const TDateTime local =
        CombineDateTime(EncodeDate(shown.year, shown.month, shown.day),
                        EncodeTime(shown.hour, shown.minute, shown.second, shown.millisecond));
    const std::string dateTime = FormatDisplayDateTime(local, kUs);
    std::optional<std::int32_t> port;
    if (line.proto == "TCP" || line.proto == "UDP") {
        if (line.destPort != "???") {
            port = std::stoi(line.destPort);
        }
    }
    // Splits 1797408331250 into 1797408331 seconds and 250 milliseconds. Both parts come out
    // non-negative because the table's events are later than 1970.
    const LogRecordFacts facts{utc / 1000, static_cast<std::int32_t>(utc % 1000), line.offsetSeconds,
                               line.count, line.flags};
    return EventRow::FromLog({dateTime, line.proto, line.srcIp, line.srcPort, line.destIp, line.destPort},
                             local, port, kUs, facts);
}

struct RecordCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    LogLine line;
    bool mask;
    std::string record;
};

class LogRecordTable : public ::testing::TestWithParam<RecordCase>
{
};

// Checks one row by two routes, formatted alone and composed as a batch of one, and expects the
// same record from both. The newest instant that ComposeReport returns is the row's display
// instant, not the event's UTC time.
TEST_P(LogRecordTable, WritesTheEventsOwnTimeCountAndFlags)
{
    const RecordCase& c = GetParam();
    const EventRow row = RowOf(c.line);
    // The batch's zone is the display lines'; a log row's record never takes it.
    EXPECT_EQ(FormatReportLine(row, *row.instant(), "4711", " -07:00", c.mask), c.record);
    std::vector<std::string> body;
    const TDateTime newest =
        ComposeReport(std::vector<EventRow>{row}, "4711", 0, " -07:00", kUs, body, {}, c.mask);
    EXPECT_EQ(body, std::vector<std::string>{c.record});
    EXPECT_EQ(newest, *row.instant());
}

// Each expected time is the UTC time plus the offset: 01:00 on the 17th with -10800 becomes 22:00
// on the 16th, and 20:00 on 31 December with 19800 becomes 01:30 in the new year. Milliseconds are
// dropped, not rounded, so 31.999 stays 31. Masking replaces the first part of the destination
// alone, 192 by 10 or 2001 by fd00, and leaves the source as it is. Rows with empty flags end
// after the protocol, with no trailing tab.
INSTANTIATE_TEST_SUITE_P(
    Records, LogRecordTable,
    ::testing::Values(
        RecordCase{
            "TcpWithFlags",
            {{2026, 12, 16, 8, 5, 31, 250}, 3600, "TCP", "203.0.113.5", "4321", "192.0.2.10", "22", "S"},
            false,
            "2026-12-16 09:05:31 +01:00\t4711\t1\t203.0.113.5\t4321\t192.0.2.10\t22\tTCP\tS"},
        RecordCase{
            "SynAck",
            {{2026, 12, 16, 8, 5, 31, 0}, 3600, "TCP", "203.0.113.5", "443", "192.0.2.10", "50123", "AS"},
            false,
            "2026-12-16 09:05:31 +01:00\t4711\t1\t203.0.113.5\t443\t192.0.2.10\t50123\tTCP\tAS"},
        RecordCase{"TcpWithoutFlagsHasEightFields",
                   {{2026, 12, 16, 8, 5, 31, 0}, 0, "TCP", "203.0.113.5", "???", "192.0.2.10", "???", ""},
                   false,
                   "2026-12-16 08:05:31 +00:00\t4711\t1\t203.0.113.5\t???\t192.0.2.10\t???\tTCP"},
        RecordCase{"Icmp",
                   {{2026, 12, 16, 8, 5, 31, 0}, 3600, "ICMP", "203.0.113.5", "8", "192.0.2.10", "0", ""},
                   false,
                   "2026-12-16 09:05:31 +01:00\t4711\t1\t203.0.113.5\t8\t192.0.2.10\t0\tICMP"},
        RecordCase{"Icmpv6As58",
                   {{2026, 12, 16, 8, 5, 31, 0}, 3600, "58", "2001:db8::5", "128", "2001:db8::10", "0", ""},
                   false,
                   "2026-12-16 09:05:31 +01:00\t4711\t1\t2001:db8::5\t128\t2001:db8::10\t0\t58"},
        RecordCase{
            "HalfHourEast",
            {{2026, 12, 16, 3, 35, 31, 999}, 19800, "UDP", "203.0.113.5", "53", "192.0.2.10", "161", ""},
            false,
            "2026-12-16 09:05:31 +05:30\t4711\t1\t203.0.113.5\t53\t192.0.2.10\t161\tUDP"},
        RecordCase{
            "ThreeHoursWestIntoTheDayBefore",
            {{2026, 12, 17, 1, 0, 0, 0}, -10800, "TCP", "203.0.113.5", "4321", "192.0.2.10", "23", "S"},
            false,
            "2026-12-16 22:00:00 -03:00\t4711\t1\t203.0.113.5\t4321\t192.0.2.10\t23\tTCP\tS"},
        RecordCase{
            "EastIntoTheNewYear",
            {{2026, 12, 31, 20, 0, 0, 0}, 19800, "TCP", "203.0.113.5", "4321", "192.0.2.10", "23", "S"},
            false,
            "2027-01-01 01:30:00 +05:30\t4711\t1\t203.0.113.5\t4321\t192.0.2.10\t23\tTCP\tS"},
        RecordCase{
            "CountOfThree",
            {{2026, 12, 16, 8, 5, 31, 0}, 3600, "TCP", "203.0.113.5", "4321", "192.0.2.10", "22", "S", 3},
            false,
            "2026-12-16 09:05:31 +01:00\t4711\t3\t203.0.113.5\t4321\t192.0.2.10\t22\tTCP\tS"},
        RecordCase{
            "MaskedIpv4",
            {{2026, 12, 16, 8, 5, 31, 0}, 3600, "TCP", "203.0.113.5", "4321", "192.0.2.10", "22", "S", 2},
            true,
            "2026-12-16 09:05:31 +01:00\t4711\t2\t203.0.113.5\t4321\t10.0.2.10\t22\tTCP\tS"},
        RecordCase{"MaskedIpv6",
                   {{2026, 12, 16, 8, 5, 31, 0}, 3600, "58", "2001:db8::5", "128", "2001:db8::10", "0", ""},
                   true,
                   "2026-12-16 09:05:31 +01:00\t4711\t1\t2001:db8::5\t128\tfd00:db8::10\t0\t58"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
