// SPDX-License-Identifier: GPL-3.0-or-later
#include "ParseEventLine.h"

#include "DateTime.h"
#include "DisplayLine.h"
#include "Error.h"
#include "EventRow.h"
#include "RegionalSettings.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace corvane;
namespace pel = corvane::ParseEventLine;

namespace {

// A date-time text that English (United States) reads as 14 March 2006 09:05:31, 19 characters
// long like the one Fenwatch writes, so the time marker sits at position 25.
constexpr std::string_view kDate = "2006/03/14 09:05:31";
constexpr std::string_view kOpener = "  -  (";
constexpr std::string_view kTcpUdpDirection = "  >>>  ";
constexpr std::string_view kDivider = " : ";

std::string Cat(std::initializer_list<std::string_view> pieces)
{
    std::string line;
    for (const auto piece : pieces) {
        line += piece;
    }
    return line;
}

struct LineCase
{
    const char* name;
    std::string line;
    RegionalSettings settings;
    std::string dateTimeText;
    std::string proto;
    std::string srcIp;
    std::string srcPort;
    std::string destIp;
    std::string destPort;
    std::optional<std::int32_t> portNumber;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<LineCase> LineCases()
{
    const auto us = RegionalSettings::EnglishUnitedStates();
    const std::string dt = "3/14/2006 09:05:31.";
    // The other-protocol line of the worked examples, before and after its token.
    const auto icmp = [&](std::string_view token, std::string_view tail = "192.0.2.10") {
        return Cat({kDate, ".500", kOpener, "ICMP", ") ", token, "198.51.100.7", kTcpUdpDirection, tail});
    };
    const auto tcp = [&](std::string_view token, std::string_view srcIp, std::string_view destIp,
                         std::string_view destPortTail) {
        return Cat({kDate, ".123", kOpener, "TCP", ") ", token, srcIp, kDivider, "4321", kTcpUdpDirection,
                    destIp, kDivider, destPortTail});
    };
    return {
        {"Example1TcpLocal", tcp("", "192.0.2.10", "198.51.100.7", "0080 extra"), us, dt + "123", "TCP",
         "192.0.2.10", " 4321", "198.51.100.7", "80", 80},
        {"Example2UdpUtcWithToken",
         Cat({kDate, ".045", " UTC", kOpener, "UDP", ") ", "<3:1>", " ", "203.0.113.5", kDivider, "53",
              kTcpUdpDirection, "192.0.2.10", kDivider, "137"}),
         us, dt + "045", "UDP", "203.0.113.5", " 53", "192.0.2.10", "137", 137},
        {"Example3OtherTokenWithColon", icmp("<8:0> "), us, dt + "500", "ICMP", "198.51.100.7 ", "8",
         "192.0.2.10", "0", std::nullopt},
        {"Example4OtherTokenWithoutColon", icmp("<47> "), us, dt + "500", "ICMP", "198.51.100.7 ", "<47",
         "192.0.2.10", " ", std::nullopt},
        {"Example5OtherWithoutToken", icmp(""), us, dt + "500", "ICMP", "198.51.100.7 ", " ", "192.0.2.10",
         " ", std::nullopt},
        {"TokenOnTcpLineIsIgnored", tcp("<8:0> ", "192.0.2.10", "198.51.100.7", "80"), us, dt + "123", "TCP",
         "192.0.2.10", " 4321", "198.51.100.7", "80", 80},
        {"LeadingZerosOf0137Vanish", tcp("", "192.0.2.10", "198.51.100.7", "0137"), us, dt + "123", "TCP",
         "192.0.2.10", " 4321", "198.51.100.7", "137", 137},
        {"OtherDestIpKeepsTrailingWords", icmp("<8:0> ", "192.0.2.10 (echo request)"), us, dt + "500", "ICMP",
         "198.51.100.7 ", "8", "192.0.2.10 (echo request)", "0", std::nullopt},
        // Lower case is another protocol: cut at " >>> ", ports from the (absent) token, no number.
        {"LowerCaseProtoIsOtherProtocol",
         Cat({kDate, ".123", kOpener, "tcp) 192.0.2.10 : 4321", kTcpUdpDirection, "198.51.100.7 : 80"}), us,
         dt + "123", "tcp", "192.0.2.10 : 4321 ", " ", "198.51.100.7 : 80", " ", std::nullopt},
        // Without ")" the rest starts at the second character after the opener; the "token" then
        // runs from there to the first ">".
        {"LineWithoutCloserHasEmptyProto",
         Cat({kDate, ".500", kOpener, "ICMP <8:0> 198.51.100.7", kTcpUdpDirection, "192.0.2.10"}), us,
         dt + "500", "", "198.51.100.7 ", "MP <8", "192.0.2.10", "0", std::nullopt},
        {"MillisecondsWithLeadingBlank", Cat({kDate, ". 12", kOpener, "ICMP) 198.51.100.7  >>>  192.0.2.10"}),
         us, dt + "012", "ICMP", "198.51.100.7 ", " ", "192.0.2.10", " ", std::nullopt},
        {"GermanDate",
         Cat({"14.03.2006 09:05:31.123", kOpener, "UDP) 192.0.2.10 : 53", kTcpUdpDirection,
              "198.51.100.7 : 53"}),
         RegionalSettings::German(), "14.03.2006 09:05:31.123", "UDP", "192.0.2.10", " 53", "198.51.100.7",
         "53", 53},
        // Before 1899-12-30 the milliseconds still count forward within the day.
        {"BeforeTheEpoch", Cat({"12/29/1899 06:00:00.500", kOpener, "ICMP) 198.51.100.7  >>>  192.0.2.10"}),
         us, "12/29/1899 06:00:00.500", "ICMP", "198.51.100.7 ", " ", "192.0.2.10", " ", std::nullopt},
        // Positions count characters: each multi-byte character below sits where a byte count would
        // cut a character in two or shift every later offset.
        {"NonAsciiTcpTextsSurvive", tcp("<é:ü>ß", "hôte-ß.example", "zíel→", "443 📡 Zürich"), us, dt + "123",
         "TCP", "hôte-ß.example", " 4321", "zíel→", "443", 443},
        {"NonAsciiOtherTextsSurvive",
         Cat({kDate, ".500", kOpener, "ÏCMP)é<ü:ß> 198.51.100.7 € ", kTcpUdpDirection, "192.0.2.10 Genève"}),
         us, dt + "500", "ÏCMP", "198.51.100.7 €  ", "ü", "192.0.2.10 Genève", "ß", std::nullopt},
        {"NonAsciiUtcLine", Cat({"2006/03/14 09:05:31.123 UTC", kOpener, "ICMP) ä  >>>  ö"}), us, dt + "123",
         "ICMP", "ä ", " ", "ö", " ", std::nullopt},
        // Bytes that are not UTF-8 count as one character each and pass through unchanged.
        {"InvalidUtf8PassesThrough", icmp("<8:0> ", "192.0.2.10 \xff\xc3("), us, dt + "500", "ICMP",
         "198.51.100.7 ", "8", "192.0.2.10 \xff\xc3(", "0", std::nullopt},
    };
}

class ParseEventLineTest : public testing::TestWithParam<LineCase>
{
};

TEST_P(ParseEventLineTest, CutsTheLine)
{
    const LineCase& c = GetParam();
    const TDateTime instant = pel::InstantStep(c.line, c.settings);
    EXPECT_EQ(pel::DateTimeText(instant, c.settings), c.dateTimeText);

    const EventFields fields = pel::FieldStep(c.line);
    EXPECT_EQ(fields.proto, c.proto);
    EXPECT_EQ(fields.srcIp, c.srcIp);
    EXPECT_EQ(fields.srcPort, c.srcPort);
    EXPECT_EQ(fields.destIp, c.destIp);
    EXPECT_EQ(fields.destPort(), c.destPort);
    EXPECT_EQ(fields.destPortNumber, c.portNumber);
}

// A row copied from the list is written as a display line; pasted, that line is the same row.
TEST_P(ParseEventLineTest, TheRowsDisplayLineCutsToTheSameTexts)
{
    const LineCase& c = GetParam();
    const bool utc = c.line.find("UTC") != std::string::npos;
    const EventRow row(true, {c.dateTimeText, c.proto, c.srcIp, c.srcPort, c.destIp, c.destPort});
    const std::string line = FormatDisplayLine(row, utc);
    SCOPED_TRACE(line);
    EXPECT_EQ(line.find('\n'), std::string::npos);

    EXPECT_EQ(pel::DateTimeText(pel::InstantStep(line, c.settings), c.settings), c.dateTimeText);
    const EventFields fields = pel::FieldStep(line);
    EXPECT_EQ(fields.proto, c.proto);
    EXPECT_EQ(fields.srcIp, c.srcIp);
    EXPECT_EQ(fields.srcPort, c.srcPort);
    EXPECT_EQ(fields.destIp, c.destIp);
    EXPECT_EQ(fields.destPort(), c.destPort);
    EXPECT_EQ(fields.destPortNumber, c.portNumber);
}

INSTANTIATE_TEST_SUITE_P(Lines, ParseEventLineTest, testing::ValuesIn(LineCases()),
                         [](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

// Copy Events: the named rows in the list's order, each once, each line ended by a line feed.
TEST(DisplayLines, TheNamedRowsInTheListsOrderEachOnce)
{
    const std::vector<EventRow> rows = {
        EventRow(true, {"3/14/2006 09:05:01.000", "TCP", "192.0.2.1", "1025 ", "198.51.100.7", "80"}),
        EventRow(false, {"3/14/2006 09:05:02.000", "UDP", "192.0.2.2", "53 ", "198.51.100.7", "137"}),
        EventRow(true, {"3/14/2006 09:05:03.000", "ICMP", "192.0.2.3", " ", "198.51.100.7", " "}),
    };
    EXPECT_EQ(FormatDisplayLines(rows, {2, 0, 2}, true),
              FormatDisplayLine(rows[0], true) + "\n" + FormatDisplayLine(rows[2], true) + "\n");
    EXPECT_EQ(FormatDisplayLines(rows, {1}, false), FormatDisplayLine(rows[1], false) + "\n");
    EXPECT_EQ(FormatDisplayLines(rows, {}, false), "");
}

TEST(ParseEventLineInstant, MillisecondsAreAddedExactly)
{
    // Equal to the value a display text of the same instant reads back as, so that an event equal
    // to the last one sent is recognised as not newer.
    const auto us = RegionalSettings::EnglishUnitedStates();
    for (int ms = 0; ms < 1000; ms += 7) {
        std::string digits = std::to_string(1000 + ms).substr(1);
        const std::string line = "3/14/2006 23:59:59." + digits + "  -  (ICMP) a  >>>  b";
        EXPECT_EQ(pel::InstantStep(line, us), EncodeDate(2006, 3, 14) + EncodeTime(23, 59, 59, ms)) << line;
    }
}

struct FailureCase
{
    const char* name;
    std::string line;
    std::string message;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string FailureMessage(const std::string& line)
{
    const auto us = RegionalSettings::EnglishUnitedStates();
    try {
        pel::InstantStep(line, us);
        pel::FieldStep(line);
    } catch (const Error& error) {
        return error.what();
    }
    return "(no failure)";
}

class ParseEventLineFailureTest : public testing::TestWithParam<FailureCase>
{
};

TEST_P(ParseEventLineFailureTest, FailsWithMessage)
{
    EXPECT_EQ(FailureMessage(GetParam().line), GetParam().message);
}

const std::string kVariant = "Invalid variant type conversion";

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseEventLineFailureTest,
    testing::Values(
        FailureCase{"EmptyLine", "", kVariant},
        FailureCase{"HeadingLine", "Date/Time  -  (Protocol) Source  >>>  Destination", kVariant},
        FailureCase{"MarkerWithinFirstSixCharacters", "a -  (TCP) 192.0.2.10 : 1  >>>  192.0.2.11 : 2",
                    kVariant},
        // A trailing "UTC" becomes the marker and the cut lands in the middle of the line.
        FailureCase{"TrailingUtcIsTheMarker",
                    "3/14/2006 09:05:31.123  -  (ICMP) 198.51.100.7  >>>  192.0.2.10 via UTC relay",
                    kVariant},
        FailureCase{"MillisecondsNotAnInteger", "3/14/2006 09:05:31.1x3  -  (ICMP) a  >>>  b",
                    "'1x3' is not a valid integer value"},
        // Counted in bytes, the cut would take "é3" and the date text would end in the full stop.
        FailureCase{"NonAsciiMilliseconds", "3/14/2006 09:05:31.1é3  -  (ICMP) a  >>>  b",
                    "'1é3' is not a valid integer value"},
        FailureCase{"NegativeMilliseconds", "3/14/2006 09:05:31.-12  -  (ICMP) a  >>>  b",
                    "Invalid argument to time encode"},
        FailureCase{"EmptyDestPort",
                    "3/14/2006 09:05:31.123  -  (TCP) 192.0.2.10 : 1  >>>  192.0.2.11 :  extra",
                    "'' is not a valid integer value"},
        FailureCase{"WordDestPort",
                    "3/14/2006 09:05:31.123  -  (UDP) 192.0.2.10 : 1  >>>  192.0.2.11 : domain",
                    "'domain' is not a valid integer value"},
        FailureCase{"DestPortOutOfRange",
                    "3/14/2006 09:05:31.123  -  (UDP) 192.0.2.10 : 1  >>>  192.0.2.11 : 2147483648",
                    "'2147483648' is not a valid integer value"},
        FailureCase{"NonAsciiDestPort", "3/14/2006 09:05:31.123  -  (TCP) a : 1  >>>  b : 8０ x",
                    "'8０' is not a valid integer value"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST(ParseEventLineFailure, TimeWithoutMillisecondsFails)
{
    // The cut loses the last four characters of the time and takes ":31" as milliseconds; which
    // conversion gives up first depends on how lenient the date conversion is.
    const std::string message = FailureMessage("3/14/2006 09:05:31  -  (TCP) a : 1  >>>  b : 2");
    EXPECT_TRUE(message == kVariant || message == "':31' is not a valid integer value") << message;
}

TEST(ParseEventLineFailure, OtherProtocolNeverConvertsItsPort)
{
    EXPECT_EQ(pel::FieldStep("x  -  (ICMP) <a:b> 192.0.2.10  >>>  192.0.2.11 : http").destPort(), "b");
}

TEST(ParseEventLineTextOperations, PositionAndPart)
{
    using namespace std::string_view_literals;
    EXPECT_EQ(pel::Position("c"sv, "abcabc"sv), 3);
    EXPECT_EQ(pel::Position("x"sv, "abc"sv), 0);
    EXPECT_EQ(pel::Position(""sv, "abc"sv), 0);
    EXPECT_EQ(pel::Position("a"sv, ""sv), 0);
    // Separators that start with blanks, among more blanks than they hold.
    EXPECT_EQ(pel::Position("  -  ("sv, "x   -  (  -  ("sv), 3);
    EXPECT_EQ(pel::Position("  >>>  "sv, "a  >> >>>  >>>  b"sv), 10);
    EXPECT_EQ(pel::Position(" >>> "sv, "a>>> "sv), 0);
    EXPECT_EQ(pel::Position("  "sv, "a b  "sv), 4);
    EXPECT_EQ(pel::Position(" : "sv, " : "sv), 1);

    struct PartCase
    {
        std::ptrdiff_t p;
        std::ptrdiff_t n;
        std::string_view expected;
    };
    const PartCase cases[] = {
        {1, 6, "abcdef"}, {2, 3, "bcd"}, {0, 3, "abc"}, // P below 1 counts as 1 ...
        {-4, 3, "abc"},                                 // ... and N is not reduced for it
        {5, 10, "ef"},                                  // N past the end stops there
        {6, 1, "f"},      {7, 1, ""},                   // P beyond the end
        {2, -1, ""},      {2, 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pel::Part("abcdef"sv, c.p, c.n), c.expected) << "P=" << c.p << " N=" << c.n;
    }
    EXPECT_EQ(pel::PartToEnd("abcdef"sv, 3), "cdef");
    EXPECT_EQ(pel::PartToEnd("abcdef"sv, -1), "abcdef");
    EXPECT_EQ(pel::PartToEnd("abcdef"sv, 9), "");
}

TEST(ParseEventLineTextOperations, IntegerConversion)
{
    const std::pair<std::string_view, std::optional<std::int32_t>> cases[] = {
        {"42", 42},
        {"   42", 42},
        {"+7", 7},
        {"-7", -7},
        {"0137", 137},
        {"000000000000000000000137", 137},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"-", std::nullopt},
        {"42 ", std::nullopt},
        {"4 2", std::nullopt},
        {"0x1F", std::nullopt},
        {"--1", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(pel::TryTextToInt32(text), expected) << "'" << text << "'";
    }
}

} // namespace

namespace {

TEST(ParseEventLineMemory, AHugeNonAsciiLineGivesItsScratchBack)
{
    const RegionalSettings us = RegionalSettings::EnglishUnitedStates();
    const std::string normal = Cat({kDate, ".123", kOpener, "ICMP) ", "Zoë", kTcpUdpDirection, "192.0.2.10"});
    // Half a million non-ASCII characters in a line that parses, and in one that fails.
    std::string trailing;
    for (int i = 0; i < 500'000; ++i) {
        trailing += "é";
    }
    const std::string huge = Cat({kDate, ".123", kOpener, "ICMP) 192.0.2.7", kTcpUdpDirection, trailing});
    EXPECT_EQ(pel::InstantStep(huge, us), pel::InstantStep(Cat({kDate, ".123", kOpener}), us));
    EXPECT_EQ(pel::FieldStep(huge).destIp.size(), trailing.size());
    EXPECT_LE(pel::ScratchBytesHeld(), 64u * 1024);
    EXPECT_THROW(pel::InstantStep(trailing, us), Error);
    EXPECT_LE(pel::ScratchBytesHeld(), 64u * 1024);

    // Normal lines keep their buffers for the next line.
    pel::FieldStep(normal);
    EXPECT_GT(pel::ScratchBytesHeld(), 0u);
}

} // namespace
