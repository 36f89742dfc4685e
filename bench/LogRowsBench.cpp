// SPDX-License-Identifier: GPL-3.0-or-later
// What making the list's rows of log events costs: a million events as the log readers hand them
// over (TCP SYNs, late ACKs, UDP, ICMP and ICMPv6 over IPv4 and IPv6, a few repeats, ten events a
// second in time order), made into rows in batches as a worker would; per row the time, and the
// bytes each row keeps (EventRow::HeapBytes + sizeof). Run a Release build:
//   corvane_bench_logrows --benchmark_counters_tabular=true
#include "EventRow.h"
#include "LogRows.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace corvane;

constexpr std::size_t kBatchRows = 4096;

std::string Address(std::mt19937& random, bool v6)
{
    std::uniform_int_distribution<int> part(1, 254);
    if (v6) {
        char text[48];
        std::snprintf(text, sizeof text, "2001:db8:%x::%x", part(random), part(random) * 256 + part(random));
        return text;
    }
    return std::to_string(part(random)) + '.' + std::to_string(part(random)) + '.' +
           std::to_string(part(random)) + '.' + std::to_string(part(random));
}

/// `count` events of 16 December 2026 onwards, ten a second, logged one hour east of UTC.
std::vector<logs::LogEvent> MakeEvents(std::size_t count)
{
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> port(1, 65535);
    const std::int64_t start = 1'797'408'000; // 2026-12-16 08:00:00 UTC
    std::vector<logs::LogEvent> events(count);
    for (std::size_t i = 0; i < count; ++i) {
        logs::LogEvent& event = events[i];
        event.instant = {start + static_cast<std::int64_t>(i / 10), static_cast<std::int32_t>(i % 10 * 100),
                         3600};
        const int kind = percent(random);
        const bool v6 = percent(random) < 20;
        event.srcIp = Address(random, v6);
        event.dstIp = v6 ? "2001:db8::10" : "192.0.2.10"; // the user's own address, row after row
        if (kind < 60) {
            event.proto = "TCP";
            event.srcPort = std::to_string(port(random));
            event.dstPort = std::to_string(port(random) % 1024);
            // One letter as a character: GCC 12 warns wrongly (-Wrestrict) on a one-letter text.
            event.tcpFlags.assign(1, kind < 50 ? 'S' : 'A');
        } else if (kind < 90) {
            event.proto = "UDP";
            event.srcPort = std::to_string(port(random));
            event.dstPort = kind < 62 ? "137" : std::to_string(port(random));
        } else {
            event.proto = v6 ? "58" : "ICMP";
            event.srcPort = v6 ? "128" : "8";
            event.dstPort.assign(1, '0');
        }
        event.count = kind % 17 == 0 ? 2 : 1;
    }
    return events;
}

/// Makes the rows in batches, as a worker hands them to the list, and keeps them as the list does.
std::vector<EventRow> MakeRows(const std::vector<logs::LogEvent>& events, const std::vector<EventRow>& listed)
{
    LogLoadRules rules;
    ReportOptions options;
    options.sources = "10.0.0.0/8\n172.16.0.0/12\n192.168.0.0/16\n";
    options.ports = "1900, 5353";
    rules.exclusions = ReportExclusions::From(options);
    LogRowMaker maker(listed, rules, RegionalSettings::EnglishUnitedStates());
    std::vector<EventRow> list;
    list.reserve(events.size());
    for (std::size_t begin = 0; begin < events.size(); begin += kBatchRows) {
        const std::size_t end = std::min(events.size(), begin + kBatchRows);
        maker.Add(std::span(events).subspan(begin, end - begin), list);
    }
    return list;
}

void BM_LogRows(benchmark::State& state)
{
    // The user's zone: a real one with daylight-saving time, as most users have.
    setenv("TZ", "Europe/Berlin", 1);
    const auto count = static_cast<std::size_t>(state.range(0));
    const bool again = state.range(1) != 0;
    const std::vector<logs::LogEvent> events = MakeEvents(count);
    // Read again: the list already holds every event, so each one is looked up and none is added.
    const std::vector<EventRow> listed = again ? MakeRows(events, {}) : std::vector<EventRow>{};

    std::size_t rows = 0;
    std::size_t kept = 0;
    for (auto _ : state) {
        std::vector<EventRow> list = MakeRows(events, listed);
        state.PauseTiming();
        rows = list.size();
        kept = 0;
        for (const EventRow& row : list) {
            kept += row.HeapBytes() + sizeof(EventRow);
        }
        list = {};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
    state.counters["rows"] = static_cast<double>(rows);
    // CPU time per event (shown with its SI prefix: "700n" is 700 ns).
    state.counters["s/event"] =
        benchmark::Counter(static_cast<double>(count),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    if (rows > 0) {
        state.counters["B/row kept"] = static_cast<double>(kept) / static_cast<double>(rows);
    }
    state.counters["sizeof row"] = sizeof(EventRow);
    state.SetLabel(again ? "read again: every event already listed" : "first read");
}
BENCHMARK(BM_LogRows)
    ->Args({1'000'000, 0})
    ->Args({1'000'000, 1})
    ->ArgNames({"events", "again"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

/// What the list's thread spends when a read starts with a million rows from logs in the list:
/// copying what makes each alike (the rest is the worker's).
void BM_ListedSnapshot(benchmark::State& state)
{
    setenv("TZ", "Europe/Berlin", 1);
    const std::vector<EventRow> listed = MakeRows(MakeEvents(static_cast<std::size_t>(state.range(0))), {});
    for (auto _ : state) {
        const ListedLogEvents snapshot(listed);
        benchmark::DoNotOptimize(snapshot.size());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * listed.size()));
    state.counters["rows"] = static_cast<double>(listed.size());
}
BENCHMARK(BM_ListedSnapshot)->Arg(1'000'000)->ArgName("rows")->Unit(benchmark::kMillisecond);

/// The bytes a row keeps for one event as a pasted display line and as a log line: the same
/// addresses and ports (a display row's Src Port has a blank in front), the log row with its flag.
void BM_RowBytes(benchmark::State& state)
{
    const RegionalSettings settings = RegionalSettings::EnglishUnitedStates();
    const TDateTime instant = CombineDateTime(EncodeDate(2026, 12, 16), EncodeTime(9, 5, 31, 250));
    const std::string_view dateTime = "12/16/2026 09:05:31.250";
    const LogRecordFacts facts{1'797'408'331, 250, 3600, 1, "S"};
    std::size_t display = 0;
    std::size_t log = 0;
    for (auto _ : state) {
        const EventRow displayRow = EventRow::Loaded(
            {dateTime, "TCP", "203.0.113.45", " 43210", "192.0.2.10", "22"}, instant, 22, settings);
        const EventRow logRow = EventRow::FromLog(
            {dateTime, "TCP", "203.0.113.45", "43210", "192.0.2.10", "22"}, instant, 22, settings, facts);
        display = displayRow.HeapBytes() + sizeof(EventRow);
        log = logRow.HeapBytes() + sizeof(EventRow);
        benchmark::DoNotOptimize(display);
        benchmark::DoNotOptimize(log);
    }
    state.counters["B display row"] = static_cast<double>(display);
    state.counters["B log row"] = static_cast<double>(log);
}
BENCHMARK(BM_RowBytes);

} // namespace

BENCHMARK_MAIN();
