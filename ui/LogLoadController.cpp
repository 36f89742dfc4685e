// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogLoadController.h"

#include "BatchPipe.h"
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
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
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
/// While the workers run, the list takes rows in steps as large as itself only up to this many
/// rows. Each step has the view lay the whole list out again in one turn, and on a core shared
/// with both workers that turn nears 100 ms at some 500,000 rows; beyond this the rest waits for
/// the read's end (when the workers no longer take a core) or for kLongestUnshownMs.
constexpr std::size_t kLargestListGrowingInSteps = 262144;
/// How long after its last rows are in the list a read ends: time for the window to paint them.
constexpr int kEndDelayMs = 20;
/// How long the controller's destructor gives its worker to end (it ends at its next block of at
/// most 64 KiB). A worker stuck in a read past that is left to end on its own.
constexpr int kWorkerEndLimitMs = 2000;
/// Lines of a pasted block read between two looks at the stop flag and the gauge.
constexpr std::size_t kPastedLinesPerStep = 1024;
/// Events the reader hands the row maker at a time, and how many such batches exist at most: the
/// reader runs at most this far ahead of the maker (some 2 MB of events), and the batches' room,
/// their strings' buffers too, serves the whole read.
constexpr std::size_t kEventBatchEvents = 1024;
constexpr std::size_t kEventBatches = 8;

std::string Utf8(const QString& text)
{
    return text.toStdString();
}

} // namespace

namespace {

/// Events read and not yet made into rows, in the order of the lines, and what went wrong with
/// the files whose last events these are, in that order too. The events past `size` are those of
/// an earlier batch: assigned over, they keep their strings' buffers.
struct EventBatch
{
    std::vector<corvane::logs::LogEvent> events;
    std::size_t size = 0;
    std::vector<std::string> notes;
};

using EventPipe = corvane::BatchPipe<EventBatch>;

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

private:
    struct ReadEnd;
    struct RowsEnd;
    ReadEnd Read(EventPipe& pipe);
    RowsEnd MakeRows(EventPipe& pipe);
};

namespace {

/// The reader's sink: copies each event into the batch being filled (over an earlier event, so
/// that its strings keep their buffers) and hands full batches to the row maker. Once the maker
/// has quit, having failed, the events go nowhere; the reader is stopped then too.
class EventBatchSink final : public corvane::logs::LogEventSink
{
public:
    explicit EventBatchSink(EventPipe& pipe) : m_pipe(pipe) {}

    void OnEvent(const corvane::logs::LogEvent& event) override
    {
        if (!Room()) {
            return;
        }
        EventBatch& batch = *m_batch;
        if (batch.size < batch.events.size()) {
            batch.events[batch.size] = event;
        } else {
            batch.events.push_back(event);
        }
        if (++batch.size == kEventBatchEvents) {
            Send();
        }
    }

    /// What went wrong with a file, after the events read before it: handed over at once, as the
    /// events after it must not come before it.
    void AddNote(std::string note)
    {
        if (Room()) {
            m_batch->notes.push_back(std::move(note));
            Send();
        }
    }

    /// Hands over the batch being filled, if it holds anything.
    void Flush()
    {
        if (m_batch && (m_batch->size > 0 || !m_batch->notes.empty())) {
            Send();
        }
    }

private:
    bool Room()
    {
        if (!m_batch) {
            m_batch = m_pipe.TakeRoom();
            if (!m_batch) {
                return false;
            }
            m_batch->size = 0;
            m_batch->notes.clear();
            m_batch->events.reserve(kEventBatchEvents);
        }
        return true;
    }

    void Send()
    {
        m_pipe.Send(std::move(*m_batch));
        m_batch.reset();
    }

    EventPipe& m_pipe;
    std::optional<EventBatch> m_batch;
};

std::uint64_t FileBytes(const std::filesystem::path& path)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

} // namespace

/// How the reading ended, beside the notes it handed over after the events.
struct LogLoadController::Job::ReadEnd
{
    /// The readers' count of lines that were no event; left 0 by a read that failed.
    std::uint64_t skippedLines = 0;
    bool stopped = false;
};

/// How the making of rows ended: every note handed over with the events, in order, and the
/// maker's own; its counts; and whether it failed, which ends the read without its other figures.
struct LogLoadController::Job::RowsEnd
{
    std::vector<std::string> notes;
    corvane::LogLoadCounts counts;
    bool failed = false;
};

void LogLoadController::Job::Run()
{
    // Two stages, each on its own thread: this one reads the lines, the other makes the rows and
    // hands them to the list's thread. The pipe between them bounds how far the reader runs ahead.
    EventPipe pipe(kEventBatches);
    RowsEnd rowsEnd;
    ReadEnd readEnd;
    std::vector<std::string> startNotes;
    std::optional<std::thread> rowMaker;
    try {
        rowMaker.emplace([this, &pipe, &rowsEnd] { rowsEnd = MakeRows(pipe); });
    } catch (const std::exception& failure) {
        startNotes.push_back(std::string("Error - ") + failure.what());
    }
    if (rowMaker) {
        readEnd = Read(pipe);
        pipe.Close();
        rowMaker->join();
    }

    std::vector<std::string> notes = std::move(rowsEnd.notes);
    notes.insert(notes.end(), startNotes.begin(), startNotes.end());
    // A maker that failed broke the read off: neither the lines skipped nor a stop count then.
    if (readEnd.stopped && !rowsEnd.failed) {
        notes.push_back("Reading was stopped");
    }
    std::string ending;
    for (const std::string& note : notes) {
        ending += note + "; ";
    }
    ending += corvane::LogLoadStatus(rowsEnd.counts, rowsEnd.failed ? 0 : readEnd.skippedLines);
    {
        const std::lock_guard lock(mutex);
        done = true;
        status = std::move(ending);
    }
    percent.store(100);
    PostDrain();
}

LogLoadController::Job::ReadEnd LogLoadController::Job::Read(EventPipe& pipe)
{
    namespace logs = corvane::logs;
    ReadEnd end;
    EventBatchSink sink(pipe);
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
                        end.stopped = true;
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
                    end.stopped = true;
                    break;
                }
                const std::string name = Utf8(QFileInfo(files[index]).fileName());
                const logs::LogFileResult result = logs::ReadLogFile(paths[index], *zone, reader, control);
                switch (result.outcome) {
                case logs::LogFileOutcome::Read:
                    break;
                case logs::LogFileOutcome::Stopped:
                    end.stopped = true;
                    break;
                case logs::LogFileOutcome::CannotOpen:
                    sink.AddNote("Error - Cannot open '" + name + "': " + result.reason);
                    break;
                case logs::LogFileOutcome::NotText:
                    sink.AddNote("'" + name + "' is not a text log");
                    break;
                case logs::LogFileOutcome::EndsEarly:
                    sink.AddNote("'" + name + "' ends early");
                    break;
                case logs::LogFileOutcome::ReadFailed:
                    sink.AddNote("Error - Cannot read '" + name + "': " + result.reason);
                    break;
                }
                qCDebug(lcLogLoad) << "read" << files[index] << "outcome" << static_cast<int>(result.outcome)
                                   << "events" << result.counts.events << "skipped"
                                   << result.counts.skippedLines;
                before += FileBytes(paths[index]);
                if (end.stopped) {
                    break;
                }
            }
        }
        end.skippedLines = reader.counts().skippedLines;
    } catch (const std::exception& failure) {
        sink.AddNote(std::string("Error - ") + failure.what());
    } catch (...) {
        sink.AddNote("Error - reading the logs failed");
    }
    // The events read before a stop or a failure still become rows.
    sink.Flush();
    return end;
}

LogLoadController::Job::RowsEnd LogLoadController::Job::MakeRows(EventPipe& pipe)
{
    RowsEnd end;
    corvane::LogRowMaker maker(std::move(listed), rules, regional);
    std::vector<corvane::EventRow> rows;
    const auto pushRows = [this, &rows] {
        Push(std::exchange(rows, {}));
        rows.reserve(kBatchRows);
    };
    try {
        rows.reserve(kBatchRows);
        while (std::optional<EventBatch> batch = pipe.Receive()) {
            for (std::size_t i = 0; i < batch->size; ++i) {
                maker.Add(batch->events[i], rows);
                if (rows.size() >= kBatchRows) {
                    pushRows();
                }
            }
            for (std::string& note : batch->notes) {
                end.notes.push_back(std::move(note));
            }
            pipe.GiveBack(std::move(*batch));
        }
    } catch (const std::exception& failure) {
        end.notes.push_back(std::string("Error - ") + failure.what());
        end.failed = true;
    } catch (...) {
        end.notes.push_back("Error - reading the logs failed");
        end.failed = true;
    }
    if (end.failed) {
        // The reader stops at its next block, and what it hands over meanwhile is dropped.
        cancel.store(true);
        pipe.Quit();
    }
    // The rows made before a stop or a failure stay.
    try {
        if (!rows.empty()) {
            pushRows();
        }
    } catch (...) {
        end.notes.push_back("Error - reading the logs failed");
    }
    end.counts = maker.counts();
    return end;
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
    // least as large as the list: all the steps together lay out about twice the rows read. From
    // kLargestListGrowingInSteps rows on, and for any step, the wait is at most kLongestUnshownMs;
    // once the worker has ended, the rest is one step.
    if (m_stepLeft == 0 && m_readyRows > 0 &&
        ((m_list.RowCount() < kLargestListGrowingInSteps &&
          m_readyRows >= std::max(kBatchRows, m_list.RowCount())) ||
         ended || m_sinceShown.hasExpired(kLongestUnshownMs))) {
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
