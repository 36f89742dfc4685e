// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReportComposition.h"

#include "DateTimeText.h"
#include "Error.h"
#include "FakePeer.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using test::MakeRow;

// Checks how flagged rows become the tab-separated records and the subject of a report. A table of
// cases runs ComposeReport and compares its three results: the lines added to the body, the newest
// instant returned, and the row positions reported as progress. Other tests compare
// FormatReportLine with a simple field-by-field writer, and cover regional settings, unreadable
// dates and address masking. Display texts must be read with the same settings that wrote them, so
// each test passes one set of settings to both steps.
const RegionalSettings kUs = RegionalSettings::EnglishUnitedStates();

// One call of ComposeReport: the first fields after the name are its input, the last three what it
// must produce.
struct CompositionCase
{
    const char* name;
    std::vector<EventRow> rows;
    std::string authorId;
    std::string lastEvent; // display text, or empty
    // Copied behind the time as text. It does not shift the time: 09:05:31 stays 09:05:31 with
    // -05:00.
    std::string recordZone;
    std::vector<std::string> records;
    std::string newest; // display text of the newest-event instant, or empty for 0
    // Positions in the full row list, not a count of records: with rows 1 and 2 unflagged, the
    // sequence is 0, 3, 4.
    std::vector<std::size_t> progress;
};

class CompositionTable : public ::testing::TestWithParam<CompositionCase>
{
};

TEST_P(CompositionTable, WritesRecordsNewestInstantAndProgress)
{
    const CompositionCase& c = GetParam();
    std::vector<std::string> body;
    std::vector<std::size_t> progress;
    // An empty label reads as 0, which stands for no earlier event.
    const TDateTime lastEvent = ReadInstantLabel(c.lastEvent, kUs);
    // Returns the later of lastEvent and the newest flagged row, so it never goes back before the
    // instant passed in.
    const TDateTime newest = ComposeReport(c.rows, c.authorId, lastEvent, c.recordZone, kUs, body,
                                           [&](std::size_t position) { progress.push_back(position); });
    EXPECT_EQ(body, c.records);
    EXPECT_EQ(progress, c.progress);
    // Zero is itself a date, 1899-12-30, and would be formatted as one, so it is compared as a
    // number.
    if (c.newest.empty()) {
        EXPECT_EQ(newest, 0.0);
    } else {
        EXPECT_EQ(FormatDisplayDateTime(newest, kUs), c.newest);
    }
}

const EventRow kTcp =
    MakeRow(true, "3/14/2006 09:05:31.750", "TCP", "192.0.2.7", " 80", "198.51.100.20", "445");

// The cases differ from the first mostly in one point each. Rows older than the last event are
// still sent, but the returned instant stays: a row of 3/14 with a last event of 3/15 gives one
// record and 3/15. Unflagged rows count for nothing, even at 23:30 when the newest flagged row is
// at 12:00:00.001. Empty ports keep their tabs, so there are always eight fields. Milliseconds are
// cut, not rounded: 23:59:59.999 is written as 23:59:59, while the returned instant keeps them.
INSTANTIATE_TEST_SUITE_P(
    Rows, CompositionTable,
    ::testing::Values(
        CompositionCase{"OneRowDefaultZone",
                        {kTcp},
                        "4711",
                        "",
                        " +00:00",
                        {"2006-03-14 09:05:31 +00:00\t4711\t1\t192.0.2.7\t 80\t198.51.100.20\t445\tTCP"},
                        "3/14/2006 09:05:31.750",
                        {0}},
        CompositionCase{
            "NothingFlaggedKeepsLastEvent",
            {MakeRow(false, "3/14/2006 09:05:31.750", "TCP", "192.0.2.7", " 80", "198.51.100.20", "445"),
             MakeRow(false, "3/15/2006 09:05:31.750", "UDP", "192.0.2.8", " 53", "198.51.100.20", "53")},
            "4711",
            "3/1/2006 00:00:00.000",
            " +00:00",
            {},
            "3/1/2006 00:00:00.000",
            {}},
        CompositionCase{
            "NothingFlaggedEmptyLabelGivesZero",
            {MakeRow(false, "3/14/2006 09:05:31.750", "TCP", "192.0.2.7", " 80", "198.51.100.20", "445")},
            "4711",
            "",
            " +00:00",
            {},
            "",
            {}},
        CompositionCase{"OlderRowsStillSentNewestStays",
                        {kTcp},
                        "4711",
                        "3/15/2006 00:00:00.125",
                        " +00:00",
                        {"2006-03-14 09:05:31 +00:00\t4711\t1\t192.0.2.7\t 80\t198.51.100.20\t445\tTCP"},
                        "3/15/2006 00:00:00.125",
                        {0}},
        CompositionCase{
            "EqualInstantsTwoRecords",
            {MakeRow(true, "3/14/2006 09:05:31.750", "TCP", "192.0.2.7", " 80", "198.51.100.20", "445"),
             MakeRow(true, "3/14/2006 09:05:31.750", "UDP", "192.0.2.9", " 53", "198.51.100.20", "53")},
            "4711",
            "3/14/2006 09:05:31.750",
            " -05:00",
            {"2006-03-14 09:05:31 -05:00\t4711\t1\t192.0.2.7\t 80\t198.51.100.20\t445\tTCP",
             "2006-03-14 09:05:31 -05:00\t4711\t1\t192.0.2.9\t 53\t198.51.100.20\t53\tUDP"},
            "3/14/2006 09:05:31.750",
            {0, 1}},
        CompositionCase{
            "UnflaggedBetweenAreSkippedProgressByPosition",
            {MakeRow(true, "3/14/2006 10:00:00.000", "TCP", "192.0.2.1", " 1", "198.51.100.1", "11"),
             MakeRow(false, "3/14/2006 23:00:00.000", "TCP", "192.0.2.2", " 2", "198.51.100.2", "22"),
             MakeRow(false, "3/14/2006 23:30:00.000", "TCP", "192.0.2.3", " 3", "198.51.100.3", "33"),
             MakeRow(true, "3/14/2006 08:00:00.000", "UDP", "192.0.2.4", " 4", "198.51.100.4", "44"),
             MakeRow(true, "3/14/2006 12:00:00.001", "TCP", "192.0.2.5", " 5", "198.51.100.5", "55")},
            "4711",
            "",
            " +00:00",
            {"2006-03-14 10:00:00 +00:00\t4711\t1\t192.0.2.1\t 1\t198.51.100.1\t11\tTCP",
             "2006-03-14 08:00:00 +00:00\t4711\t1\t192.0.2.4\t 4\t198.51.100.4\t44\tUDP",
             "2006-03-14 12:00:00 +00:00\t4711\t1\t192.0.2.5\t 5\t198.51.100.5\t55\tTCP"},
            "3/14/2006 12:00:00.001",
            {0, 3, 4}},
        CompositionCase{"EmptyAuthorIdGivesEmptyField",
                        {kTcp},
                        "",
                        "",
                        " +00:00",
                        {"2006-03-14 09:05:31 +00:00\t\t1\t192.0.2.7\t 80\t198.51.100.20\t445\tTCP"},
                        "3/14/2006 09:05:31.750",
                        {0}},
        CompositionCase{"BlankAuthorIdCopiedWithBlanks",
                        {kTcp},
                        " 4711 ",
                        "",
                        " +00:00",
                        {"2006-03-14 09:05:31 +00:00\t 4711 \t1\t192.0.2.7\t 80\t198.51.100.20\t445\tTCP"},
                        "3/14/2006 09:05:31.750",
                        {0}},
        CompositionCase{
            "NoPortsStillEightFields",
            {MakeRow(true, "3/14/2006 09:05:31.750", "ICMP", "192.0.2.7", "", "198.51.100.20", " ")},
            "4711",
            "",
            " +00:00",
            {"2006-03-14 09:05:31 +00:00\t4711\t1\t192.0.2.7\t\t198.51.100.20\t \tICMP"},
            "3/14/2006 09:05:31.750",
            {0}},
        CompositionCase{
            "LastMillisecondOfTheDayIsTruncated",
            {MakeRow(true, "12/31/2006 23:59:59.999", "UDP", "192.0.2.7", " 137", "198.51.100.20", "137")},
            "4711",
            "",
            " +01:00",
            {"2006-12-31 23:59:59 +01:00\t4711\t1\t192.0.2.7\t 137\t198.51.100.20\t137\tUDP"},
            "12/31/2006 23:59:59.999",
            {0}}),
    [](const ::testing::TestParamInfo<CompositionCase>& info) { return std::string(info.param.name); });

TEST(ComposeReport, RecordsKeepTheWireFormatWhateverTheTimeSeparator)
{
    // Finnish settings write their times "09.05.31"; the report service reads only ":".
    const RegionalSettings finnish = RegionalSettings::FromShortDatePattern("d.M.yyyy", ".", ",", "\u00a0");
    // The same instant is written and read back under three settings, and all must lead to one
    // identical record.
    for (const RegionalSettings& settings : {finnish, RegionalSettings::German(), kUs}) {
        // The display text is what the settings change; ComposeReport gets the same settings below
        // so that it can read that text back.
        const std::string text =
            FormatDisplayDateTime(EncodeDate(2006, 3, 14) + EncodeTime(9, 5, 31, 750), settings);
        const EventRow row = MakeRow(true, text, "TCP", "192.0.2.7", " 80", "198.51.100.20", "445");
        std::vector<std::string> body;
        // A span of length one views the single row without copying it, and the empty callback
        // shows that progress reporting may be left out.
        ComposeReport(std::span(&row, 1), "4711", 0, " +00:00", settings, body, {});
        ASSERT_EQ(body.size(), 1u);
        EXPECT_EQ(body[0], "2006-03-14 09:05:31 +00:00\t4711\t1\t192.0.2.7\t 80\t198.51.100.20\t445\tTCP")
            << "display text " << text;
    }
}

// The third row is flagged but written in German style, which US settings cannot read, so
// ComposeReport throws there and the fourth row is not reached.
TEST(ComposeReport, ReadBackFailureKeepsRecordsMadeSoFar)
{
    const std::vector<EventRow> rows = {
        kTcp,
        MakeRow(false, "not a date", "TCP", "192.0.2.8", " 80", "198.51.100.20",
                "445"), // unflagged: not read
        MakeRow(true, "14.03.2006 09:05:31,750", "TCP", "192.0.2.9", " 80", "198.51.100.20", "445"), kTcp};
    // Declared outside the try block so that what was written before the error can be examined
    // afterwards.
    std::vector<std::string> body;
    std::vector<std::size_t> progress;
    try {
        ComposeReport(rows, "4711", 0, " +00:00", kUs, body, [&](std::size_t i) { progress.push_back(i); });
        // Reached only if nothing was thrown; without it the test would go on as if the error had
        // been seen.
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "'14.03.2006 09:05:31,750' is not a valid date and time");
    }
    // The first row's record stays in the body after the error. The unreadable date in the second
    // row did no harm, since unflagged rows are passed over before their date is read.
    EXPECT_EQ(body.size(), 1u);
    // Position 2 is missing, so progress is not reported for a row whose date could not be read.
    EXPECT_EQ(progress, std::vector<std::size_t>{0});
}

/// The record as the general formatting writes it, field by field: what the record writer,
/// which assembles the line in one buffer, must reproduce byte for byte.
std::string ReferenceLine(const EventRow& row, TDateTime instant, std::string_view authorId,
                          std::string_view recordZone)
{
    std::string line = FormatReportDateTime(instant);
    line += recordZone;
    // Seven texts behind the date and time make eight fields. The tab is written before each text
    // whether or not it is empty, so a missing port cannot move the fields after it.
    for (const std::string_view text :
         {authorId, std::string_view("1"), row.text(Field::SrcIp), row.text(Field::SrcPort),
          row.text(Field::DestIp), row.text(Field::DestPort), row.text(Field::Proto)}) {
        line += '\t';
        line += text;
    }
    return line;
}

// Runs every combination of 6 instants, 4 rows, 3 author IDs and 3 zones, 216 lines in all,
// against ReferenceLine.
TEST(FormatReportLine, MatchesTheGeneralDateFormattingFieldByField)
{
    // The ends of the range and the surroundings of day zero. Before 1899-12-30 the day number is
    // negative while the time of day still counts forward, so noon on 1899-12-29 is -1.5. A plain
    // sum would give -0.5, which is noon of the next day; CombineDateTime is needed for those
    // dates.
    const TDateTime instants[] = {
        0,
        EncodeDate(2006, 3, 14) + EncodeTime(9, 5, 31, 750),
        EncodeDate(2006, 12, 31) + EncodeTime(23, 59, 59, 999),
        CombineDateTime(EncodeDate(1, 1, 1), EncodeTime(0, 0, 0, 1)),
        CombineDateTime(EncodeDate(1899, 12, 29), EncodeTime(12, 0, 0, 0)),
        EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 999),
    };
    // Five fields of 300 characters make a line of over 1500, far beyond a usual record, to test
    // that the single buffer copes with any length.
    const std::string longText(300, 'x');
    // FormatReportLine gets the instant as an argument, so the date and time text of these rows
    // may be empty.
    const EventRow rows[] = {
        kTcp,
        MakeRow(true, "", "", "", "", "", ""),
        MakeRow(true, "", "ICMP", "192.0.2.7", " ", "198.51.100.20", " "),
        MakeRow(true, "", longText, longText, longText, longText, longText),
    };
    for (const TDateTime instant : instants) {
        for (const EventRow& row : rows) {
            for (const std::string_view authorId : {"4711", "", " 47 11 "}) {
                for (const std::string_view zone : {" +00:00", "", " -05:30 local"}) {
                    EXPECT_EQ(FormatReportLine(row, instant, authorId, zone),
                              ReferenceLine(row, instant, authorId, zone))
                        << "instant " << instant;
                }
            }
        }
    }
}

// Covers many dates, times and port forms at once, and also checks that ComposeReport appends to
// the body it is given instead of clearing it.
TEST(ComposeReport, BodyEqualsOneReferenceLinePerFlaggedRowAppendedAfterExistingLines)
{
    std::vector<EventRow> rows;
    std::vector<std::string> expected = {"kept"};
    for (int i = 0; i < 2000; ++i) {
        // The remainders keep every part valid: days stop at 28, which each month has. For i = 100
        // this gives 2006-05-17 04:40:40.700.
        const TDateTime instant = EncodeDate(2006, 1 + i % 12, 1 + i % 28) +
                                  EncodeTime(i % 24, i % 60, (i * 7) % 60, (i * 37) % 1000);
        // Every third row without ports; the others with the leading blank of a TCP/UDP line.
        std::string port;
        if (i % 3 != 0) {
            port = ' ';
            port += std::to_string(i);
        }
        // Every fifth row is unflagged, so 1600 of the 2000 must give a record.
        rows.push_back(MakeRow(i % 5 != 0, FormatDisplayDateTime(instant, kUs), i % 2 ? "UDP" : "TCP",
                               "192.0.2." + std::to_string(i % 256), port, "198.51.100.20", port));
        if (rows.back().send()) {
            // Reads the instant back from the display text, as ComposeReport has to, so both sides
            // start from exactly the same value and not from the number before formatting.
            const TDateTime readBack = ReadDisplayDateTime(rows.back().text(Field::DateTime), kUs);
            expected.push_back(ReferenceLine(rows.back(), readBack, "4711", " +00:00"));
        }
    }
    // Starts with the same line as expected, which must still be first afterwards.
    std::vector<std::string> body = {"kept"};
    ComposeReport(rows, "4711", 0, " +00:00", kUs, body, {});
    EXPECT_EQ(body, expected);
}

// Masking replaces the first part of the destination address: the first octet of an IPv4 address
// becomes 10, the first group of an IPv6 address fd00, and an IPv4 address inside an IPv6 one is
// masked in its IPv4 part. Source addresses stay.
TEST(ComposeReport, MaskingRewritesOnlyTheDestinationAddressOfTheRecords)
{
    const std::vector<EventRow> rows = {
        kTcp, MakeRow(true, "3/14/2006 09:05:32.000", "UDP", "2001:db8::7", " 53", "2001:DB8::1:2", "53"),
        MakeRow(false, "3/14/2006 09:05:33.000", "TCP", "192.0.2.8", " 80", "198.51.100.21", "80"),
        // Another protocol's Dest IP runs to the end of its line: the address in front is masked,
        // the rest kept; a Dest IP that does not begin with an address is left as it is.
        MakeRow(true, "3/14/2006 09:05:34.000", "ICMP", "192.0.2.7 ", "8", "198.51.100.20 extra", "0"),
        MakeRow(true, "3/14/2006 09:05:34.500", "ICMP", "192.0.2.7 ", "8", "(unknown)", "0"),
        MakeRow(true, "3/14/2006 09:05:35.000", "ICMP", "192.0.2.7 ", "8", "::ffff:198.51.100.20", "0")};
    std::vector<std::string> body;
    // The last argument turns masking on; the other tests leave it out and get the real addresses.
    ComposeReport(rows, "4711", 0, " +00:00", kUs, body, {}, true);
    // Five records from six rows, as the third is unflagged. The masked IPv6 address is also
    // written anew in lower case, so DB8 becomes db8.
    EXPECT_EQ(body, (std::vector<std::string>{
                        "2006-03-14 09:05:31 +00:00\t4711\t1\t192.0.2.7\t 80\t10.51.100.20\t445\tTCP",
                        "2006-03-14 09:05:32 +00:00\t4711\t1\t2001:db8::7\t 53\tfd00:db8::1:2\t53\tUDP",
                        "2006-03-14 09:05:34 +00:00\t4711\t1\t192.0.2.7 \t8\t10.51.100.20 extra\t0\tICMP",
                        "2006-03-14 09:05:34 +00:00\t4711\t1\t192.0.2.7 \t8\t(unknown)\t0\tICMP",
                        "2006-03-14 09:05:35 +00:00\t4711\t1\t192.0.2.7 \t8\t::ffff:10.51.100.20\t0\tICMP"}));
    // The list keeps showing the real address.
    EXPECT_EQ(rows[0].text(Field::DestIp), "198.51.100.20");
    // Masking also works when a single line is formatted directly. Instant 0 appears as 1899-12-30
    // 00:00:00.
    EXPECT_EQ(FormatReportLine(rows[1], 0, "4711", " +00:00", true),
              "1899-12-30 00:00:00 +00:00\t4711\t1\t2001:db8::7\t 53\tfd00:db8::1:2\t53\tUDP");
    // Without the argument the address is copied exactly as the row holds it, capitals included.
    EXPECT_EQ(FormatReportLine(rows[1], 0, "4711", " +00:00"),
              "1899-12-30 00:00:00 +00:00\t4711\t1\t2001:db8::7\t 53\t2001:DB8::1:2\t53\tUDP");
}

// The parts are joined as they are, with nothing trimmed. The prefix ends in a blank and the zone
// begins with one, so an empty author ID leaves two blanks in a row, and an ID with blanks of its
// own keeps them.
TEST(FormatReportSubject, JoinsPrefixAuthorIdAndZone)
{
    EXPECT_EQ(FormatReportSubject("4711", " TZ + 00:00"), "FORMAT DSHIELD USERID 4711 TZ + 00:00");
    EXPECT_EQ(FormatReportSubject("", " TZ + 00:00"), "FORMAT DSHIELD USERID  TZ + 00:00");
    EXPECT_EQ(FormatReportSubject(" 47 11 ", " TZ - 05:30"), "FORMAT DSHIELD USERID  47 11  TZ - 05:30");
}

} // namespace
} // namespace corvane
