// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogLoadController.h"

#include "EventListModel.h"
#include "FirewallFormats.h"
#include "LogFile.h"
#include "LogReader.h"
#include "QtZoneRules.h"
#include "TextLines.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

// Quiet unless asked for (QT_LOGGING_RULES="corvane.logload.debug=true").
Q_LOGGING_CATEGORY(lcLogLoad, "corvane.logload", QtInfoMsg)

namespace {

/// Batches made but not yet in the list: the worker waits while this many wait, so a fast reader
/// never piles a whole log's rows up in front of the list.
constexpr std::size_t kMaxWaitingBatches = 4;
/// The longest the list goes without the rows read meanwhile while a read runs, so that a slow
/// read (a compressed log, a slow disk) still shows its rows as it goes.
constexpr qint64 kLongestUnshownMs = 2000;
/// The most rows one turn of the event loop appends to the list: some 30 ms of moving rows on a
/// busy machine, so that the turn stays well under the 100 ms after which a window feels stuck. A
/// larger step takes several turns.
constexpr std::size_t kMaxTurnRows = 131072;
/// How long after its last rows are in the list a read ends: time for the window to paint them.
constexpr int kEndDelayMs = 20;
/// How long the controller's destructor gives its worker to end (it ends at its next block of at
/// most 64 KiB). A worker stuck in a read past that is left to end on its own.
constexpr int kWorkerEndLimitMs = 2000;
/// Lines of a pasted block read between two looks at the stop flag and the gauge.
constexpr std::size_t kPastedLinesPerStep = 1024;

std::string Utf8(const QString& text)
{
    return text.toStdString();
}

} // namespace

struct LogLoadController::Job
{
    // What the worker reads: files, or a pasted block.
    std::vector<QString> files;
    std::unique_ptr<TextLines> text;
    std::string zoneId;
    std::int64_t now = 0;
    // The maker is made on the worker from these: the list's rows from logs, copied on the list's
    // thread when the read starts, and the rules.
    corvane::ListedLogEvents listed;
    corvane::LogLoadRules rules;
    corvane::RegionalSettings regional;

    std::atomic<bool> cancel{false};
    std::atomic<unsigned> percent{0};
    /// A Drain is on its way to the list's thread: the worker posts no other.
    std::atomic<bool> drainPosted{false};

    std::mutex mutex;
    std::condition_variable roomFreed;
    // Guarded by mutex.
    std::deque<std::vector<corvane::EventRow>> batches;
    bool done = false;
    std::string status;
    /// The controller to drain into; cleared when it goes, so the worker posts to nobody.
    LogLoadController* owner = nullptr;

    /// Has the owner drain in its next turn, unless that is already on its way.
    void PostDrain()
    {
        if (drainPosted.exchange(true)) {
            return;
        }
        const std::lock_guard lock(mutex);
        if (owner != nullptr) {
            LogLoadController* target = owner;
            QMetaObject::invokeMethod(
                target, [target] { target->Drain(); }, Qt::QueuedConnection);
        }
    }

    /// On the worker: hands a batch to the list's thread, waiting while enough wait there already.
    void Push(std::vector<corvane::EventRow> batch)
    {
        if (batch.empty()) {
            return;
        }
        {
            std::unique_lock lock(mutex);
            roomFreed.wait(lock, [this] {
                return batches.size() < kMaxWaitingBatches || cancel.load(std::memory_order_relaxed);
            });
            batches.push_back(std::move(batch));
        }
        PostDrain();
    }

    void SetProgress(std::uint64_t done, std::uint64_t total)
    {
        const auto position =
            static_cast<unsigned>(total == 0 ? 100 : std::min<std::uint64_t>(done * 100 / total, 100));
        if (percent.exchange(position) != position) {
            PostDrain();
        }
    }

    void Run();
};

namespace {

/// The reader's sink on the worker: makes each event's row and hands the rows over in batches.
class BatchingSink final : public corvane::logs::LogEventSink
{
public:
    BatchingSink(corvane::LogRowMaker& maker, std::function<void(std::vector<corvane::EventRow>)> push)
        : m_maker(maker), m_push(std::move(push))
    {
        m_batch.reserve(LogLoadController::kBatchRows);
    }
    void OnEvent(const corvane::logs::LogEvent& event) override
    {
        m_maker.Add(event, m_batch);
        if (m_batch.size() >= LogLoadController::kBatchRows) {
            Flush();
        }
    }
    void Flush()
    {
        std::vector<corvane::EventRow> full = std::exchange(m_batch, {});
        m_batch.reserve(LogLoadController::kBatchRows);
        m_push(std::move(full));
    }

private:
    corvane::LogRowMaker& m_maker;
    std::function<void(std::vector<corvane::EventRow>)> m_push;
    std::vector<corvane::EventRow> m_batch;
};

std::uint64_t FileBytes(const std::filesystem::path& path)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

} // namespace

void LogLoadController::Job::Run()
{
    namespace logs = corvane::logs;
    std::vector<std::string> notes;
    corvane::LogRowMaker maker(std::move(listed), rules, regional);
    BatchingSink sink(maker, [this](std::vector<corvane::EventRow> batch) { Push(std::move(batch)); });
    std::uint64_t skippedLines = 0;
    bool stopped = false;
    try {
        std::unique_ptr<logs::ZoneRules> zone = zoneId.empty() ? nullptr : logs::MakeZoneRules(zoneId);
        if (!zone) {
            zone = logs::MakeSystemZoneRules();
        }
        logs::LogReader reader(logs::LogClock(now, *zone), sink);
        if (text) {
            const auto lines = text->lines();
            std::uint64_t total = 0;
            for (const std::string_view line : lines) {
                total += line.size() + 1;
            }
            std::uint64_t read = 0;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (i % kPastedLinesPerStep == 0) {
                    if (cancel.load(std::memory_order_relaxed)) {
                        stopped = true;
                        break;
                    }
                    SetProgress(read, total);
                }
                reader.ReadLine(lines[i]);
                read += lines[i].size() + 1;
            }
            // Pasted lines are whole: a stop falls between two of them.
            reader.Finish();
        } else {
            std::vector<std::filesystem::path> paths;
            std::uint64_t total = 0;
            for (const QString& file : files) {
                paths.emplace_back(QFile::encodeName(file).toStdString());
                total += FileBytes(paths.back());
            }
            const std::vector<std::size_t> order =
                logs::OrderByFirstEvent(paths, *zone, &logs::MakeFirewallFormats);
            std::uint64_t before = 0; // bytes of the files already read
            logs::LogReadControl control;
            control.cancel = &cancel;
            control.progress = [this, &before, &total](std::uint64_t bytesRead, std::uint64_t) {
                SetProgress(before + bytesRead, total);
            };
            for (const std::size_t index : order) {
                if (cancel.load(std::memory_order_relaxed)) {
                    stopped = true;
                    break;
                }
                const std::string name = Utf8(QFileInfo(files[index]).fileName());
                const logs::LogFileResult result = logs::ReadLogFile(paths[index], *zone, reader, control);
                switch (result.outcome) {
                case logs::LogFileOutcome::Read:
                    break;
                case logs::LogFileOutcome::Stopped:
                    stopped = true;
                    break;
                case logs::LogFileOutcome::CannotOpen:
                    notes.push_back("Error - Cannot open '" + name + "': " + result.reason);
                    break;
                case logs::LogFileOutcome::NotText:
                    notes.push_back("'" + name + "' is not a text log");
                    break;
                case logs::LogFileOutcome::EndsEarly:
                    notes.push_back("'" + name + "' ends early");
                    break;
                case logs::LogFileOutcome::ReadFailed:
                    notes.push_back("Error - Cannot read '" + name + "': " + result.reason);
                    break;
                }
                qCDebug(lcLogLoad) << "read" << files[index] << "outcome" << static_cast<int>(result.outcome)
                                   << "events" << result.counts.events << "skipped"
                                   << result.counts.skippedLines;
                before += FileBytes(paths[index]);
                if (stopped) {
                    break;
                }
            }
        }
        skippedLines = reader.counts().skippedLines;
    } catch (const std::exception& failure) {
        notes.push_back(std::string("Error - ") + failure.what());
    } catch (...) {
        notes.push_back("Error - reading the logs failed");
    }
    // The rows made before a stop or a failure stay.
    try {
        sink.Flush();
    } catch (...) {
        notes.push_back("Error - reading the logs failed");
    }
    if (stopped) {
        notes.push_back("Reading was stopped");
    }
    std::string ending;
    for (const std::string& note : notes) {
        ending += note + "; ";
    }
    ending += corvane::LogLoadStatus(maker.counts(), skippedLines);
    {
        const std::lock_guard lock(mutex);
        done = true;
        status = std::move(ending);
    }
    percent.store(100);
    PostDrain();
}

LogLoadController::LogLoadController(EventListModel& list, corvane::StatusSink& status, QObject* parent)
    : QObject(parent), m_list(list), m_status(status)
{}

LogLoadController::~LogLoadController()
{
    if (m_stepLeft > 0) {
        // The list draws again; the rows of the step so far stay.
        m_list.EndListUpdate();
    }
    if (!m_job) {
        return;
    }
    {
        const std::lock_guard lock(m_job->mutex);
        m_job->owner = nullptr;
        m_job->cancel.store(true);
    }
    m_job->roomFreed.notify_all();
}

bool LogLoadController::LoadFiles(const QStringList& paths, const LogLoadSetup& setup)
{
    if (m_job || paths.isEmpty()) {
        return false;
    }
    auto job = std::make_shared<Job>();
    job->files.assign(paths.begin(), paths.end());
    return Start(std::move(job), setup);
}

bool LogLoadController::LoadText(std::unique_ptr<TextLines> text, const LogLoadSetup& setup)
{
    if (m_job || !text) {
        return false;
    }
    auto job = std::make_shared<Job>();
    job->text = std::move(text);
    job->now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return Start(std::move(job), setup);
}

bool LogLoadController::Start(std::shared_ptr<Job> job, const LogLoadSetup& setup)
{
    job->zoneId = setup.logZoneId;
    // Copied here, on the list's thread: the rows from logs the list holds now.
    job->listed = corvane::ListedLogEvents(m_list.rows());
    job->rules = setup.rules;
    job->regional = setup.regional;
    job->owner = this;
    m_job = job;
    m_sinceShown.start();
    m_status.SetStatusText("Loading Events");
    m_status.ShowGauge();
    m_status.SetGaugePosition(0);
    emit runningChanged(true);

    // The thread holds the job, so the job outlives the controller if the worker does.
    QThread* worker = QThread::create([job] { job->Run(); });
    worker->setObjectName(QStringLiteral("LogReader"));
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // The destructor asks the worker to stop and gives it a limited time to do so.
    connect(this, &QObject::destroyed, worker, [worker] {
        if (!worker->wait(QDeadlineTimer(kWorkerEndLimitMs))) {
            qCWarning(lcLogLoad) << "the log reader did not stop in time; it ends on its own";
        }
    });
    worker->start();
    return true;
}

void LogLoadController::Stop()
{
    if (!m_job) {
        return;
    }
    {
        const std::lock_guard lock(m_job->mutex);
        m_job->cancel.store(true);
    }
    m_job->roomFreed.notify_all();
}

void LogLoadController::Drain()
{
    if (!m_job) {
        return;
    }
    const std::shared_ptr<Job> job = m_job;
    job->drainPosted.store(false);
    // Every batch the worker has made, taken at once: that costs nothing a row, and the worker
    // goes on at once. The worker marks the read done only after its last batch, so when it is
    // done these are all there are.
    std::deque<std::vector<corvane::EventRow>> taken;
    bool ended = false;
    {
        const std::lock_guard lock(job->mutex);
        taken.swap(job->batches);
        ended = job->done;
    }
    job->roomFreed.notify_all();
    for (std::vector<corvane::EventRow>& batch : taken) {
        m_readyRows += batch.size();
        m_ready.push_back(std::move(batch));
    }
    m_status.SetGaugePosition(job->percent.load());
    // The view lays all the list's rows out again whenever rows come in, so they come in steps at
    // least as large as the list: all the steps together lay out about twice the rows read. A
    // step waits at most kLongestUnshownMs; once the worker has ended, the rest is one step.
    if (m_stepLeft == 0 && m_readyRows > 0 &&
        (m_readyRows >= std::max(kBatchRows, m_list.RowCount()) || ended ||
         m_sinceShown.hasExpired(kLongestUnshownMs))) {
        // The list's update bracket stays open until the step's last row is in: the views learn
        // of the step's rows in one insertion, and the list does not draw in between.
        m_stepLeft = m_readyRows;
        m_list.BeginListUpdate();
    }
    if (m_stepLeft > 0) {
        AppendStep();
    }
    if (m_stepLeft > 0 || (ended && m_readyRows > 0)) {
        // The step goes on in the next turn, whether or not the worker hands over more.
        QMetaObject::invokeMethod(this, &LogLoadController::Drain, Qt::QueuedConnection);
    } else if (ended && !m_endScheduled) {
        // The read ends once the window has painted the last step's rows, in a turn of its own:
        // the status bar repaints at once, and would lay the whole list out in the same turn.
        m_endScheduled = true;
        QTimer::singleShot(kEndDelayMs, this, &LogLoadController::End);
    }
}

void LogLoadController::AppendStep()
{
    QElapsedTimer took;
    took.start();
    std::size_t appended = 0;
    while (m_stepLeft > 0 && appended < kMaxTurnRows) {
        std::vector<corvane::EventRow>& batch = m_ready.front();
        for (corvane::EventRow& row : batch) {
            m_list.AppendRow(std::move(row));
        }
        appended += batch.size();
        m_stepLeft -= std::min(m_stepLeft, batch.size());
        m_readyRows -= batch.size();
        m_ready.pop_front();
    }
    if (m_stepLeft == 0) {
        m_list.EndListUpdate();
        m_sinceShown.start();
    }
    qCDebug(lcLogLoad) << "appended" << appended << "rows in" << took.elapsed() << "ms; the list holds"
                       << m_list.RowCount() << (m_stepLeft == 0 ? "and shows them" : "");
}

void LogLoadController::End()
{
    if (!m_job) {
        return;
    }
    m_endScheduled = false;
    std::string status;
    {
        const std::lock_guard lock(m_job->mutex);
        status = std::move(m_job->status);
        m_job->owner = nullptr;
    }
    m_job.reset();
    QElapsedTimer took;
    took.start();
    // Every row is in the list by now (Drain). The status first: its repaint, done at once, draws
    // only the status bar, the rows of the last step being laid out when the window next paints.
    m_status.SetGaugePosition(100);
    m_status.SetStatusText(status);
    m_status.HideGauge();
    m_list.ResortList();
    qCDebug(lcLogLoad) << "ended in" << took.elapsed() << "ms";
    emit runningChanged(false);
    emit finished(QString::fromStdString(status));
}

QStringList ChooseLogFiles(QWidget* parent)
{
    return QFileDialog::getOpenFileNames(
        parent, QStringLiteral("Open Log"), QString(),
        QStringLiteral("Logs (*.log *.log.* *.gz syslog* messages* kern* ufw* pfirewall*);;All files (*)"));
}
