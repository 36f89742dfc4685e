// SPDX-License-Identifier: GPL-3.0-or-later
// How fast "Preview Report…" answers on a large list, beside composing every record (what Send
// does first). The rows are made as the loading pass makes them: TCP, UDP and ICMP events a
// quarter second apart, in list order, to random destinations (the worst case for masking) or to
// the user's own address, as a firewall logs them. Run a Release build:
//   corvane_bench_preview --benchmark_counters_tabular=true
#include "DateTimeText.h"
#include "EventRow.h"
#include "ReportComposition.h"
#include "ReportPreview.h"

#include <benchmark/benchmark.h>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace corvane;

const RegionalSettings kUs = RegionalSettings::EnglishUnitedStates();

std::string Address(std::mt19937& random)
{
    std::uniform_int_distribution<int> octet(1, 254);
    return std::to_string(octet(random)) + '.' + std::to_string(octet(random)) + '.' +
           std::to_string(octet(random)) + '.' + std::to_string(octet(random));
}

/// Made once per kind and kept, so that every figure reads rows laid out in memory as a paste
/// leaves them.
const std::vector<EventRow>& Rows(std::size_t count, bool ownAddress)
{
    static std::vector<EventRow> made[2];
    std::vector<EventRow>& rows = made[ownAddress ? 1 : 0];
    if (rows.size() != count) {
        rows.clear();
        rows.reserve(count);
        std::mt19937 random(20061214);
        std::uniform_int_distribution<int> percent(0, 99);
        std::uniform_int_distribution<int> port(1, 65535);
        const TDateTime start = EncodeDate(2006, 3, 1);
        for (std::size_t i = 0; i < count; ++i) {
            const TDateTime instant = start + static_cast<double>(i) / 4 / 86400;
            const std::string dateTime = FormatDisplayDateTime(instant, kUs);
            const int kind = percent(random);
            if (kind < 70) {
                const int destPort = port(random);
                const std::string src = Address(random);
                const std::string srcPort = ' ' + std::to_string(port(random));
                const std::string dest = ownAddress ? "198.51.100.7" : Address(random);
                const std::string destText = std::to_string(destPort);
                rows.push_back(
                    EventRow::Loaded({dateTime, kind < 45 ? "TCP" : "UDP", src, srcPort, dest, destText},
                                     instant, destPort, kUs));
            } else {
                const std::string src = Address(random) + ' ';
                const std::string dest = ownAddress ? "198.51.100.7" : Address(random);
                rows.push_back(
                    EventRow::Loaded({dateTime, "ICMP", src, "", dest, ""}, instant, std::nullopt, kUs));
            }
        }
    }
    return rows;
}

SendForm Form(bool mask)
{
    SendForm form;
    form.host = "127.0.0.1";
    form.to = "reports@dshield.example";
    form.from = "reporter@example.org";
    form.authorId = "12345";
    form.subjectZone = " TZ + 00:00";
    form.recordZone = " +00:00";
    form.maskAddress = mask;
    return form;
}

void BM_PreviewReport(benchmark::State& state)
{
    const std::vector<EventRow>& rows = Rows(static_cast<std::size_t>(state.range(0)), state.range(2) != 0);
    const SendForm form = Form(state.range(1) != 0);
    for (auto _ : state) {
        const ReportPreview preview = PreviewReport(rows, form, kUs);
        benchmark::DoNotOptimize(preview.mails);
    }
    state.counters["ns/row"] =
        benchmark::Counter(static_cast<double>(rows.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PreviewReport)
    ->ArgNames({"rows", "mask", "own"})
    ->Args({1000000, 0, 0})
    ->Args({1000000, 1, 0})
    ->Args({1000000, 1, 1})
    ->Unit(benchmark::kMillisecond);

void BM_ComposeReport(benchmark::State& state)
{
    const std::vector<EventRow>& rows = Rows(static_cast<std::size_t>(state.range(0)), false);
    for (auto _ : state) {
        std::vector<std::string> body;
        ComposeReport(rows, "12345", 0, " +00:00", kUs, body, {});
        benchmark::DoNotOptimize(body.data());
    }
    state.counters["ns/row"] =
        benchmark::Counter(static_cast<double>(rows.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ComposeReport)->ArgNames({"rows"})->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
