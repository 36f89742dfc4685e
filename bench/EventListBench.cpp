// SPDX-License-Identifier: GPL-3.0-or-later
// Speed of the event list's model on a million rows: a load in one bracket, a sort by each
// column, Scrub with half the rows unchecked (alone, and in a view with every row selected),
// checking every row, and Clear.
#include "DateTimeText.h"
#include "EventListModel.h"
#include "EventListView.h"
#include "RegionalSettings.h"
#include "StatusSink.h"

#include <QApplication>
#include <QItemSelection>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 1'000'000;

/// Counts the gauge steps so that none of them is optimised away.
class CountingStatus final : public corvane::StatusSink
{
public:
    void SetStatusText(std::string_view) override {}
    void ShowGauge() override {}
    void SetGaugePosition(unsigned position) override { sum += position; }
    void HideGauge() override {}
    unsigned long long sum = 0;
};

/// Rows as a paste of a Fenwatch batch leaves them: instants a second or so apart over days (with
/// their readings), a few protocols, many addresses; TCP and UDP source ports with their leading
/// blank, other protocols with the source address's trailing blank and token ports.
std::vector<corvane::EventRow> MakeRows(int count)
{
    const corvane::RegionalSettings settings = corvane::RegionalSettings::EnglishUnitedStates();
    std::mt19937 random(42);
    std::vector<corvane::EventRow> rows;
    rows.reserve(static_cast<std::size_t>(count));
    const char* protos[] = {"TCP", "UDP", "ICMP"};
    for (int i = 0; i < count; ++i) {
        const int day = 1 + static_cast<int>(random() % 28);
        const unsigned seconds = random() % 86400;
        const int millisecond = static_cast<int>(random() % 1000);
        const corvane::TDateTime instant = corvane::CombineDateTime(
            corvane::EncodeDate(2006, 12, day),
            corvane::EncodeTime(static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                                static_cast<int>(seconds % 60), millisecond));
        const std::string dateTime = corvane::FormatDisplayDateTime(instant, settings);
        const std::string_view proto = protos[random() % 3];
        const bool tcpOrUdp = proto != "ICMP";
        std::string srcIp = std::to_string(random() % 224) + "." + std::to_string(random() % 256) + "." +
                            std::to_string(random() % 256) + "." + std::to_string(random() % 256);
        const std::string destIp = "192.168.1." + std::to_string(random() % 16);
        // Appended, not " " + text: GCC 12 warns falsely (-Wrestrict) on that concatenation.
        std::string srcPort(1, ' ');
        srcPort += std::to_string(1024 + random() % 64000);
        const int port = random() % 2 ? 80 : static_cast<int>(random() % 1024);
        std::string destPort = std::to_string(port);
        if (!tcpOrUdp) {
            srcIp += ' ';
            srcPort = "8";
            destPort = "0";
        }
        rows.push_back(corvane::EventRow::Loaded({dateTime, proto, srcIp, srcPort, destIp, destPort}, instant,
                                                 tcpOrUdp ? std::optional<std::int32_t>(port) : std::nullopt,
                                                 settings));
    }
    return rows;
}

const std::vector<corvane::EventRow>& Rows()
{
    static const std::vector<corvane::EventRow> rows = MakeRows(kRows);
    return rows;
}

std::unique_ptr<EventListModel> LoadedModel()
{
    auto model = std::make_unique<EventListModel>(corvane::RegionalSettings::EnglishUnitedStates());
    model->SetCollationLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    model->BeginListUpdate();
    for (const corvane::EventRow& row : Rows()) {
        model->AppendRow(row);
    }
    model->EndListUpdate();
    return model;
}

void BM_AppendInABracket(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<EventListModel>(corvane::RegionalSettings::EnglishUnitedStates());
        std::vector<corvane::EventRow> rows = Rows();
        state.ResumeTiming();
        model->BeginListUpdate();
        for (corvane::EventRow& row : rows) {
            model->AppendRow(std::move(row));
        }
        model->ResortList();
        model->EndListUpdate();
        benchmark::DoNotOptimize(model->rowCount());
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AppendInABracket)->Unit(benchmark::kMillisecond);

void BM_SortByColumn(benchmark::State& state)
{
    const int column = static_cast<int>(state.range(0));
    auto model = LoadedModel();
    for (auto _ : state) {
        model->ClickHeader(column); // alternates descending and ascending after the first
    }
    state.SetLabel(model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
}
BENCHMARK(BM_SortByColumn)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

/// A loaded model with every other row unchecked, as Scrub finds it.
auto HalfUncheckedModel()
{
    auto model = LoadedModel();
    QItemSelection everyOther;
    for (int row = 0; row < kRows; row += 2) {
        everyOther.select(model->index(row, 0), model->index(row, 0));
    }
    model->SetChecked(everyOther, false);
    return model;
}

void BM_ScrubHalfUnchecked(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto model = HalfUncheckedModel();
        CountingStatus status;
        state.ResumeTiming();
        benchmark::DoNotOptimize(model->ScrubUnchecked(status));
        benchmark::DoNotOptimize(status.sum);
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScrubHalfUnchecked)->Unit(benchmark::kMillisecond);

// Ctrl+A, then Scrub of every other row: what the view and its selection add to the removal.
// "selected" counts the rows still selected afterwards (all of them when the selection survives).
void BM_ScrubHalfUncheckedAllSelected(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto model = HalfUncheckedModel();
        EventListView view;
        view.setModel(model.get());
        view.resize(700, 400);
        view.show();
        QCoreApplication::processEvents();
        view.selectAll();
        CountingStatus status;
        state.ResumeTiming();
        benchmark::DoNotOptimize(model->ScrubUnchecked(status));
        QCoreApplication::processEvents();
        state.PauseTiming();
        state.counters["selected"] = static_cast<double>(view.selectionModel()->selectedRows().size());
        view.setModel(nullptr);
        model.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScrubHalfUncheckedAllSelected)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SetCheckedAllRows(benchmark::State& state)
{
    auto model = LoadedModel();
    const QItemSelection all(model->index(0, 0), model->index(kRows - 1, EventListModel::ColumnCount - 1));
    bool checked = false;
    for (auto _ : state) {
        model->SetChecked(all, checked);
        checked = !checked;
    }
}
BENCHMARK(BM_SetCheckedAllRows)->Unit(benchmark::kMillisecond);

void BM_Clear(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto model = LoadedModel();
        state.ResumeTiming();
        model->Clear();
        benchmark::DoNotOptimize(model->rowCount());
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Clear)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // QCollator and QLocale need no window; an offscreen application keeps the run headless.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
