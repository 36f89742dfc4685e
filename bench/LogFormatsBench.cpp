// SPDX-License-Identifier: GPL-3.0-or-later
// How fast each log format reads its lines, and the dispatcher with every format reads a kernel
// log: lines per second, so the time for a million lines is 1e6 / items_per_second.
//
// The kernel lines imitate ufw on a busy host (about 250 bytes each, with MAC, an uptime stamp and
// varied addresses and ports), with a few other kernel messages between them; the filterlog and
// pfirewall.log lines are those firewalls' TCP rows. Run a Release build:
//   corvane_bench_logformats --benchmark_counters_tabular=true
#include "FilterlogFormat.h"
#include "LogReader.h"
#include "NetfilterFormat.h"
#include "PfirewallFormat.h"

#include <benchmark/benchmark.h>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace corvane::logs;

// Times three log formats one by one, then the dispatcher over the same kernel lines. The
// generators draw from fixed seeds, and function-local statics keep their work out of the timed
// loops. ReadEachLine hands each line straight to a format's Read, while the last benchmark joins
// the kernel lines and drives a LogReader through Feed and then Finish, so setting it beside
// BM_Netfilter shows what the dispatching adds.
constexpr int kLines = 100000;

std::string Number(std::mt19937& random, int from, int to)
{
    // Both ends are inclusive, and from must not exceed to. Each call advances the caller's
    // generator, so adding or removing one changes the values drawn after it.
    return std::to_string(std::uniform_int_distribution<int>(from, to)(random));
}

std::vector<std::string> KernelLines()
{
    std::mt19937 random(16);
    std::vector<std::string> lines;
    lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i) {
        // The tens digit is (i % 60) / 10, so i = 125 leaves 5 and gives "05". The minute stays
        // fixed, so the stamps jump back from :59 to :00.
        const std::string second{static_cast<char>('0' + i % 60 / 10), static_cast<char>('0' + i % 60 % 10)};
        const std::string front =
            "Dec 16 09:05:" + second + " gw kernel: [463490." + Number(random, 100000, 999999) + "] ";
        // Taken at i = 49, 99 and so on, 2,000 lines in all. Each would also have passed the IPv6
        // test below, which leaves 8,000 IPv6 lines rather than 10,000.
        if (i % 50 == 49) {
            lines.push_back(front + "e1000e 0000:00:1f.6 eth0: NIC Link is Up 1000 Mbps Full Duplex");
            continue;
        }
        const bool v6 = i % 10 == 9;
        // A draw of 417 becomes the group "0417", keeping four digits per group. Both branches end
        // in a space because the protocol part follows directly.
        const std::string addresses =
            v6 ? "SRC=2001:0db8:0000:0000:0000:0000:0000:" + std::string("0") + Number(random, 100, 999) +
                     " DST=2001:0db8:0000:0001:0000:0000:0000:000a LEN=80 TC=0 HOPLIMIT=57 FLOWLBL=0 "
               : "SRC=203.0." + Number(random, 0, 255) + "." + Number(random, 1, 254) +
                     " DST=192.0.2.10 LEN=60 TOS=0x00 PREC=0x00 TTL=" + Number(random, 30, 250) +
                     " ID=" + Number(random, 0, 65535) + " DF ";
        // The periods 7 and 10 share no factor, so UDP occurs over IPv6 too, as at i = 59. A UDP
        // line carries LEN twice, first for the packet and then for the datagram.
        const std::string protocol = i % 7 == 3 ? "PROTO=UDP SPT=" + Number(random, 1024, 65535) +
                                                      " DPT=" + Number(random, 1, 1024) + " LEN=40"
                                                : "PROTO=TCP SPT=" + Number(random, 1024, 65535) +
                                                      " DPT=" + Number(random, 1, 1024) +
                                                      " WINDOW=64240 RES=0x00 SYN URGP=0";
        lines.push_back(front + "[UFW BLOCK] IN=eth0 OUT= MAC=00:00:5e:00:53:01:00:00:5e:00:53:02:08:00 " +
                        addresses + protocol);
    }
    return lines;
}

std::vector<std::string> FilterlogLines()
{
    std::mt19937 random(17);
    std::vector<std::string> lines;
    lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i) {
        lines.push_back(
            "Dec 16 09:05:31 fw filterlog[41732]: 5,,,1000000103,igb0,match,block,in,4,0x0,,242," +
            Number(random, 0, 65535) + ",0,DF,6,tcp,60,203.0." + Number(random, 0, 255) + "." +
            Number(random, 1, 254) + ",192.0.2.10," + Number(random, 1024, 65535) + "," +
            Number(random, 1, 1024) + ",0,S,3170941829,,64240,,mss;sackOK;TS;nop;wscale");
    }
    return lines;
}

std::vector<std::string> PfirewallLines()
{
    std::mt19937 random(18);
    std::vector<std::string> lines;
    lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i) {
        lines.push_back("2026-12-16 09:05:31 DROP TCP 203.0." + Number(random, 0, 255) + "." +
                        Number(random, 1, 254) + " 192.0.2.10 " + Number(random, 1024, 65535) + " " +
                        Number(random, 1, 1024) + " 52 S 3170941829 0 64240 - - - RECEIVE 4");
    }
    return lines;
}

const FixedZone kZone(3600);
// The kernel and filterlog stamps have no year. A fixed anchor about a day after them keeps the
// run independent of today's date.
const std::int64_t kAnchor = 1797508800; // 2026-12-17 12:00 UTC

template <typename Format> void ReadEachLine(benchmark::State& state, const std::vector<std::string>& lines)
{
    const LogClock clock(kAnchor, kZone);
    Format format;
    LogEvent event;
    std::size_t bytes = 0;
    std::int64_t events = 0;
    for (auto _ : state) {
        for (const std::string& line : lines) {
            events += format.Read(line, clock, event).kind == LineOutcome::Kind::Event;
            // The 1 stands for the newline the stored lines lack. This sum already spans all
            // iterations, so it is reported below without multiplying, unlike the item count.
            bytes += line.size() + 1;
        }
    }
    benchmark::DoNotOptimize(events);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_Netfilter(benchmark::State& state)
{
    // The library may call this function several times while it settles the iteration count; the
    // static builds the lines only once.
    static const std::vector<std::string> lines = KernelLines();
    ReadEachLine<NetfilterFormat>(state, lines);
}
BENCHMARK(BM_Netfilter)->Unit(benchmark::kMillisecond);

void BM_Filterlog(benchmark::State& state)
{
    static const std::vector<std::string> lines = FilterlogLines();
    ReadEachLine<FilterlogFormat>(state, lines);
}
BENCHMARK(BM_Filterlog)->Unit(benchmark::kMillisecond);

void BM_Pfirewall(benchmark::State& state)
{
    static const std::vector<std::string> lines = PfirewallLines();
    ReadEachLine<PfirewallFormat>(state, lines);
}
BENCHMARK(BM_Pfirewall)->Unit(benchmark::kMillisecond);

class NullSink final : public LogEventSink
{
public:
    // Reading one field of each event gives the loop a result to keep, which DoNotOptimize then
    // consumes.
    void OnEvent(const LogEvent& event) override { ports += event.dstPort.size(); }
    std::size_t ports = 0;
};

/// A kernel log as one text through the dispatcher with every format, the kernel's first: what a
/// file read costs beyond reading its bytes.
void BM_KernelLogThroughTheReader(benchmark::State& state)
{
    static const std::string text = [] {
        std::string joined;
        for (const std::string& line : KernelLines()) {
            joined += line;
            joined += '\n';
        }
        return joined;
    }();
    const LogClock clock(kAnchor, kZone);
    NullSink sink;
    for (auto _ : state) {
        // Finish ends a reader's input, so each iteration needs a new one, and its construction is
        // part of the measured time.
        LogReader reader(clock, sink);
        reader.Feed(text);
        reader.Finish();
    }
    benchmark::DoNotOptimize(sink.ports);
    state.SetItemsProcessed(state.iterations() * kLines);
    // The text already contains its newlines, so this byte rate is comparable with the one from
    // ReadEachLine.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_KernelLogThroughTheReader)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
