// SPDX-License-Identifier: GPL-3.0-or-later
// Once the reader and the formats have seen a few lines, reading more lines of every kind
// allocates nothing: the event's strings keep their capacity and the formats cut views.
#include "AllocationCounter.h"
#include "LineCases.h"
#include "LogReader.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace corvane::logs;
using namespace corvane::logs::testing;

namespace {

// Keeps totals rather than the events themselves: copying an event into a container, as a sink for
// comparing events would, could allocate inside the counted stretch and be blamed on the reader.
class CountingSink final : public LogEventSink
{
public:
    void OnEvent(const LogEvent& event) override
    {
        ++events;
        bytes += event.srcIp.size();
    }
    std::size_t events = 0;
    std::size_t bytes = 0;
};

/// Lines of every format and outcome, their values varied with `n`.
std::vector<std::string> Lines(int n)
{
    // For the test's n of 0 to 199 this gives 1024 to 1223, so the port keeps four digits in each
    // batch.
    const std::string port = std::to_string(1024 + n);
    // Stays within 1 to 250, so it is valid as the last octet of an IPv4 address. It has at most
    // three digits, which the zero padding to a four-digit IPv6 group below relies on: n = 0 gives
    // "0001", n = 199 gives "0200".
    const std::string host = std::to_string(n % 250 + 1);
    // Order matters here: the "last message repeated" line refers to what came before it, and the
    // #Fields line names the columns of the two DROP lines after it. Seven of the twelve lines are
    // events; adding or removing a blocked packet changes the total the test expects.
    return {
        "Dec 16 09:05:31 gw kernel: [463490.251762] [UFW BLOCK] IN=eth0 OUT= "
        "MAC=00:00:5e:00:53:01:00:00:5e:00:53:02:08:00 SRC=203.0.113." +
            host + " DST=192.0.2.10 LEN=60 TOS=0x00 PREC=0x00 TTL=50 ID=54321 DF PROTO=TCP SPT=" + port +
            " DPT=22 WINDOW=64240 RES=0x00 SYN URGP=0",
        "2026-12-16T09:05:32.123456+01:00 gw kernel: [UFW BLOCK] IN=eth0 OUT= "
        "SRC=2001:0db8:0000:0000:0000:0000:0000:" +
            std::string(4 - host.size(), '0') + host +
            " DST=2001:0db8:0000:0001:0000:0000:0000:000a LEN=80 TC=0 HOPLIMIT=57 FLOWLBL=0 PROTO=ICMPv6 "
            "TYPE=128 "
            "CODE=0 ID=1 SEQ=" +
            port,
        "Dec 16 09:05:33 gw kernel: message repeated 2 times: [ [UFW BLOCK] IN=eth0 OUT= SRC=198.51.100." +
            host + " DST=192.0.2.10 LEN=40 PROTO=UDP SPT=" + port + " DPT=137 LEN=20]",
        "Dec 16 09:05:33 gw last message repeated 3 times",
        "Dec 16 09:05:34 gw kernel: [UFW ALLOW] IN=eth0 OUT= SRC=198.51.100.7 DST=192.0.2.10 PROTO=TCP SPT=" +
            port,
        "Dec 16 09:05:35 gw kernel: usb 1-1: new high-speed USB device number " + host,
        "Dec 16 09:05:36 fw filterlog[41732]: "
        "5,,,1000000103,igb0,match,block,in,4,0x0,,242,54321,0,DF,6,tcp,60,"
        "203.0.113." +
            host + ",192.0.2.10," + port + ",22,0,SA,1,,64240,,mss",
        "<134>1 2026-12-16T09:05:37+01:00 opn filterlog 1 - [meta sequenceId=\"" + port +
            "\"] 5,,,1,vtnet0,match,block,in,6,0x00,0x00000,57,ipv6-icmp,58,32,2001:db8::" + host +
            ",2001:db8::a,datalength=24,neighbrsol,0,,,",
        "#Fields: date time action protocol src-ip dst-ip src-port dst-port size tcpflags tcpsyn tcpack "
        "tcpwin "
        "icmptype icmpcode info path pid",
        "2026-12-16 09:05:38 DROP TCP 203.0.113." + host + " 192.0.2.10 " + port +
            " 3389 52 S 12345 0 64240 - - - RECEIVE 4",
        "2026-12-16 09:05:39 DROP ICMP 203.0.113." + host + " 192.0.2.10 - - 60 - - - - 8 0 - RECEIVE 4",
        "",
    };
}

TEST(SteadyState, ReadingLinesAllocatesNothingOnceWarm)
{
    const FixedZone zone(kHour);
    // The anchor is the day after the sample lines, so "Dec 16" without a year falls in 2026.
    const LogClock clock(Utc(2026, 12, 17, 12), zone);
    CountingSink sink;
    LogReader reader(clock, sink);

    // All texts are built before counting starts, because building them allocates.
    std::vector<std::vector<std::string>> batches;
    for (int n = 0; n < 200; ++n) {
        batches.push_back(Lines(n));
    }
    for (const std::string& line : batches.front()) {
        reader.ReadLine(line);
    }
    StartCountingAllocations();
    for (const auto& batch : batches) {
        for (const std::string& line : batch) {
            reader.ReadLine(line);
        }
    }
    // Counting stops before Finish and the checks, so nothing they allocate is included.
    const std::size_t allocations = StopCountingAllocations();
    reader.Finish();

    EXPECT_EQ(allocations, 0U);
    // Every batch gave its seven events (the warm-up batch too), so the lines were read, not skipped.
    EXPECT_EQ(sink.events, 7U * (batches.size() + 1));
}

} // namespace
