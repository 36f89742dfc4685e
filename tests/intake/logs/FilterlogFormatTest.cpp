// SPDX-License-Identifier: GPL-3.0-or-later
// pfSense's and OPNsense's filterlog lines, laid out as their documentation of the raw filter log
// describes them, behind a BSD syslog or an RFC 5424 header.
#include "FilterlogFormat.h"

#include "LineCases.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace corvane::logs;
using namespace corvane::logs::testing;

namespace {

using Kind = LineOutcome::Kind;

// BSD syslog times are local; the logs' zone here is +01:00.
const FixedZone kLogZone(kHour);
// Noon UTC on 17 December. It supplies the year that BSD syslog times lack, and it sets the limit
// for late lines: anything after noon UTC on 18 December is a day too far ahead and is skipped.
const std::int64_t kAnchor = Utc(2026, 12, 17, 12);
// The instant the sample lines share: 09:05:31 at +01:00 is 08:05:31 UTC. Fronts written with
// other offsets are chosen to land on this same second.
const std::int64_t kAt = Utc(2026, 12, 16, 8, 5, 31);

const std::string kFront = "Dec 16 09:05:31 fw filterlog[41732]: ";
// Rule, sub-rule, anchor, tracker, interface, reason, action, direction.
const std::string kBlockIn = "5,,,1000000103,igb0,match,block,in,";
// IPv4: version, tos, ecn, ttl, id, offset, flags; then protocol number and name follow.
const std::string kV4 = "4,0x0,,242,54321,0,DF,";
// IPv6: version, class, flow label, hop limit; then protocol name and number follow.
const std::string kV6 = "6,0x00,0x00000,57,";
const std::string kA4 = "203.0.113.5,192.0.2.10,";
// The destination is spelled out in full on purpose. Event expects it as 2001:db8::a, so the IPv6
// cases also check that addresses are rewritten in their short form.
const std::string kA6 = "2001:db8::5,2001:db8:0:0:0:0:0:a,";

Expected Event(std::string proto, std::string sport, std::string dport, std::string flags = "",
               bool v6 = false, std::int64_t utc = kAt, std::int32_t ms = 0, std::int32_t offset = kHour)
{
    return {utc,
            ms,
            offset,
            std::move(proto),
            v6 ? "2001:db8::5" : "203.0.113.5",
            v6 ? "2001:db8::a" : "192.0.2.10",
            std::move(sport),
            std::move(dport),
            std::move(flags)};
}

// One format object reads all cases of a test in order, so anything it wrongly carried over from
// one line would show in the next. The clock takes both the anchor and the zone, as BSD fronts
// need each of them to become an instant.
void Check(const std::vector<LineCase>& cases)
{
    const LogClock clock(kAnchor, kLogZone);
    FilterlogFormat format;
    CheckLines(format, clock, cases);
}

TEST(FilterlogFormat, TheIpv4AndIpv6Layouts)
{
    // The two prefixes stop before the protocol, because that is where the layouts part: IPv4
    // gives "6,tcp" and IPv6 gives "tcp,6".
    const std::string v4 = kFront + kBlockIn + kV4;
    const std::string v6 = kFront + kBlockIn + kV6;
    Check({
        {"IPv4 TCP", v4 + "6,tcp,60," + kA4 + "4321,22,0,S,1234567890,,64240,,mss;sackOK;TS;nop;wscale",
         Kind::Event, Event("TCP", "4321", "22", "S")},
        {"IPv4 TCP with every flag", v4 + "6,tcp,40," + kA4 + "4321,22,0,FSRPAUEW,1,2,512,,", Kind::Event,
         Event("TCP", "4321", "22", "12UAPRSF")},
        {"IPv4 UDP", v4 + "17,udp,78," + kA4 + "5353,137,58", Kind::Event, Event("UDP", "5353", "137")},
        {"IPv6 TCP: the name before the number", v6 + "tcp,6,40," + kA6 + "4321,22,0,SA,1,2,64800,,",
         Kind::Event, Event("TCP", "4321", "22", "AS", true)},
        {"IPv6 UDP", v6 + "udp,17,48," + kA6 + "4321,53,40", Kind::Event,
         Event("UDP", "4321", "53", "", true)},
        {"another protocol by its number", v4 + "47,gre,60," + kA4 + "datalength=40", Kind::Event,
         Event("47", "???", "???")},
        {"IGMP", v4 + "2,igmp,32," + kA4 + "datalength=8", Kind::Event, Event("2", "???", "???")},
        {"a line that ends before its ports", v4 + "17,udp,1420," + kA4, Kind::Event,
         Event("UDP", "???", "???")},
        {"CR of a CRLF line end", v4 + "17,udp,78," + kA4 + "5353,137,58\r", Kind::Event,
         Event("UDP", "5353", "137")},
    });
}

// Covers two ways of writing ICMP. In one the type word directly follows the addresses; in the
// other "datalength=" comes first, then a type keyword and a code keyword. The word "unreach"
// occurs in both, so the reader can't go by the word alone.
TEST(FilterlogFormat, IcmpTypesByWordAndCodesOnlyWhereTheLineGivesThem)
{
    const std::string v4 = kFront + kBlockIn + kV4 + "1,icmp,84," + kA4;
    // ICMPv6 is expected as protocol "58", not as "ICMP", and its keywords need their own numbers:
    // "unreach,port-unr" is type 3, code 3 behind the IPv4 prefix but type 1, code 4 behind this
    // one.
    const std::string v6 = kFront + kBlockIn + kV6 + "ipv6-icmp,58,32," + kA6;
    Check({
        // pfSense: the type word, then fields that depend on it.
        {"echo request", v4 + "request,4660,1", Kind::Event, Event("ICMP", "8", "???")},
        {"echo reply", v4 + "reply,4660,1", Kind::Event, Event("ICMP", "0", "???")},
        {"port unreachable names its code", v4 + "unreachport,192.0.2.10,17,53", Kind::Event,
         Event("ICMP", "3", "3")},
        {"protocol unreachable names its code", v4 + "unreachproto,192.0.2.10,47", Kind::Event,
         Event("ICMP", "3", "2")},
        {"fragmentation needed names its code", v4 + "needfrag,192.0.2.10,1400", Kind::Event,
         Event("ICMP", "3", "4")},
        {"unreachable without a code", v4 + "unreach,192.0.2.10 unreachable", Kind::Event,
         Event("ICMP", "3", "???")},
        {"time exceeded", v4 + "timexceed,ttl exceeded in transit", Kind::Event, Event("ICMP", "11", "???")},
        {"timestamp", v4 + "tstamp,4660,1", Kind::Event, Event("ICMP", "13", "???")},
        {"a word no table holds", v4 + "frobnicate,1", Kind::Event, Event("ICMP", "???", "???")},
        // OPNsense: datalength, then pf's type and code keywords.
        {"keywords: echo request", v4 + "datalength=64,echoreq,0,4660,1,", Kind::Event,
         Event("ICMP", "8", "0")},
        {"keywords: port unreachable", v4 + "datalength=36,unreach,port-unr,,,", Kind::Event,
         Event("ICMP", "3", "3")},
        {"keywords: needfrag with its mtu", v4 + "datalength=36,unreach,needfrag,,,1400", Kind::Event,
         Event("ICMP", "3", "4")},
        {"keywords: a type without a keyword", v4 + "datalength=8,unknown(42),7,,,", Kind::Event,
         Event("ICMP", "42", "7")},
        {"keywords: an empty code", v4 + "datalength=8,timex,,,,", Kind::Event, Event("ICMP", "11", "???")},
        {"ICMPv6 neighbour solicitation", v6 + "datalength=24,neighbrsol,0,,,", Kind::Event,
         Event("58", "135", "0", "", true)},
        {"ICMPv6 port unreachable: its own code number", v6 + "datalength=48,unreach,port-unr,,,",
         Kind::Event, Event("58", "1", "4", "", true)},
        {"ICMPv6 echo request", v6 + "datalength=16,echoreq,0,4660,1,", Kind::Event,
         Event("58", "128", "0", "", true)},
        {"ICMPv6 with no more than its length", v6 + "datalength=32", Kind::Event,
         Event("58", "???", "???", "", true)},
    });
}

TEST(FilterlogFormat, FrontsActionsAndDirections)
{
    // The same blocked TCP packet goes behind every front, so a differing result can come only
    // from the front.
    const std::string csv = kBlockIn + kV4 + "6,tcp,60," + kA4 + "4321,22,0,S,1,,64240,,";
    // A repeated message is expected as one event with a count of 2, not as two events. The packet
    // sits between "[ " and "]", so the closing bracket must not end up in its last field.
    Expected repeated = Event("TCP", "4321", "22", "S");
    repeated.count = 2;
    // Skipped means the front belongs to filterlog but the line yields no event, as for a pass, an
    // outgoing block, a bad address or a missing time. NotMine means the front isn't filterlog's,
    // even when valid CSV follows, as with sshd. In the fraction case 03:05:31.75 at -05:00 is
    // again kAt, with 750 milliseconds and the line's own offset. The late case is 08:05:31 UTC on
    // 19 December, past the limit of noon on the 18th.
    Check({
        {"RFC 5424 with structured data",
         "<134>1 2026-12-16T09:05:31+01:00 fw.example filterlog 41732 - [meta sequenceId=\"17\"] " + csv,
         Kind::Event, Event("TCP", "4321", "22", "S")},
        {"RFC 5424 with a quoted ] and a fraction",
         "<134>1 2026-12-16T03:05:31.75-05:00 fw.example filterlog 41732 - [meta note=\"a\\]b\"][x "
         "y=\"1\"] " +
             csv,
         Kind::Event, Event("TCP", "4321", "22", "S", false, kAt, 750, -5 * kHour)},
        {"RFC 5424 without structured data", "<134>1 2026-12-16T08:05:31Z fw filterlog 41732 - - " + csv,
         Kind::Event, Event("TCP", "4321", "22", "S", false, kAt, 0, 0)},
        {"RFC 5424 with a UTF-8 message's byte order mark",
         "<134>1 2026-12-16T08:05:31Z fw filterlog 41732 - - \xEF\xBB\xBF" + csv, Kind::Event,
         Event("TCP", "4321", "22", "S", false, kAt, 0, 0)},
        {"RFC 5424 without a time", "<134>1 - fw filterlog 41732 - - " + csv, Kind::Skipped},
        {"BSD with <PRI> and no host, as pfSense sends it", "<134>Dec 16 09:05:31 filterlog[41732]: " + csv,
         Kind::Event, Event("TCP", "4321", "22", "S")},
        {"RFC 3339 front", "2026-12-16T09:05:31+01:00 fw filterlog[41732]: " + csv, Kind::Event,
         Event("TCP", "4321", "22", "S")},
        {"rsyslog's message repeated", kFront + "message repeated 2 times: [ " + csv + "]", Kind::Event,
         repeated},
        {"pass",
         kFront + "5,,,1000000103,igb0,match,pass,in," + kV4 + "6,tcp,60," + kA4 + "4321,22,0,S,1,,64240,,",
         Kind::Skipped},
        {"block out",
         kFront + "5,,,1000000103,igb0,match,block,out," + kV4 + "6,tcp,60," + kA4 + "4321,22,0,S,1,,,,",
         Kind::Skipped},
        {"an IP version that does not exist",
         kFront + kBlockIn + "5,0x0,,64,1,0,none,6,tcp,60," + kA4 + "1,2", Kind::Skipped},
        {"a source that is not an address", kFront + kBlockIn + kV4 + "6,tcp,60,203.0.113,192.0.2.10,1,2,0,S",
         Kind::Skipped},
        {"a protocol that is not a number", kFront + kBlockIn + kV4 + "tcp,6,60," + kA4 + "1,2,0,S",
         Kind::Skipped},
        {"too few fields", kFront + "5,,,1000000103,igb0", Kind::Skipped},
        {"more than a day after the anchor", "<134>1 2026-12-19T09:05:31+01:00 fw filterlog 1 - - " + csv,
         Kind::Skipped},
        {"another program", "Dec 16 09:05:31 fw sshd[812]: " + csv, Kind::NotMine},
        {"a kernel line", "Dec 16 09:05:31 gw kernel: [UFW BLOCK] IN=eth0 OUT= SRC=203.0.113.5",
         Kind::NotMine},
        {"the CSV alone", csv, Kind::NotMine},
    });
}

} // namespace
