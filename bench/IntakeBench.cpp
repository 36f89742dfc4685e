// SPDX-License-Identifier: GPL-3.0-or-later
// How fast a large paste goes through the loading pass, and what each loaded row costs in memory.
//
// The lines imitate Fenwatch's display: TCP and UDP lines (some with a "<a:b>" token), ICMP lines
// with and without a token, a few NETBIOS name-service events that the pass drops, in a UTC block
// or a local-time block. Run a Release build:
//   corvane_bench_intake --benchmark_counters_tabular=true
#include "AddEvents.h"
#include "EventRow.h"
#include "ParseEventLine.h"
#include "ReportOptions.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using namespace corvane;

/// The list as a plain vector: what the pass itself costs, without a view model behind it.
class VectorList : public EventList
{
public:
    std::size_t RowCount() const override { return m_rows.size(); }
    void AppendRow(EventRow row) override { m_rows.push_back(std::move(row)); }
    void RemoveRow(std::size_t index) override
    {
        m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(index));
    }
    void SetDateTimeCaption(std::string_view) override {}
    void BeginListUpdate() override {}
    void EndListUpdate() override {}
    void ResortList() override {}

    std::size_t Capacity() const { return m_rows.capacity(); }

private:
    std::vector<EventRow> m_rows;
};

class NullStatus : public StatusSink
{
public:
    void SetStatusText(std::string_view) override {}
    void ShowGauge() override {}
    void SetGaugePosition(unsigned) override {}
    void HideGauge() override {}
};

class QuietWindow : public LoadWindow
{
public:
    std::string LastEventText() const override { return {}; }
    bool Toss137Checked() const override { return true; }
    OlderEventAnswer AskKeepOlderEvent() override { return OlderEventAnswer::Ok; }
};

/// A window whose Report Options hold back a few networks and the noisy broadcast ports, as a
/// user's would: every row is then looked up in both tables.
class ExcludingWindow : public QuietWindow
{
public:
    ExcludingWindow()
    {
        ReportOptions options;
        options.sources = "# our scanners\n10.0.0.0/8\n172.16.0.0/12\n192.168.0.0/16\n"
                          "203.0.113.0/24\n198.51.100.10-198.51.100.99\n2001:db8::/32\n"
                          "100.64.0.0/10\n192.0.2.77\n";
        options.ports = "137-139, 1900, 5353";
        m_exclusions = ReportExclusions::From(options);
    }
    const ReportExclusions& Exclusions() const override { return m_exclusions; }

private:
    ReportExclusions m_exclusions;
};

std::string Address(std::mt19937& random)
{
    std::uniform_int_distribution<int> octet(1, 254);
    return std::to_string(octet(random)) + '.' + std::to_string(octet(random)) + '.' +
           std::to_string(octet(random)) + '.' + std::to_string(octet(random));
}

std::string TwoDigits(int value)
{
    return value < 10 ? '0' + std::to_string(value) : std::to_string(value);
}

/// `count` event lines in time order, all UTC or all local, optionally with non-ASCII text.
std::vector<std::string> MakeLines(std::size_t count, bool utc, bool nonAscii = false)
{
    std::mt19937 random(20060314);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> port(1, 65535);
    std::vector<std::string> lines;
    lines.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t second = i / 10;
        std::string line = "3/" + std::to_string(14 + second / 86400) + "/2006 " +
                           TwoDigits(second / 3600 % 24) + ':' + TwoDigits(second / 60 % 60) + ':' +
                           TwoDigits(second % 60) + '.' + std::to_string(100 + i % 900);
        line += utc ? " UTC  -  (" : "  -  (";
        const int kind = percent(random);
        const bool token = percent(random) < 50;
        if (kind < 40 || kind >= 95) {
            const bool udp = kind >= 70;
            // One line in twenty is a NETBIOS name-service event, which the pass drops.
            const int destPort = kind >= 95 ? 137 : port(random);
            line += udp ? "UDP) " : "TCP) ";
            line += token ? "<0:0> " : "";
            line += Address(random) + " : " + std::to_string(port(random)) + "  >>>  " + Address(random) +
                    " : " + std::to_string(destPort);
        } else if (kind < 70) {
            line += "UDP) " + Address(random) + " : " + std::to_string(port(random)) + "  >>>  " +
                    Address(random) + " : " + std::to_string(port(random));
        } else {
            line += "ICMP) ";
            line += token ? "<8:0> " : "";
            line += Address(random) + "  >>>  " + Address(random);
        }
        if (nonAscii) {
            line += " (Zürich → Genève)";
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

std::size_t ResidentBytes()
{
    long size = 0;
    long resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

std::size_t LoadInto(VectorList& list, const std::vector<std::string_view>& views, bool excluding = false)
{
    QuietWindow quiet;
    ExcludingWindow excludingWindow;
    LoadWindow& window = excluding ? static_cast<LoadWindow&>(excludingWindow) : quiet;
    NullStatus status;
    ZoneSuffixes zones;
    const RegionalSettings settings = RegionalSettings::EnglishUnitedStates();
    AddEvents(views, window, list, status, zones, settings, [] { return 0.0; });
    return list.RowCount();
}

void BM_ParseEventLine(benchmark::State& state)
{
    const bool nonAscii = state.range(0) != 0;
    const std::vector<std::string> lines = MakeLines(10000, false, nonAscii);
    const RegionalSettings settings = RegionalSettings::EnglishUnitedStates();
    std::size_t bytes = 0;
    for (const auto& line : lines) {
        bytes += line.size();
    }
    for (auto _ : state) {
        for (const auto& line : lines) {
            benchmark::DoNotOptimize(ParseEventLine::InstantStep(line, settings));
            const EventFields fields = ParseEventLine::FieldStep(line);
            benchmark::DoNotOptimize(fields.destPort().data());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.SetLabel(nonAscii ? "non-ASCII lines" : "ASCII lines");
}
BENCHMARK(BM_ParseEventLine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_AddEvents(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    const bool utc = state.range(1) != 0;
    const std::vector<std::string> lines = MakeLines(count, utc);
    const std::vector<std::string_view> views(lines.begin(), lines.end());

    // One untimed pass to measure what the loaded rows hold on to.
    {
        // Hands freed pages back first, so that the resident growth counts only the new rows.
        malloc_trim(0);
        const std::size_t heapBefore = HeapInUse();
        const std::size_t residentBefore = ResidentBytes();
        VectorList list;
        const std::size_t rows = LoadInto(list, views);
        const double heap = static_cast<double>(HeapInUse() - heapBefore);
        const double slots = static_cast<double>(list.Capacity() * sizeof(EventRow));
        state.counters["rows"] = static_cast<double>(rows);
        state.counters["B/row heap"] = heap / static_cast<double>(rows);
        state.counters["B/row texts"] = (heap - slots) / static_cast<double>(rows);
        state.counters["B/row RSS"] =
            static_cast<double>(ResidentBytes() - residentBefore) / static_cast<double>(rows);
        state.counters["sizeof row"] = sizeof(EventRow);
    }

    for (auto _ : state) {
        auto list = std::make_unique<VectorList>();
        benchmark::DoNotOptimize(LoadInto(*list, views));
        // Freeing the rows is the list's business, not the pass's.
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
    state.SetLabel(utc ? "UTC block" : "local-time block");
}
BENCHMARK(BM_AddEvents)
    ->ArgsProduct({{100'000, 1'000'000}, {0, 1}})
    ->ArgNames({"lines", "utc"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

/// The same UTC paste with Report Options that exclude sources and ports: what the lookups add.
void BM_AddEventsExcluding(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::vector<std::string> lines = MakeLines(count, true);
    const std::vector<std::string_view> views(lines.begin(), lines.end());
    for (auto _ : state) {
        auto list = std::make_unique<VectorList>();
        benchmark::DoNotOptimize(LoadInto(*list, views, true));
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
    state.SetLabel("UTC block, sources and ports excluded");
}
BENCHMARK(BM_AddEventsExcluding)
    ->Arg(1'000'000)
    ->ArgName("lines")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
