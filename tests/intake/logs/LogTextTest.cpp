// SPDX-License-Identifier: GPL-3.0-or-later
// The field writers every format builds its texts with.
#include "LogText.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace corvane::logs;
using namespace std::string_literals;

namespace {

// Each case sends one text through WriteAddress and checks both the verdict and the text written.
// The whole input has to be an address, so a trailing blank, a zone suffix such as %eth0 or an
// embedded NUL makes it no address at all.
TEST(LogText, AddressesInTheirCanonicalForm)
{
    struct Case
    {
        std::string in;
        std::string out; // empty: not an address
    };
    const std::vector<Case> cases{
        {"192.0.2.10", "192.0.2.10"},
        {"0.0.0.0", "0.0.0.0"},
        {"255.255.255.255", "255.255.255.255"},
        // RFC 5952: lower case, no leading zeros, the longest run of zero groups as "::", the first
        // of two equally long runs, never a single zero group, IPv4-mapped with a dotted tail.
        {"2001:0DB8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},
        {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
        {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},
        {"2001:0db8:0000:0001:0000:0000:0000:000a", "2001:db8:0:1::a"},
        {"2001:db8::0:0:0:0:1", "2001:db8::1"},
        {"fe80:0000:0000:0000:0000:0000:0000:0000", "fe80::"},
        {"0000:0000:0000:0000:0000:0000:0000:0001", "::1"},
        {"::", "::"},
        {"0:0:0:0:0:ffff:c000:020a", "::ffff:192.0.2.10"},
        {"2001:db8:ffff:ffff:ffff:ffff:ffff:ffff", "2001:db8:ffff:ffff:ffff:ffff:ffff:ffff"},
        {"192.0.2.256", ""},
        {"192.000.002.010", ""},
        {"1.2.3.4.5", ""},
        {"1..3.4", ""},
        {"192.0.2", ""},
        {"192.0.2.10 ", ""},
        {"2001:db8::1::2", ""},
        {"2001:db8:::1", ""},
        {"fe80::1%eth0", ""},
        {"gw.example", ""},
        {"", ""},
        {"192.0.2.1\0"s, ""},
        {"2001:0db8:0000:0000:0000:0000:0000:0001:0000", ""},
        {"\xff\xfe", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // Starts non-empty so that a writer which appends instead of replacing fails the
        // comparison.
        std::string written = "left over";
        const bool read = text::WriteAddress(c.in, written);
        // The output text is compared only after a success; what a refusal leaves in it is not
        // pinned down here.
        EXPECT_EQ(read, !c.out.empty());
        if (read) {
            EXPECT_EQ(written, c.out);
        }
    }
}

// The letters follow the TCP header's bits from high to low, not the order in which the flags are
// combined: kSyn | kAck gives "AS".
TEST(LogText, FlagLettersInTheHeadersOrder)
{
    using namespace text::tcp;
    struct Case
    {
        std::uint8_t flags;
        std::string letters;
    };
    const std::vector<Case> cases{
        {0, ""},
        {kSyn, "S"},
        {kSyn | kAck, "AS"},
        {kFin | kAck, "AF"},
        {kPsh | kAck, "AP"},
        {kRst, "R"},
        {kFin | kSyn | kRst | kPsh | kAck | kUrg | kEce | kCwr, "12UAPRSF"},
        {kCwr | kEce | kSyn, "12S"},
    };
    for (const Case& c : cases) {
        // Flags of 0 must still overwrite this with an empty text.
        std::string written = "left over";
        text::WriteTcpFlags(c.flags, written);
        EXPECT_EQ(written, c.letters);
    }
}

TEST(LogText, ProtocolsByNameOrNumberAndDecimalsInRange)
{
    // Both loops reuse this one string without clearing it, so each writer has to replace what the
    // last call left.
    std::string written;
    // Only three protocols have names here; the others come out as decimals, ICMPv6 as "58", up to
    // both ends of the byte at 0 and 255.
    const std::vector<std::pair<std::uint8_t, std::string>> protocols{
        {6, "TCP"}, {17, "UDP"}, {1, "ICMP"}, {58, "58"}, {47, "47"}, {0, "0"}, {255, "255"}};
    for (const auto& [number, name] : protocols) {
        text::WriteProtocol(number, written);
        EXPECT_EQ(written, name);
    }
    // The second argument is the largest value accepted, itself included: 65535 passes and 65536
    // does not.
    EXPECT_EQ(text::ParseDecimal("65535", 65535), 65535U);
    EXPECT_EQ(text::ParseDecimal("0022", 65535), 22U);
    EXPECT_FALSE(text::ParseDecimal("65536", 65535));
    EXPECT_FALSE(text::ParseDecimal("99999999999", 65535));
    EXPECT_FALSE(text::ParseDecimal("-1", 65535));
    EXPECT_FALSE(text::ParseDecimal("+1", 65535));
    EXPECT_FALSE(text::ParseDecimal("1 ", 65535));
    EXPECT_FALSE(text::ParseDecimal("", 65535));

    // Numbers written as they are read, without leading zeros; anything else is "???".
    const std::vector<std::pair<std::string, std::string>> numbers{
        {"22", "22"},     {"0022", "22"},         {"0", "0"},  {"000", "0"}, {"65535", "65535"},
        {"65536", "???"}, {"99999999999", "???"}, {"", "???"}, {"-", "???"}, {"1a", "???"},
        {"+1", "???"},    {"4294967296", "???"}};
    for (const auto& [in, out] : numbers) {
        text::WriteNumberOrUnknown(in, 65535, written);
        EXPECT_EQ(written, out) << in;
    }
}

} // namespace
