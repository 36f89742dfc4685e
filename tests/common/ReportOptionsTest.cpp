// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReportOptions.h"

#include "Error.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace corvane;

namespace corvane {
// Failures show a problem as its field, line and text.
void PrintTo(const ReportOptionsProblem& problem, std::ostream* out)
{
    *out << "field " << static_cast<int>(problem.field) << " line " << problem.line << " \"" << problem.text
         << '"';
}
} // namespace corvane

namespace {

// The other fields keep their defaults, which must raise no problem of their own, since the tests
// expect exactly the problems of the sources text.
ReportOptions Sources(std::string sources)
{
    ReportOptions options;
    options.sources = std::move(sources);
    return options;
}

// The counterpart for ports. The default sources exclude nothing that the port tests ask about.
ReportOptions Ports(std::string ports)
{
    ReportOptions options;
    options.ports = std::move(ports);
    return options;
}

using Problems = std::vector<std::string>;

// Each line holds at most one entry, and a case with no problems is one that must be taken whole.
// The problems are compared as a complete list, so an extra or missing one fails too.
TEST(CheckReportOptions, SourcesTakenOrRefusedByLine)
{
    struct Case
    {
        std::string sources;
        Problems problems;
    };
    const Case cases[] = {
        {"", {}},
        {"192.0.2.7", {}},
        {"2001:db8::1", {}},
        {"::ffff:192.0.2.7", {}},
        {"203.0.113.0/24\n2001:db8::/32", {}},
        {"0.0.0.0/0\n192.0.2.7/32\n::/0\n::1/128", {}},
        {"192.0.2.10-192.0.2.20\n2001:db8::1 - 2001:db8::ff", {}},
        {"192.0.2.10-192.0.2.10", {}},
        // A mapped address is IPv4, so it may bound an IPv4 range.
        {"::ffff:192.0.2.1-192.0.2.9", {}},
        {"  # our scanners\n\n\t192.0.2.7  # the old one\n#10.0.0.300", {}},
        {"192.0.2.7\r\n198.51.100.0/24\r\n\r\n", {}},
        {"10.0.0.1\n\n10.0.0.300\n", {"Line 3: '10.0.0.300' is not an address, block or range"}},
        {"  10.0.0.300  # typo\r\n", {"Line 1: '10.0.0.300' is not an address, block or range"}},
        {"192.0.2.20-192.0.2.10", {"Line 1: '192.0.2.20-192.0.2.10' is not an address, block or range"}},
        {"192.0.2.1-2001:db8::1", {"Line 1: '192.0.2.1-2001:db8::1' is not an address, block or range"}},
        {"192.0.2.0/33\n2001:db8::/129\n192.0.2.0/\n/24\n192.0.2.0/-1\n192.0.2.0/24/8",
         {"Line 1: '192.0.2.0/33' is not an address, block or range",
          "Line 2: '2001:db8::/129' is not an address, block or range",
          "Line 3: '192.0.2.0/' is not an address, block or range",
          "Line 4: '/24' is not an address, block or range",
          "Line 5: '192.0.2.0/-1' is not an address, block or range",
          "Line 6: '192.0.2.0/24/8' is not an address, block or range"}},
        {"junk\n192.0.2\n192.0.2.7 192.0.2.8\nfe80::1%eth0\n192.0.2.7-",
         {"Line 1: 'junk' is not an address, block or range",
          "Line 2: '192.0.2' is not an address, block or range",
          "Line 3: '192.0.2.7 192.0.2.8' is not an address, block or range",
          "Line 4: 'fe80::1%eth0' is not an address, block or range",
          "Line 5: '192.0.2.7-' is not an address, block or range"}},
        {std::string(100, '1'),
         {"Line 1: '" + std::string(100, '1') + "' is not an address, block or range"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckReportOptions(Sources(c.sources)), c.problems) << c.sources;
    }
}

// Entries are separated by commas or blanks, but blanks beside a "-" belong to the range, so "137
// - 139" is one entry and not three.
TEST(CheckReportOptions, PortsAndLargestMail)
{
    struct Case
    {
        const char* ports;
        int largestMailMiB;
        Problems problems;
    };
    // The second case gives 0, 65535, 137-139 and 1900; the doubled comma makes no empty entry. A
    // backward range such as 139-137 is refused rather than turned round. The mail size is tried
    // at both ends: 1 and 100 pass, 0 and 101 do not.
    const Case cases[] = {
        {"137-139, 1900, 5353", 10, {}},
        {" 0 65535,,  137 - 139\t1900 ", 1, {}},
        {"137- 139, 1900 -1901", 100, {}},
        {"70000", 10, {"Destination ports: '70000' is not a port or range"}},
        {"139-137, -5, 80-, http, 1-2-3",
         10,
         {"Destination ports: '139-137' is not a port or range",
          "Destination ports: '-5' is not a port or range", "Destination ports: '80-' is not a port or range",
          "Destination ports: 'http' is not a port or range",
          "Destination ports: '1-2-3' is not a port or range"}},
        {"", 0, {"Largest mail (MiB) must be from 1 to 100"}},
        {"", 101, {"Largest mail (MiB) must be from 1 to 100"}},
    };
    for (const auto& c : cases) {
        ReportOptions options = Ports(c.ports);
        options.largestMailMiB = c.largestMailMiB;
        EXPECT_EQ(CheckReportOptions(options), c.problems) << c.ports << " / " << c.largestMailMiB;
    }
}

// A damaged stored value can be one line of megabytes: a problem quotes at most 200 characters
// of it, never cutting a character's bytes apart.
TEST(CheckReportOptions, ALongEntryIsQuotedCutTo200Characters)
{
    // The ellipsis character in UTF-8, three bytes long. It is added after the cut, so it does not
    // count towards the 200 characters.
    const std::string ellipsis = "\xe2\x80\xa6";
    const std::string umlaut = "\xc3\xbc"; // two bytes, one character
    struct Case
    {
        const char* what;
        ReportOptions options;
        std::string problem;
    };
    // An entry of exactly 200 characters is quoted whole, without the ellipsis. In the two-byte
    // case 300 characters are cut to 200, which are 400 bytes; a limit counted in bytes would keep
    // only 100 of them.
    const Case cases[] = {
        {"exactly 200", Sources(std::string(200, 'x')),
         "Line 1: '" + std::string(200, 'x') + "' is not an address, block or range"},
        {"a megabyte on one line", Sources(std::string(1 << 20, 'x')),
         "Line 1: '" + std::string(200, 'x') + ellipsis + "' is not an address, block or range"},
        {"characters of two bytes",
         Sources("192.0.2.1\n" +
                 [&] {
                     // The repeating string constructor takes a single char, so a character of two
                     // bytes has to be appended in a loop.
                     std::string text;
                     for (int i = 0; i < 300; ++i)
                         text += umlaut;
                     return text;
                 }()),
         "Line 2: '" +
             [&] {
                 std::string text;
                 for (int i = 0; i < 200; ++i)
                     text += umlaut;
                 return text;
             }() +
             ellipsis + "' is not an address, block or range"},
        {"a port entry", Ports(std::string(5000, '9')),
         "Destination ports: '" + std::string(200, '9') + ellipsis + "' is not a port or range"},
    };
    for (const Case& c : cases) {
        // However long the entry is, it gives exactly one problem.
        EXPECT_EQ(CheckReportOptions(c.options), Problems{c.problem}) << c.what;
    }
}

TEST(CheckReportOptions, EveryProblemInOrder)
{
    ReportOptions options = Sources("bad\n192.0.2.7\nworse");
    options.ports = "1, x";
    options.largestMailMiB = 0;
    // The order is fixed: sources by line, then ports, then the mail size.
    EXPECT_EQ(CheckReportOptions(options), (Problems{"Line 1: 'bad' is not an address, block or range",
                                                     "Line 3: 'worse' is not an address, block or range",
                                                     "Destination ports: 'x' is not a port or range",
                                                     "Largest mail (MiB) must be from 1 to 100"}));
}

// One parse gives the dialog the field and line to mark, and the exclusions to whoever loads
// events; the texts are those CheckReportOptions gives.
TEST(ParseReportOptions, ProblemsNameTheirFieldAndLineAndTheListsGiveTheExclusions)
{
    using Field = ReportOptionsField;
    // The exclusions flag says whether the parse must yield a ReportExclusions. A bad source or
    // port entry means none at all, while a bad mail size alone still yields one.
    struct Case
    {
        const char* what;
        ReportOptions options;
        std::vector<ReportOptionsProblem> problems;
        bool exclusions;
    };
    // The bad entry has a blank line before it and blanks and a comment around it, so the line
    // number and the trimmed quote are both put to the test.
    ReportOptions everything = Sources("192.0.2.7\n\n  bad # typo\n");
    everything.ports = "80, x";
    everything.largestMailMiB = 0;
    ReportOptions largeOnly = Sources("192.0.2.7");
    largeOnly.largestMailMiB = 101;
    // Lines are counted from 1 for sources; problems of the other two fields carry 0. The third
    // case shows why the field is reported by itself: it cannot be told reliably from the text.
    const Case cases[] = {
        {"all right", Sources("192.0.2.7"), {}, true},
        {"every field",
         everything,
         {{Field::Sources, 3, "Line 3: 'bad' is not an address, block or range"},
          {Field::Ports, 0, "Destination ports: 'x' is not a port or range"},
          {Field::LargestMail, 0, "Largest mail (MiB) must be from 1 to 100"}},
         false},
        // A sources line that reads like another field's message is still a sources line.
        {"sources line like a ports message",
         Sources("192.0.2.1\nDestination ports: 'x'"),
         {{Field::Sources, 2, "Line 2: 'Destination ports: 'x'' is not an address, block or range"}},
         false},
        {"the mail size alone",
         largeOnly,
         {{Field::LargestMail, 0, "Largest mail (MiB) must be from 1 to 100"}},
         true},
    };
    for (const Case& c : cases) {
        const ParsedReportOptions parsed = ParseReportOptions(c.options);
        EXPECT_EQ(parsed.problems, c.problems) << c.what;
        ASSERT_EQ(parsed.exclusions.has_value(), c.exclusions) << c.what;
        if (parsed.exclusions) {
            EXPECT_TRUE(parsed.exclusions->ExcludesSource("192.0.2.7")) << c.what;
            EXPECT_FALSE(parsed.exclusions->ExcludesSource("192.0.2.8")) << c.what;
        }
        std::vector<std::string> texts;
        for (const ReportOptionsProblem& problem : c.problems) {
            texts.push_back(problem.text);
        }
        // The plain check must give the same texts in the same order as the parse, so the two
        // cannot drift apart.
        EXPECT_EQ(CheckReportOptions(c.options), texts) << c.what;
    }
}

TEST(ReportExclusions, FromThrowsTheFirstProblemAndIgnoresTheMailSize)
{
    ReportOptions options = Sources("192.0.2.7\n10.0.0.300");
    options.ports = "70000";
    try {
        (void)ReportExclusions::From(options);
        // ADD_FAILURE records the failure and carries on, so the checks after the try block still
        // run.
        ADD_FAILURE() << "bad entries were taken";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "Line 2: '10.0.0.300' is not an address, block or range");
    }

    // A text of comments alone gives no entries. The mail size of 0 is a problem for
    // CheckReportOptions, but it has no part in excluding events, so From must not throw for it.
    options = Sources("# only a comment\n");
    options.largestMailMiB = 0;
    EXPECT_TRUE(ReportExclusions::From(options).empty());
    EXPECT_TRUE(ReportExclusions().empty());
    EXPECT_FALSE(ReportExclusions().ExcludesSource("192.0.2.7"));
    EXPECT_FALSE(ReportExclusions().ExcludesPort(137));
}

TEST(ReportExclusions, SourcesMatchOnParsedAddresses)
{
    // Overlapping, contained and touching entries, given out of order, so that the merged table
    // is what is searched.
    const ReportExclusions exclusions =
        ReportExclusions::From(Sources("192.0.2.10-192.0.2.20\n"
                                       "198.51.100.0/24\n"
                                       "192.0.2.15-192.0.2.25\n"
                                       "192.0.2.26\n"
                                       "198.51.100.7\n"
                                       "2001:db8::/32\n"
                                       "::ffff:203.0.113.5\n"
                                       "203.0.113.200/30\n"
                                       "255.255.255.255\n"
                                       "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe-"
                                       "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff\n"));
    // Source entries alone make the exclusions non-empty, and they must not exclude a port.
    ASSERT_FALSE(exclusions.empty());
    EXPECT_FALSE(exclusions.ExcludesPort(137));
    struct Case
    {
        const char* srcIp;
        bool excluded;
    };
    const Case cases[] = {
        {"192.0.2.9", false},
        {"192.0.2.10", true},
        {"192.0.2.18", true},
        {"192.0.2.25", true},
        {"192.0.2.26", true},
        {"192.0.2.27", false},
        {"198.51.99.255", false},
        {"198.51.100.0", true},
        {"198.51.100.100", true},
        {"198.51.100.255", true},
        {"198.51.101.0", false},
        // The Src IP of a line without ports ends with a blank.
        {"198.51.100.7 ", true},
        // A mapped address is its IPv4 address, as event and as entry.
        {"::ffff:198.51.100.7", true},
        {"::FFFF:c633:6407", true},
        {"203.0.113.5", true},
        {"203.0.113.6", false},
        {"203.0.113.199", false},
        {"203.0.113.203", true},
        {"255.255.255.255", true},
        {"2001:db8::", true},
        {"2001:DB8:ffff:ffff:ffff:ffff:ffff:ffff", true},
        {"2001:db9::", false},
        {"2001:db7:ffff:ffff:ffff:ffff:ffff:ffff", false},
        {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", true},
        {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffd", false},
        // Not an address: never matches.
        {"", false},
        {" ", false},
        {"192.0.2.10x", false},
        {"192.0.2.10 : 80", false},
        {"192.0.2", false},
        {"<8:0>", false},
        {"198.51.100.7/24", false},
        {"198.51.100.7-198.51.100.8", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(exclusions.ExcludesSource(c.srcIp), c.excluded) << "'" << c.srcIp << "'";
    }
    // A text with a NUL inside is not the address in front of the NUL.
    EXPECT_FALSE(exclusions.ExcludesSource(std::string_view("192.0.2.10\0x", 12)));
}

TEST(ReportExclusions, WholeFamilyBlocks)
{
    // A prefix of 0 covers its whole family and nothing of the other. Mapped addresses count as
    // IPv4, but ::1 does not, although only its last bits are set.
    const ReportExclusions v4 = ReportExclusions::From(Sources("0.0.0.0/0"));
    EXPECT_TRUE(v4.ExcludesSource("0.0.0.0"));
    EXPECT_TRUE(v4.ExcludesSource("255.255.255.255"));
    EXPECT_TRUE(v4.ExcludesSource("::ffff:1.2.3.4"));
    EXPECT_FALSE(v4.ExcludesSource("::1"));
    EXPECT_FALSE(v4.ExcludesSource("2001:db8::1"));

    // Host bits past the prefix are ignored; /32 and /128 are one address.
    const ReportExclusions hosts = ReportExclusions::From(Sources("192.0.2.77/24\n198.51.100.7/32\n::1/128"));
    EXPECT_TRUE(hosts.ExcludesSource("192.0.2.0"));
    EXPECT_TRUE(hosts.ExcludesSource("192.0.2.255"));
    EXPECT_TRUE(hosts.ExcludesSource("198.51.100.7"));
    EXPECT_FALSE(hosts.ExcludesSource("198.51.100.8"));
    EXPECT_TRUE(hosts.ExcludesSource("::1"));
    // The neighbours on both sides of ::1 are asked for, so a /128 that covered more than one
    // address would show.
    EXPECT_FALSE(hosts.ExcludesSource("::2"));
    EXPECT_FALSE(hosts.ExcludesSource("::"));
}

TEST(ReportExclusions, PortsMatchEveryRangeEdge)
{
    // The ranges 137-139 and 138-140 and the port 141 join into 137 to 141. Commas and blanks are
    // mixed and the entries are out of order on purpose, and both ends of the port range, 0 and
    // 65535, are listed.
    const ReportExclusions exclusions =
        ReportExclusions::From(Ports("1900, 137-139 138-140,0, 5353 65535 141"));
    EXPECT_FALSE(exclusions.ExcludesSource("192.0.2.7"));
    struct Case
    {
        std::int32_t port;
        bool excluded;
    };
    // The port is a 32-bit number and must be compared as one. Cut to 16 bits, -1 would become
    // 65535 and 65536 would become 0, and both of those are excluded.
    const Case cases[] = {{-1, false},  {0, true},      {1, false},    {136, false},   {137, true},
                          {141, true},  {142, false},   {1899, false}, {1900, true},   {1901, false},
                          {5353, true}, {65534, false}, {65535, true}, {65536, false}, {70137, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(exclusions.ExcludesPort(c.port), c.excluded) << c.port;
    }
}

// The first octet of an IPv4 address becomes 10, and the first sixteen bits of an IPv6 address
// become fd00. The rest is kept, so two addresses that differ only in the replaced part come out
// the same.
TEST(MaskAddress, FirstOctetOrFirstSixteenBits)
{
    struct Case
    {
        const char* text;
        const char* masked;
    };
    const Case cases[] = {
        {"198.51.100.7", "10.51.100.7"},
        {"10.0.0.1", "10.0.0.1"},
        {"255.255.255.255", "10.255.255.255"},
        {"2001:db8::7", "fd00:db8::7"},
        {"2001:DB8:0:0:1:0:0:1", "fd00:db8::1:0:0:1"},
        {"::1", "fd00::1"},
        {"::", "fd00::"},
        {"fe80::1:2", "fd00::1:2"},
        // The IPv4 part is what gives a mapped address away.
        {"::ffff:198.51.100.7", "::ffff:10.51.100.7"},
        {"::FFFF:c633:6407", "::ffff:10.51.100.7"},
        // Blanks around the address stay as they are.
        {" 198.51.100.7 ", " 10.51.100.7 "},
        // Another protocol's Dest IP keeps the rest of its line: the address in front is masked.
        {"192.0.2.10 extra words", "10.0.2.10 extra words"},
        {"2001:db8::7\tnote", "fd00:db8::7\tnote"},
        // Not an address: unchanged.
        {"", ""},
        {" ", " "},
        {"extra 192.0.2.10", "extra 192.0.2.10"},
        {"92.0.2.10x", "92.0.2.10x"},
        {"10.0.0.300", "10.0.0.300"},
        {"2001:db8::/32", "2001:db8::/32"},
        {"host.example", "host.example"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MaskAddress(c.text), c.masked) << "'" << c.text << "'";
    }
}

TEST(MaskAddress, AnAddressIsMaskedInEveryFormItIsWrittenIn)
{
    struct Case
    {
        const char* text;
        const char* masked;
    };
    // Padded octets are decimal, not octal: 010 is 10 and 051 is 51, and the padding is gone from
    // the result. Ports, brackets and zones are carried over unchanged around the masked address.
    // The refused texts show that the whole form must fit: a fifth number, an octet of 256, a
    // missing closing bracket or a zone on an IPv4 address leaves the text untouched rather than
    // partly masked.
    const Case cases[] = {
        // Leading zeros, as some firewalls pad their fields.
        {"198.051.100.007", "10.51.100.7"},
        {"010.000.000.001", "10.0.0.1"},
        {"198.051.100.007 extra", "10.51.100.7 extra"},
        // A port after the address.
        {"198.51.100.7:80", "10.51.100.7:80"},
        {" 198.51.100.7:80 ", " 10.51.100.7:80 "},
        {"198.051.100.007:443", "10.51.100.7:443"},
        // Brackets, with a port or not.
        {"[2001:db8::7]", "[fd00:db8::7]"},
        {"[2001:db8::7]:80", "[fd00:db8::7]:80"},
        {"[198.51.100.7]:80", "[10.51.100.7]:80"},
        {"[::ffff:198.51.100.7]:25", "[::ffff:10.51.100.7]:25"},
        // An IPv6 zone.
        {"fe80::1%eth0", "fd00::1%eth0"},
        {"[fe80::1%eth0]:80", "[fd00::1%eth0]:80"},
        // No address in any of these forms: unchanged.
        {"198.51.100.7.1", "198.51.100.7.1"},
        {"1980.51.100.7", "1980.51.100.7"},
        {"198.51.100", "198.51.100"},
        {"198.51.100.", "198.51.100."},
        {"198.51.100.256:80", "198.51.100.256:80"},
        {"host.example:80", "host.example:80"},
        {"[host.example]:80", "[host.example]:80"},
        {"[2001:db8::7", "[2001:db8::7"},
        {"eth0%fe80::1", "eth0%fe80::1"},
        {"198.51.100.7%eth0", "198.51.100.7%eth0"},
    };
    for (const auto& c : cases) {
        // The quotes in the message make leading and trailing blanks visible, which some cases
        // differ by.
        EXPECT_EQ(MaskAddress(c.text), c.masked) << "'" << c.text << "'";
    }
}

} // namespace
