// SPDX-License-Identifier: GPL-3.0-or-later
// Which pasted blocks go through the loading pass of display lines, and which are read as logs.
#include "AddEvents.h"
#include "ParseEventLine.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {
namespace {

// Holds the month-first date 3/14/2006, which the German settings in the last test must refuse.
// Being a constant, its text outlives the views in the case table.
constexpr std::string_view kDisplayUtc =
    "3/14/2006 09:05:31.123 UTC  -  (TCP) 192.0.2.10 : 4321  >>>  198.51.100.7 : 80";
// The same layout with no " UTC" after the milliseconds, so both forms of the time text are
// covered.
constexpr std::string_view kDisplayLocal =
    "3/14/2006 09:05:31.123  -  (UDP) 192.0.2.10 : 4321  >>>  198.51.100.7 : 53";

// Two mirrored cases prove that order decides: a display line followed by a log line is true,
// while the same kind of pair reversed is false. Finding a display line somewhere in the block is
// therefore not enough.
TEST(DisplayBlock, TheFirstLineThatIsNotBlankDecides)
{
    struct Case
    {
        const char* what;
        // Views own no text, so a new case needs literals or constants here, not a temporary
        // string.
        std::vector<std::string_view> lines;
        bool display;
    };
    // The kernel line holding "UTC  -  " expects false, so that marker alone must not make a
    // display line. Blocks that are empty or only blank have no deciding line and also expect
    // false.
    const std::vector<Case> cases = {
        {"a display line in UTC", {kDisplayUtc}, true},
        {"a display line in local time", {kDisplayLocal}, true},
        {"blank lines before it", {"", "   ", "\t", kDisplayUtc}, true},
        {"a log line after it", {kDisplayUtc, "Dec 16 09:05:31 gw kernel: [UFW BLOCK] IN=eth0"}, true},
        // Damaged milliseconds: still the display's line, so the loading pass says what is wrong.
        {"a display line with damaged milliseconds",
         {"3/14/2006 09:05:31.1x3 UTC  -  (TCP) 192.0.2.10 : 4321  >>>  198.51.100.7 : 80"},
         true},
        {"a display line with a non-ASCII address text",
         {"3/14/2006 09:05:31.123 UTC  -  (TCP) h\xC3\xB6st : 4321  >>>  198.51.100.7 : 80"},
         true},
        {"BSD syslog",
         {"Dec 16 09:05:31 gw kernel: [UFW BLOCK] IN=eth0 OUT= SRC=203.0.113.5 DST=192.0.2.10 PROTO=TCP"},
         false},
        {"RFC 3339 syslog", {"2026-12-16T09:05:31.123456+01:00 gw kernel: [UFW BLOCK] IN=eth0 OUT="}, false},
        {"a kernel line that names UTC",
         {"Dec 16 09:05:31 gw kernel: rtc: setting system clock to UTC  -  x"},
         false},
        {"pfirewall.log",
         {"2026-12-16 09:05:31 DROP TCP 203.0.113.5 192.0.2.10 4321 3389 52 S 12345 0 64240 - - - RECEIVE"},
         false},
        {"a pfirewall.log header", {"#Version: 1.5", "#Fields: date time action protocol"}, false},
        {"filterlog",
         {"<134>1 2026-12-16T09:05:31+01:00 host filterlog 123 - [meta] 10,,,1000,igb0,match,block,in"},
         false},
        {"a display line after a log line", {"Dec 16 09:05:31 gw kernel: x", kDisplayUtc}, false},
        {"text", {"hello"}, false},
        {"only blank lines", {"", " "}, false},
        {"nothing", {}, false},
    };
    const RegionalSettings settings = RegionalSettings::EnglishUnitedStates();
    for (const Case& c : cases) {
        // A failed expectation does not end the loop, so the case's description is printed to tell
        // which block went wrong.
        EXPECT_EQ(IsDisplayBlock(c.lines, settings), c.display) << c.what;
    }
}

TEST(DisplayBlock, DisplayLinesFollowTheRegionalSettings)
{
    // Under German settings the United States date does not read, and the German one does.
    const RegionalSettings german = RegionalSettings::German();
    EXPECT_FALSE(ParseEventLine::ReadsAsDisplayLine(kDisplayUtc, german));
    // Apart from the date, this line matches the refused one character for character, so only the
    // date's form can change the answer.
    EXPECT_TRUE(ParseEventLine::ReadsAsDisplayLine(
        "14.03.2006 09:05:31.123 UTC  -  (TCP) 192.0.2.10 : 4321  >>>  198.51.100.7 : 80", german));
}

} // namespace
} // namespace corvane
