// SPDX-License-Identifier: GPL-3.0-or-later
// Kernel packet log lines as iptables' LOG target, nftables' log statement, ufw, firewalld,
// OpenWrt and EdgeRouter write them, behind each front syslog and the journal give them.
#include "NetfilterFormat.h"

#include "LineCases.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace corvane::logs;
using namespace corvane::logs::testing;
using namespace std::string_literals;

namespace {

using Kind = LineOutcome::Kind;

// The logs' zone is +01:00, so a local 09:05:31 is 08:05:31 UTC.
const FixedZone kLogZone(kHour);
// A fixed "now" for the clock, so the results do not depend on the day the tests run. It also
// gives a year to the fronts that carry none: "Dec 16" becomes 16 December 2026.
const std::int64_t kAnchor = Utc(2026, 12, 17, 12);
// The instant Tcp() assumes unless told otherwise, so a case names a time only where its text
// differs from the usual one.
const std::int64_t kAt = Utc(2026, 12, 16, 8, 5, 31);

// This front has neither year nor zone, so a line behind it needs both the anchor and the logs'
// zone to become a UTC time.
const std::string kFront = "Dec 16 09:05:31 gw kernel: ";
const std::string kMac = "MAC=00:00:5e:00:53:01:00:00:5e:00:53:02:08:00 ";
// Of these keys only SRC and DST reach an expected event; the rest stand here because real lines
// carry them between the addresses and PROTO=.
const std::string kIp = "SRC=203.0.113.5 DST=192.0.2.10 LEN=60 TOS=0x00 PREC=0x00 TTL=50 ID=54321 DF ";
// Constants of one file are initialised from top to bottom, so the pieces joined here have to stay
// above this line, and this one above kUfwSyn.
const std::string kKeys = "IN=eth0 OUT= " + kMac + kIp;
// URGP= closes the TCP part. A line that stops before it counts as cut off, as a case further down
// shows.
const std::string kSyn = "PROTO=TCP SPT=4321 DPT=22 WINDOW=64240 RES=0x00 SYN URGP=0";
const std::string kUfwSyn = "[UFW BLOCK] " + kKeys + kSyn;

// The defaults describe kUfwSyn behind kFront; cases override the flags, the UTC second, the
// milliseconds or the offset in that order.
Expected Tcp(std::string flags, std::int64_t utc = kAt, std::int32_t ms = 0, std::int32_t offset = kHour)
{
    // The values are matched to Expected's fields by position. Most are strings, so a changed
    // field order there could still compile and quietly swap addresses and ports. The repeat count
    // is left at its default.
    return {utc, ms, offset, "TCP", "203.0.113.5", "192.0.2.10", "4321", "22", std::move(flags)};
}

// Every call gets a new format object, so nothing one test has read can influence another. Within
// a call all the cases go through the same object.
void Check(const std::vector<LineCase>& cases)
{
    const LogClock clock(kAnchor, kLogZone);
    NetfilterFormat format;
    CheckLines(format, clock, cases);
}

// An offset written in the line wins over the logs' zone: 03:05:31-05:00 is 08:05:31 UTC and is
// reported with -5 hours, while a front without one gets +1 hour. Fractions are cut to
// milliseconds, not rounded, so .987654 gives 987, and short ones are scaled, so .5 gives 500 and
// .25 gives 250.
TEST(NetfilterFormat, ReadsEverySyslogAndJournalFront)
{
    // The packet part stays the same throughout and only the front changes, so a failure points at
    // the front's parsing. The uptime stamp, the <PRI>, the facility and level and a final CR are
    // all optional and leave the event unchanged.
    Check({
        {"BSD syslog", kFront + kUfwSyn, Kind::Event, Tcp("S")},
        {"BSD syslog, day padded with a blank", "Dec  6 09:05:31 gw kernel: " + kUfwSyn, Kind::Event,
         Tcp("S", Utc(2026, 12, 6, 8, 5, 31))},
        {"RFC 3339 with microseconds and an uptime stamp",
         "2026-12-16T09:05:31.123456+01:00 gw kernel: [463490.251762] " + kUfwSyn, Kind::Event,
         Tcp("S", kAt, 123)},
        {"RFC 3339 in another zone keeps its own offset", "2026-12-16T03:05:31.5-05:00 gw kernel: " + kUfwSyn,
         Kind::Event, Tcp("S", kAt, 500, -5 * kHour)},
        {"RFC 3339 in UTC", "2026-12-16T08:05:31Z gw kernel: " + kUfwSyn, Kind::Event, Tcp("S", kAt, 0, 0)},
        {"<PRI> before BSD syslog", "<4>" + kFront + kUfwSyn, Kind::Event, Tcp("S")},
        {"<PRI> before RFC 3339", "<12>2026-12-16T09:05:31+01:00 gw kernel: " + kUfwSyn, Kind::Event,
         Tcp("S")},
        {"journalctl short-iso", "2026-12-16T09:05:31+0100 gw kernel: " + kUfwSyn, Kind::Event, Tcp("S")},
        {"journalctl short-precise", "Dec 16 09:05:31.987654 gw kernel: " + kUfwSyn, Kind::Event,
         Tcp("S", kAt, 987)},
        {"OpenWrt logread", "Wed Dec 16 09:05:31 2026 kern.warn kernel: [463490.251762] " + kUfwSyn,
         Kind::Event, Tcp("S")},
        {"busybox syslogd: host, then facility and level", "Dec 16 09:05:31 gw kern.warn kernel: " + kUfwSyn,
         Kind::Event, Tcp("S")},
        {"uptime stamp padded with blanks", kFront + "[   12.345678] " + kUfwSyn, Kind::Event, Tcp("S")},
        {"RFC 5424", "<4>1 2026-12-16T09:05:31.25+01:00 gw kernel - - - " + kUfwSyn, Kind::Event,
         Tcp("S", kAt, 250)},
        {"CR of a CRLF line end", kFront + kUfwSyn + "\r", Kind::Event, Tcp("S")},
    });
}

// The prefix is free text chosen by whoever wrote the rule, so it decides only whether the traffic
// was accepted. ACCEPT, ALLOW and AUDIT count in any case, as does a lone A at the end, as in
// "-20-A]". They must be whole words: "all", "Any", "AUDI", "ALLO" and "Ax" leave the line an
// event.
TEST(NetfilterFormat, PrefixesOfEachFirewallAndTheTrafficTheyAccept)
{
    // The keys without a prefix; each case puts its own in front.
    const std::string syn = kKeys + kSyn;
    // The keys may follow the prefix without a blank, as in ")IN=" or "]IN=", yet the "IN=" within
    // "LOGIN=x" must not be taken for their start. An empty IN= marks a packet that did not arrive
    // on an interface, so the line is skipped although its prefix says BLOCK.
    Check({
        {"no prefix (nftables)", kFront + syn, Kind::Event, Tcp("S")},
        {"firewalld", kFront + "filter_IN_public_REJECT: " + syn, Kind::Event, Tcp("S")},
        {"OpenWrt fw4", kFront + "reject wan in: " + syn, Kind::Event, Tcp("S")},
        {"no blank before IN= (OpenWrt fw3)", kFront + "DROP(src wan)" + syn, Kind::Event, Tcp("S")},
        {"no blank before IN= (EdgeRouter drop)", kFront + "[WAN_LOCAL-default-D]" + syn, Kind::Event,
         Tcp("S")},
        {"an IN= inside the prefix is not where the keys start", kFront + "[LOGIN=x] " + syn, Kind::Event,
         Tcp("S")},
        {"EdgeRouter accept rule", kFront + "[WAN_LOCAL-20-A]" + syn, Kind::Skipped},
        {"ufw ALLOW", kFront + "[UFW ALLOW] " + syn, Kind::Skipped},
        {"ufw AUDIT", kFront + "[UFW AUDIT] " + syn, Kind::Skipped},
        {"accept in lower case", kFront + "nft accept: " + syn, Kind::Skipped},
        {"firewalld ALLOW", kFront + "filter_IN_public_ALLOW: " + syn, Kind::Skipped},
        {"a mark in mixed case at a prefix's end", kFront + "[wan-in-drop-or-AcCePt] " + syn, Kind::Skipped},
        {"A and dashes that make no mark", kFront + "[DROP-all-Any-AUDI-ALLO-Ax] " + syn, Kind::Event,
         Tcp("S")},
        {"outgoing: IN= empty", kFront + "[UFW BLOCK] IN= OUT=eth0 " + kIp + kSyn, Kind::Skipped},
    });
}

TEST(NetfilterFormat, ProtocolsPortsAndFlags)
{
    // Stops just before PROTO=, so that each case supplies its own protocol part.
    const std::string v4 = kFront + "[UFW BLOCK] " + kKeys;
    // Stops where the flag words begin. The cases add those and the closing URGP=, or leave it out
    // to imitate a cut line.
    const std::string tcp = v4 + "PROTO=TCP SPT=4321 DPT=22 WINDOW=64240 RES=0x00 ";
    // The addresses have all eight groups in full, as the kernel writes them, while the expected
    // ones are compressed. In the destination the single zero group stays and the run of three
    // goes: 2001:db8:0:1::a.
    const std::string v6Keys = "IN=eth0 OUT= " + kMac +
                               "SRC=2001:0db8:0000:0000:0000:0000:0000:0005 "
                               "DST=2001:0db8:0000:0001:0000:0000:0000:000a "
                               "LEN=80 TC=0 HOPLIMIT=57 FLOWLBL=0 ";
    // The counterpart of Tcp() for other protocols: here the time is fixed and the protocol,
    // addresses and ports vary. The flags default to empty, as only TCP has them.
    const auto event = [](std::string proto, std::string src, std::string dst, std::string sport,
                          std::string dport, std::string flags = "") {
        return Expected{kAt,
                        0,
                        kHour,
                        std::move(proto),
                        std::move(src),
                        std::move(dst),
                        std::move(sport),
                        std::move(dport),
                        std::move(flags)};
    };
    const std::string a = "203.0.113.5";
    const std::string b = "192.0.2.10";
    Check({
        {"SYN ACK in the header's order", tcp + "ACK SYN URGP=0", Kind::Event, Tcp("AS")},
        {"every flag, CWR first", tcp + "CWR ECE URG ACK PSH RST SYN FIN URGP=1", Kind::Event,
         Tcp("12UAPRSF")},
        {"FIN ACK", tcp + "ACK FIN URGP=0", Kind::Event, Tcp("AF")},
        {"no flags", tcp + "URGP=0", Kind::Event, Tcp("")},
        {"UDP", v4 + "PROTO=UDP SPT=53 DPT=137 LEN=40", Kind::Event, event("UDP", a, b, "53", "137")},
        {"ICMP echo request: type and code in the ports' places",
         v4 + "PROTO=ICMP TYPE=8 CODE=0 ID=4660 SEQ=1", Kind::Event, event("ICMP", a, b, "8", "0")},
        {"ICMP error: the packet it carries is not the event",
         v4 + "PROTO=ICMP TYPE=3 CODE=3 [SRC=192.0.2.10 DST=198.51.100.7 LEN=40 TOS=0x00 PREC=0x00 TTL=63 "
              "ID=1 PROTO=UDP SPT=4321 DPT=53 LEN=20 ] MARK=0x1",
         Kind::Event, event("ICMP", a, b, "3", "3")},
        {"ICMP time exceeded carrying an echo request",
         v4 + "PROTO=ICMP TYPE=11 CODE=0 [SRC=192.0.2.10 DST=198.51.100.7 LEN=60 TOS=0x00 PREC=0x00 TTL=1 "
              "ID=2 "
              "PROTO=ICMP TYPE=8 CODE=0 ID=4660 SEQ=9 ] ",
         Kind::Event, event("ICMP", a, b, "11", "0")},
        {"a carried packet never fills in what the line itself lacks",
         v4 + "PROTO=ICMP INCOMPLETE [8 bytes] [SRC=192.0.2.10 DST=198.51.100.7 LEN=60 TOS=0x00 PREC=0x00 "
              "TTL=1 "
              "ID=2 PROTO=ICMP TYPE=8 CODE=0 ID=4660 SEQ=9 ] ",
         Kind::Event, event("ICMP", a, b, "???", "???")},
        {"ICMP too short for its type", v4 + "PROTO=ICMP INCOMPLETE [2 bytes] ", Kind::Event,
         event("ICMP", a, b, "???", "???")},
        {"IPv6 addresses in their compressed form",
         kFront + v6Keys + "PROTO=TCP SPT=4321 DPT=22 WINDOW=64800 RES=0x00 SYN URGP=0", Kind::Event,
         event("TCP", "2001:db8::5", "2001:db8:0:1::a", "4321", "22", "S")},
        {"ICMPv6 echo request", kFront + v6Keys + "PROTO=ICMPv6 TYPE=128 CODE=0 ID=4660 SEQ=1", Kind::Event,
         event("58", "2001:db8::5", "2001:db8:0:1::a", "128", "0")},
        {"ICMPv6 error carrying a TCP packet",
         kFront + v6Keys +
             "PROTO=ICMPv6 TYPE=1 CODE=4 [SRC=2001:0db8:0000:0001:0000:0000:0000:000a "
             "DST=2001:0db8:0000:0000:0000:0000:0000:0005 LEN=80 TC=0 HOPLIMIT=64 FLOWLBL=0 PROTO=TCP SPT=22 "
             "DPT=4321 WINDOW=0 RES=0x00 ACK SYN URGP=0 ] ",
         Kind::Event, event("58", "2001:db8::5", "2001:db8:0:1::a", "1", "4")},
        {"non-first UDP fragment",
         kFront + "IN=eth0 OUT= " + kMac +
             "SRC=203.0.113.5 DST=192.0.2.10 LEN=1420 TOS=0x00 PREC=0x00 TTL=50 "
             "ID=54321 MF FRAG:185 PROTO=UDP ",
         Kind::Event, event("UDP", a, b, "???", "???")},
        {"non-first TCP fragment",
         kFront + "IN=eth0 OUT= " + kMac +
             "SRC=203.0.113.5 DST=192.0.2.10 LEN=1420 TOS=0x00 PREC=0x00 TTL=50 "
             "ID=54321 FRAG:370 PROTO=TCP ",
         Kind::Event, event("TCP", a, b, "???", "???")},
        {"TCP too short for its ports", v4 + "PROTO=TCP INCOMPLETE [12 bytes] ", Kind::Event,
         event("TCP", a, b, "???", "???")},
        // A line cut off within the header (a paste cut short, a file's last line half written):
        // its last field may be cut too, so it is no event.
        {"cut off in the source port", v4 + "PROTO=TCP SPT=43", Kind::Skipped},
        {"cut off before the TCP header's end", tcp + "ACK SY", Kind::Skipped},
        {"UDP cut off after its source port", v4 + "PROTO=UDP SPT=53 ", Kind::Skipped},
        {"ICMP cut off after its type", v4 + "PROTO=ICMP TYPE=8", Kind::Skipped},
        {"a protocol by number", v4 + "PROTO=47 ", Kind::Event, event("47", a, b, "???", "???")},
        {"ESP by name", v4 + "PROTO=ESP SPI=0x1000 ", Kind::Event, event("50", a, b, "???", "???")},
        {"UDP-Lite keeps its ports", v4 + "PROTO=UDPLITE SPT=4321 DPT=5004 ", Kind::Event,
         event("136", a, b, "4321", "5004")},
        {"a protocol name the kernel does not write", v4 + "PROTO=XTP SPT=1 DPT=2", Kind::Skipped},
        {"a port out of range", v4 + "PROTO=UDP SPT=4321 DPT=70000 LEN=8", Kind::Event,
         event("UDP", a, b, "4321", "???")},
        {"SRC not an address",
         kFront + "IN=eth0 OUT= SRC=203.0.113.999 DST=192.0.2.10 LEN=60 PROTO=TCP SPT=1 DPT=2 SYN ",
         Kind::Skipped},
        {"DST a host name",
         kFront + "IN=eth0 OUT= SRC=203.0.113.5 DST=gw.example LEN=60 PROTO=TCP SPT=1 DPT=2 ", Kind::Skipped},
        {"no SRC at all (ARP)", kFront + "IN=eth0 OUT= ARP HTYPE=1 PTYPE=0x0800 OPCODE=1", Kind::Skipped},
    });
}

// The two notations need different outcomes. rsyslog wraps the repeated text in brackets, so the
// line is an event itself and carries a count of 3. syslog's "last message repeated" has no packet
// in it, so it yields RepeatLast with the number alone and no event. A count of zero would add
// nothing and is skipped.
TEST(NetfilterFormat, RepeatsOfRsyslogAndSyslog)
{
    // Tcp() does not set the count, so it is changed on a copy of the usual event.
    Expected repeated = Tcp("S");
    repeated.count = 3;
    Check({
        {"rsyslog's message repeated: one event with the count",
         kFront + "message repeated 3 times: [ " + kUfwSyn + "]", Kind::Event, repeated},
        {"syslog's last message repeated", "Dec 16 09:05:31 gw last message repeated 4 times",
         Kind::RepeatLast, std::nullopt, 4},
        {"FreeBSD's dashed form", "Dec 16 09:05:31 gw --- last message repeated 2 times ---",
         Kind::RepeatLast, std::nullopt, 2},
        {"zero repeats", "Dec 16 09:05:31 gw last message repeated 0 times", Kind::Skipped},
    });
}

// Skipped means that the line is of this format but gives no event; NotMine means that it belongs
// to something else. A kernel packet line with an impossible date is therefore Skipped, while sshd
// text holding the very same keys is NotMine: the program tag has to match as well as the keys.
TEST(NetfilterFormat, TimesTheClockRefusesAndLinesOfOthers)
{
    // The first case lies one second past the limit: 13:00:01+01:00 is 12:00:01 UTC on the 18th,
    // and the anchor is 12:00:00 UTC on the 17th. Days are checked against the calendar, so 30
    // February is refused rather than carried over into March.
    Check({
        {"more than a day after the anchor", "2026-12-18T13:00:01+01:00 gw kernel: " + kUfwSyn,
         Kind::Skipped},
        {"a day that does not exist", "2026-02-30T09:05:31+01:00 gw kernel: " + kUfwSyn, Kind::Skipped},
        {"a BSD day that does not exist", "Feb 30 09:05:31 gw kernel: " + kUfwSyn, Kind::Skipped},
        {"an hour that does not exist", "Dec 16 25:05:31 gw kernel: " + kUfwSyn, Kind::Skipped},
        {"another kernel message", kFront + "[463490.251762] usb 1-1: new high-speed USB device number 2",
         Kind::NotMine},
        {"another program", "Dec 16 09:05:31 gw sshd[812]: " + kKeys + kSyn, Kind::NotMine},
        {"a journal boot marker", "-- Boot 0123456789abcdef0123456789abcdef --", Kind::NotMine},
        {"a pfirewall.log row",
         "2026-12-16 09:05:31 DROP TCP 203.0.113.5 192.0.2.10 4321 3389 52 S 1 0 64240 - - - "
         "RECEIVE",
         Kind::NotMine},
        {"a filterlog line",
         "Dec 16 09:05:31 fw filterlog[123]: 5,,,1000000103,igb0,match,block,in,4,0x0,,50,1,0,DF,6,tcp,60,"
         "203.0.113.5,192.0.2.10,4321,22,0,S,1,,64240,,",
         Kind::NotMine},
        {"two words before the tag that are no facility and level",
         "Dec 16 09:05:31 gw some words kernel: " + kUfwSyn, Kind::NotMine},
        {"an empty line", "", Kind::NotMine},
        {"a time with no line after it", "Dec 16 09:05:31", Kind::NotMine},
    });
}

} // namespace
