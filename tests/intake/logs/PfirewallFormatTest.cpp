// SPDX-License-Identifier: GPL-3.0-or-later
// Windows Defender Firewall's pfirewall.log, with and without its header, as Windows' own
// documentation lays the columns out.
#include "PfirewallFormat.h"

#include "LineCases.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace corvane::logs;
using namespace corvane::logs::testing;

namespace {

using Kind = LineOutcome::Kind;

// Rows are local time; the logs' zone here is +01:00.
const FixedZone kLogZone(kHour);
// Rows carry their full date, so the anchor matters here as the limit for times in the future. The
// row of 19 December at 09:05:31 is 08:05:31 UTC, some 44 hours after it, and is refused.
const std::int64_t kAnchor = Utc(2026, 12, 17, 12);
// The UTC second of 09:05:31 local time, which every row that becomes an event shares.
const std::int64_t kAt = Utc(2026, 12, 16, 8, 5, 31);

// The same seventeen columns, in the same order, that a row is read by when no header came before
// it.
const std::string kFields15 =
    "#Fields: date time action protocol src-ip dst-ip src-port dst-port size tcpflags "
    "tcpsyn tcpack tcpwin icmptype icmpcode info path";
// With pid at the end the path is no longer the last column, so the direction has to be found by
// its column and not by taking a row's last word.
const std::string kFieldsWithPid = kFields15 + " pid";

// The ports come before the addresses in the parameters because few cases change the addresses.
// The initialiser below puts them back into the order of Expected's fields, where addresses
// precede ports.
Expected Event(std::string proto, std::string sport, std::string dport, std::string flags = "",
               std::string src = "203.0.113.5", std::string dst = "192.0.2.10")
{
    return {kAt,
            0,
            kHour,
            std::move(proto),
            std::move(src),
            std::move(dst),
            std::move(sport),
            std::move(dport),
            std::move(flags)};
}

TEST(PfirewallFormat, RowsInTheDefaultOrderWithoutAHeader)
{
    const LogClock clock(kAnchor, kLogZone);
    PfirewallFormat format;
    // For ICMP the port columns are "-" and the type and code are taken from icmptype and
    // icmpcode, so "8 0" lands in the ports' places. Flags are put into the header's order, "PA"
    // becoming "AP". The row that ends after its flags is skipped, as without a path nothing tells
    // whether the packet came in. Known header lines are Skipped, with or without a byte order
    // mark, but any other "#" line is NotMine.
    CheckLines(
        format, clock,
        {
            {"TCP SYN",
             "2026-12-16 09:05:31 DROP TCP 203.0.113.5 192.0.2.10 4321 3389 52 S 12345 0 64240 - - - RECEIVE",
             Kind::Event, Event("TCP", "4321", "3389", "S")},
            {"TCP flags in the header's order",
             "2026-12-16 09:05:31 DROP TCP 203.0.113.5 192.0.2.10 4321 3389 40 "
             "PA 12345 678 512 - - - RECEIVE",
             Kind::Event, Event("TCP", "4321", "3389", "AP")},
            {"UDP", "2026-12-16 09:05:31 DROP UDP 198.51.100.7 192.0.2.10 5353 137 78 - - - - - - - RECEIVE",
             Kind::Event, Event("UDP", "5353", "137", "", "198.51.100.7")},
            {"ICMP: type and code from their columns",
             "2026-12-16 09:05:31 DROP ICMP 203.0.113.5 192.0.2.10 - - 60 - - - - 8 0 - RECEIVE", Kind::Event,
             Event("ICMP", "8", "0")},
            {"IPv6",
             "2026-12-16 09:05:31 DROP TCP 2001:db8:0:0::5 2001:db8::a 4321 445 64 S 1 0 8192 - - - RECEIVE",
             Kind::Event, Event("TCP", "4321", "445", "S", "2001:db8::5", "2001:db8::a")},
            {"a protocol by number",
             "2026-12-16 09:05:31 DROP 2 203.0.113.5 192.0.2.10 - - 32 - - - - - - - RECEIVE", Kind::Event,
             Event("2", "???", "???")},
            {"CRLF line end",
             "2026-12-16 09:05:31 DROP TCP 203.0.113.5 192.0.2.10 4321 3389 52 S 12345 0 64240 - - - "
             "RECEIVE\r",
             Kind::Event, Event("TCP", "4321", "3389", "S")},
            {"dropped on the way out",
             "2026-12-16 09:05:31 DROP TCP 192.0.2.10 203.0.113.5 3389 4321 52 S 12345 0 64240 - - - SEND",
             Kind::Skipped},
            {"allowed",
             "2026-12-16 09:05:31 ALLOW TCP 203.0.113.5 192.0.2.10 4321 3389 0 - 0 0 0 - - - RECEIVE",
             Kind::Skipped},
            {"events lost", "2026-12-16 09:05:31 INFO-EVENTS-LOST - - - - - - - - - - - - 27 -",
             Kind::Skipped},
            {"a row cut before its path",
             "2026-12-16 09:05:31 DROP TCP 203.0.113.5 192.0.2.10 4321 3389 52 S", Kind::Skipped},
            {"source not an address",
             "2026-12-16 09:05:31 DROP TCP 203.0.113.500 192.0.2.10 4321 3389 52 S 1 0 64240 - - - RECEIVE",
             Kind::Skipped},
            {"a date that does not exist",
             "2026-02-30 09:05:31 DROP TCP 203.0.113.5 192.0.2.10 4321 3389 52 S 1 0 64240 - - - RECEIVE",
             Kind::Skipped},
            {"more than a day after the anchor",
             "2026-12-19 09:05:31 DROP TCP 203.0.113.5 192.0.2.10 4321 3389 52 S 1 0 64240 - - - RECEIVE",
             Kind::Skipped},
            {"the header", "#Version: 1.5", Kind::Skipped},
            {"the header behind a UTF-8 byte order mark", "\xEF\xBB\xBF#Version: 1.5", Kind::Skipped},
            {"the header", "#Software: Microsoft Windows Firewall", Kind::Skipped},
            {"the header", "#Time Format: Local", Kind::Skipped},
            {"a kernel line",
             "Dec 16 09:05:31 gw kernel: [UFW BLOCK] IN=eth0 OUT= SRC=203.0.113.5 DST=192.0.2.10",
             Kind::NotMine},
            {"another comment", "# a note", Kind::NotMine},
            {"an empty line", "", Kind::NotMine},
        });
}

// A #Fields line changes how the format reads the rows after it, so the order of the lines and of
// the calls matters in this test.
TEST(PfirewallFormat, TheFieldsHeaderMapsTheColumnsUntilReset)
{
    const LogClock clock(kAnchor, kLogZone);
    // One object serves all three batches, because the column map it keeps is what is being
    // tested.
    PfirewallFormat format;
    // Newer builds add a pid column at the end.
    CheckLines(format, clock,
               {
                   {"fields with pid", kFieldsWithPid, Kind::Skipped},
                   {"a row with its pid",
                    "2026-12-16 09:05:31 DROP TCP 203.0.113.5 192.0.2.10 4321 3389 52 S 12345 0 64240 - - - "
                    "RECEIVE 4",
                    Kind::Event, Event("TCP", "4321", "3389", "S")},
                   {"ICMP with its pid",
                    "2026-12-16 09:05:31 DROP ICMP 203.0.113.5 192.0.2.10 - - 60 - - - - 3 3 - RECEIVE 0",
                    Kind::Event, Event("ICMP", "3", "3")},
               });
    // Another order, without a path column (so every DROP row is an event) and without src-port.
    CheckLines(
        format, clock,
        {
            {"fields in another order", "#Fields: action date time dst-ip src-ip protocol dst-port",
             Kind::Skipped},
            {"a row in that order", "DROP 2026-12-16 09:05:31 192.0.2.10 203.0.113.5 UDP 137", Kind::Event,
             Event("UDP", "???", "137")},
            {"a row of the default order is no row of this one",
             "2026-12-16 09:05:31 DROP TCP 203.0.113.5 192.0.2.10 4321 3389 52 S 12345 0 64240 - - - RECEIVE",
             Kind::NotMine},
        });
    // Drops the seven-column map. The row that follows is the one that was NotMine under that map
    // just above, and it has to be an event again.
    format.Reset();
    CheckLines(
        format, clock,
        {{"after Reset the default order applies again",
          "2026-12-16 09:05:31 DROP TCP 203.0.113.5 192.0.2.10 4321 3389 52 S 12345 0 64240 - - - RECEIVE",
          Kind::Event, Event("TCP", "4321", "3389", "S")}});
}

// A header without the address columns must not fall back to the default order, as its rows would
// then be read by the wrong columns. They are NotMine until a usable header arrives.
TEST(PfirewallFormat, AHeaderWithoutTheColumnsARowNeedsReadsNoRows)
{
    const LogClock clock(kAnchor, kLogZone);
    // A fresh object, so no column map from the test above is in force.
    PfirewallFormat format;
    // The order of these cases is part of the test: the incomplete header comes first, a row it
    // cannot serve next, and then the full header shows that the format recovers without a Reset.
    CheckLines(
        format, clock,
        {
            {"fields without addresses", "#Fields: date time action protocol", Kind::Skipped},
            {"a row", "2026-12-16 09:05:31 DROP TCP", Kind::NotMine},
            {"the full header again", kFields15, Kind::Skipped},
            {"a row of it",
             "2026-12-16 09:05:31 DROP TCP 203.0.113.5 192.0.2.10 4321 3389 52 S 12345 0 64240 - - - RECEIVE",
             Kind::Event, Event("TCP", "4321", "3389", "S")},
        });
}

} // namespace
