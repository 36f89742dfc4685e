// SPDX-License-Identifier: GPL-3.0-or-later
// Rows read from firewall logs write their records in their event's own time and offset, with
// their count and their TCP flags; the sizes Send and the preview measure are those records'.
#include "DateTimeText.h"
#include "EventRow.h"
#include "MailCut.h"
#include "RecordSizes.h"
#include "ReportComposition.h"
#include "ReportForm.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace corvane {
namespace {

const RegionalSettings kUs = RegionalSettings::EnglishUnitedStates();

// Counts whole days from 1970 and adds the time of day in seconds. The 64-bit factor keeps the
// product from overflowing an int. Dates before 1970 give negative results: 1969-12-31 23:59:59 is
// -86400 + 86399 = -1.
std::int64_t Utc(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0)
{
    using namespace std::chrono;
    // The type std::chrono::day is written in full because the variable being declared already
    // hides the short name here.
    const sys_days day{year{y} / month{m} / std::chrono::day{d}};
    return day.time_since_epoch().count() * std::int64_t{86400} + hh * 3600 + mm * 60 + ss;
}

/// A row from a log, shown at some display instant of the user's own (the records must not use it).
EventRow LogRow(const LogRecordFacts& facts, std::string_view proto = "TCP", std::string_view destPort = "22")
{
    const TDateTime shown = CombineDateTime(EncodeDate(2030, 6, 1), EncodeTime(12, 0, 0, 0));
    const std::string text = FormatDisplayDateTime(shown, kUs);
    return EventRow::FromLog({text, proto, "203.0.113.5", "4321", "192.0.2.10", destPort}, shown, 22, kUs,
                             facts);
}

struct RecordCase
{
    // Shown by SCOPED_TRACE when a check in the copy test fails, to tell which case was running.
    const char* what;
    LogRecordFacts facts;
    std::string record;
};

// The table is built on the first call and then shared by reference, so the tests must not depend
// on changing it.
const std::vector<RecordCase>& Cases()
{
    // The cases sit at the edges. 03:00 less five hours falls on the day before, and 23:30 plus
    // one hour falls in the next year. An offset of 20700 seconds must be written as +05:45, and
    // 4294967295 is the largest count 32 bits hold. The last case is second -1, where division
    // that rounds toward zero would pick the wrong day.
    static const std::vector<RecordCase> cases{
        {"east of UTC, SYN",
         {Utc(2026, 12, 16, 8, 5, 31), 123, 3600, 1, "S"},
         "2026-12-16 09:05:31 +01:00\t4711\t1\t203.0.113.5\t4321\t192.0.2.10\t22\tTCP\tS"},
        {"west of UTC across midnight, counted",
         {Utc(2026, 12, 16, 3, 0, 0), 0, -5 * 3600, 3, "AS"},
         "2026-12-15 22:00:00 -05:00\t4711\t3\t203.0.113.5\t4321\t192.0.2.10\t22\tTCP\tAS"},
        {"half an hour and a quarter",
         {Utc(2026, 12, 16, 0, 0, 0), 999, 5 * 3600 + 45 * 60, 4294967295U, "12UAPRSF"},
         "2026-12-16 05:45:00 +05:45\t4711\t4294967295\t203.0.113.5\t4321\t192.0.2.10\t22\tTCP\t12UAPRSF"},
        {"no flags: eight fields",
         {Utc(2026, 12, 31, 23, 30, 0), 0, 3600, 1, ""},
         "2027-01-01 00:30:00 +01:00\t4711\t1\t203.0.113.5\t4321\t192.0.2.10\t22\tTCP"},
        {"UTC, before 1970",
         {Utc(1969, 12, 31, 23, 59, 59), 0, 0, 2, ""},
         "1969-12-31 23:59:59 +00:00\t4711\t2\t203.0.113.5\t4321\t192.0.2.10\t22\tTCP"},
    };
    return cases;
}

TEST(LogRecord, RowsKeepTheirFactsThroughCopies)
{
    for (const RecordCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        const EventRow original = LogRow(c.facts);
        const EventRow copy = original; // NOLINT: the copy is what is tested
        // The original is checked along with its copy, so copying must neither lose facts nor take
        // them away from the source.
        for (const EventRow* row : {&original, &copy}) {
            ASSERT_TRUE(row->fromLog());
            const std::optional<LogRecordFacts> facts = row->logFacts();
            // Stops the test here if the facts are absent, since the lines below dereference them.
            ASSERT_TRUE(facts);
            EXPECT_EQ(facts->utcSeconds, c.facts.utcSeconds);
            EXPECT_EQ(facts->millisecond, c.facts.millisecond);
            EXPECT_EQ(facts->offsetSeconds, c.facts.offsetSeconds);
            EXPECT_EQ(facts->count, c.facts.count);
            EXPECT_EQ(facts->tcpFlags, c.facts.tcpFlags);
            EXPECT_EQ(row->text(Field::SrcIp), "203.0.113.5");
            EXPECT_EQ(row->text(Field::DestPort), "22");
            EXPECT_EQ(row->numberReading(Field::DestPort), 22.0);
        }
    }
    // The counterpart: a row made by Loaded has no log facts, and logFacts reports that as an
    // empty value.
    const EventRow display =
        EventRow::Loaded({"3/14/2006 9:05:31.750 AM", "TCP", "192.0.2.7", "80", "198.51.100.1", "445"},
                         EncodeDate(2006, 3, 14), 445, kUs);
    EXPECT_FALSE(display.fromLog());
    EXPECT_FALSE(display.logFacts());
}

TEST(LogRecord, RecordsInTheEventsOwnTimeAndOffsetWithCountAndFlags)
{
    std::vector<EventRow> rows;
    std::vector<std::string> expected;
    for (const RecordCase& c : Cases()) {
        rows.push_back(LogRow(c.facts));
        expected.push_back(c.record);
    }
    // A display row beside them keeps the batch's zone, the count 1 and its eight fields.
    const TDateTime instant = CombineDateTime(EncodeDate(2006, 3, 14), EncodeTime(9, 5, 31, 750));
    // This row has the oldest instant but stands last, so the comparison below also shows that
    // ComposeReport keeps the order of the rows given to it.
    rows.push_back(EventRow::Loaded(
        {FormatDisplayDateTime(instant, kUs), "TCP", "192.0.2.7", "80", "198.51.100.1", "445"}, instant, 445,
        kUs));
    expected.push_back("2006-03-14 09:05:31 -03:00\t4711\t1\t192.0.2.7\t80\t198.51.100.1\t445\tTCP");

    std::vector<std::string> body;
    ComposeReport(rows, "4711", 0, " -03:00", kUs, body, {});
    EXPECT_EQ(body, expected);
    // Formats each row alone as well, so a difference between the single-line and the batch route
    // shows up with its index.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(FormatReportLine(rows[i], rows[i].instant().value(), "4711", " -03:00"), expected[i]);
    }
}

// Measures the rows directly and compares the result with the sizes of the text really composed
// from them. The two must agree octet for octet, or a size shown or used for cutting would not fit
// what is sent.
TEST(LogRecord, MeasuredSizesAreThoseOfTheComposedRecords)
{
    std::vector<EventRow> rows;
    for (const RecordCase& c : Cases()) {
        rows.push_back(LogRow(c.facts));
    }
    // Years beyond four digits either way, and an ICMP row.
    rows.push_back(LogRow({Utc(999, 12, 31, 23), 0, 0, 1, ""}));
    // One hour east of 23:00 on the last day of 9999 is midnight in the year 10000, so the
    // record's year has five digits although the UTC year has four.
    rows.push_back(LogRow({Utc(9999, 12, 31, 23), 0, 3600, 12, "S"}));
    rows.push_back(LogRow({Utc(2026, 12, 16), 0, 0, 1, ""}, "ICMP", "0"));
    for (const bool mask : {false, true}) {
        SendForm form = test::ReportForm("127.0.0.1", "Reporter <reporter@example.org>");
        // RecordSizes takes the mask from the form while ComposeReport gets it as an argument;
        // both must have the same value for the comparison to mean anything.
        form.maskAddress = mask;
        std::vector<std::string> body;
        ComposeReport(rows, form.authorId, 0, form.recordZone, kUs, body, {}, mask);
        const TextLineSizes composed(body);
        const RecordSizes measured(rows, form, kUs);
        // Must hold before the loop, which uses one index for both.
        ASSERT_EQ(measured.count(), body.size());
        for (std::size_t i = 0; i < body.size(); ++i) {
            EXPECT_EQ(measured.Record(i), body[i]);
            ASSERT_TRUE(measured.SevenBit(i));
            EXPECT_EQ(measured.SevenBit(i)->octets, composed.SevenBit(i)->octets) << body[i];
        }
    }
}

} // namespace
} // namespace corvane
