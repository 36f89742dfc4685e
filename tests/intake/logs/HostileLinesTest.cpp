// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes no firewall writes, offered to every format: none crashes, none turns them into an
// event's text.
#include "FilterlogFormat.h"
#include "LineCases.h"
#include "NetfilterFormat.h"
#include "PfirewallFormat.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace corvane::logs;
using namespace corvane::logs::testing;
using namespace std::string_literals;

namespace {

using Kind = LineOutcome::Kind;

// With a zone of UTC, the local times in the lines are already UTC. This test checks outcomes and
// text, not instants.
const FixedZone kUtc(0);
const std::int64_t kAnchor = Utc(2026, 12, 17, 12);
constexpr std::size_t kMegabyte = 1024 * 1024;

const std::string kKernel = "Dec 16 09:05:31 gw kernel: ";
const std::string kFilterlog = "Dec 16 09:05:31 fw filterlog[1]: ";

// A line has one expected outcome per format, because each line is offered to all three, not only
// to the one it imitates.
struct HostileCase
{
    const char* what;
    std::string line;
    Kind netfilter;
    Kind filterlog;
    Kind pfirewall;
};

// Appends whole pieces until the length is reached, so the result can run over by up to one piece
// less a byte: "SRC=1 " fills 1,048,576 bytes with 174,763 copies, which is 1,048,578 bytes. The
// piece must not be empty, or the loop would never end.
std::string Repeat(std::string_view piece, std::size_t bytes)
{
    std::string text;
    // The extra piece leaves room for that overrun, so the text is not reallocated while it grows.
    text.reserve(bytes + piece.size());
    while (text.size() < bytes) {
        text += piece;
    }
    return text;
}

// The seed is fixed, so a failure can be repeated with the same bytes under the same standard
// library.
std::string RandomBytes(std::size_t count)
{
    std::mt19937 generator(20261216);
    // The distribution is over int because the standard doesn't allow character types here; the
    // values are narrowed to char afterwards.
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(count, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(byte(generator));
    }
    return bytes;
}

TEST(HostileLines, NeitherCrashNorReachAnEventsText)
{
    const std::string keys =
        "IN=eth0 OUT= SRC=203.0.113.5 DST=192.0.2.10 LEN=60 PROTO=TCP SPT=4321 DPT=22 SYN ";
    // The TCP header's last field: a line without it was cut off and is no event.
    const std::string tcpEnd = " URGP=0";
    // Ends right after the addresses, so a case can append its own ports and flags.
    const std::string csv = "5,,,1,igb0,match,block,in,4,0x0,,50,1,0,DF,6,tcp,60,203.0.113.5,192.0.2.10,";
    // Lines with a NUL inside use the s suffix, which keeps the literal's full length; as plain C
    // strings they would end at the NUL and test nothing beyond it. Bad bytes in a prefix, port or
    // flag still give an event, while a NUL right behind the source address makes the line
    // Skipped. The megabyte lines repeat a single piece that a parser might scan again and again.
    const std::vector<HostileCase> cases{
        {"invalid UTF-8 and control characters in a prefix",
         kKernel + "[UFW \xff\xfe\x1b[31m BLOCK\x7f] " + keys + tcpEnd, Kind::Event, Kind::NotMine,
         Kind::NotMine},
        {"a NUL after the source address",
         kKernel + "IN=eth0 OUT= SRC=203.0.113.5\0 DST=192.0.2.10 PROTO=TCP"s, Kind::Skipped, Kind::NotMine,
         Kind::NotMine},
        {"an escape sequence in a port",
         kKernel + "IN=eth0 OUT= SRC=203.0.113.5 DST=192.0.2.10 PROTO=UDP SPT=\x1b[2J DPT=53 LEN=20",
         Kind::Event, Kind::NotMine, Kind::NotMine},
        {"NULs in the middle of the front", "Dec 16\0 09:05:31 gw kernel: "s + keys, Kind::NotMine,
         Kind::NotMine, Kind::NotMine},
        {"a flag word with invalid UTF-8", kKernel + keys + "SYN\xc3 ACK\xff" + tcpEnd, Kind::Event,
         Kind::NotMine, Kind::NotMine},
        {"filterlog ports and flags of other bytes", kFilterlog + csv + "\xff\xfe,22\x01,0,S\x80\x1b,1,,0,,",
         Kind::NotMine, Kind::Event, Kind::NotMine},
        {"a pfirewall row of other bytes",
         "2026-12-16 09:05:31 DROP TCP 203.0.113.5 192.0.2.10 \xff\xfe 33\x01 52 S\x80 1 0 1 - - - RECEIVE",
         Kind::NotMine, Kind::NotMine, Kind::Event},
        {"a 1 MB kernel line of one letter", kKernel + std::string(kMegabyte, 'A'), Kind::NotMine,
         Kind::NotMine, Kind::NotMine},
        {"a 1 MB kernel line of IN=", kKernel + Repeat("IN=", kMegabyte), Kind::NotMine, Kind::NotMine,
         Kind::NotMine},
        {"a 1 MB kernel line of brackets", kKernel + "IN=eth0 OUT= " + Repeat("[", kMegabyte), Kind::Skipped,
         Kind::NotMine, Kind::NotMine},
        {"a 1 MB kernel line of keys", kKernel + "IN=eth0 OUT= " + Repeat("SRC=1 ", kMegabyte), Kind::Skipped,
         Kind::NotMine, Kind::NotMine},
        {"a 1 MB filterlog line of commas", kFilterlog + Repeat(",", kMegabyte), Kind::NotMine, Kind::Skipped,
         Kind::NotMine},
        {"a 1 MB RFC 5424 structured data",
         "<134>1 2026-12-16T09:05:31Z fw filterlog 1 - [" + Repeat("\\", kMegabyte), Kind::NotMine,
         Kind::NotMine, Kind::NotMine},
        {"1 MB of random bytes", RandomBytes(kMegabyte), Kind::NotMine, Kind::NotMine, Kind::NotMine},
        {"1 MB of random bytes behind a kernel front", kKernel + RandomBytes(kMegabyte), Kind::NotMine,
         Kind::NotMine, Kind::NotMine},
    };
    const LogClock clock(kAnchor, kUtc);
    NetfilterFormat netfilter;
    FilterlogFormat filterlog;
    PfirewallFormat pfirewall;
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Pointers to the base class let one loop drive all three formats. The format objects
        // outlive the loop over the cases, so each also reads its next line after a hostile one.
        const std::vector<std::pair<LogFormat*, Kind>> formats{
            {&netfilter, c.netfilter}, {&filterlog, c.filterlog}, {&pfirewall, c.pfirewall}};
        for (const auto& [format, kind] : formats) {
            // A fresh event for every read, so text left by another format can't pass for this
            // one's.
            LogEvent event;
            EXPECT_STREQ(KindName(format->Read(c.line, clock, event).kind), KindName(kind));
            if (kind == Kind::Event) {
                EXPECT_TRUE(HoldsOnlyBuiltText(event));
                EXPECT_EQ(event.srcIp, "203.0.113.5");
            }
        }
    }
}

} // namespace
