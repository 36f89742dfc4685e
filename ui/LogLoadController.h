// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "LogRows.h"
#include "RegionalSettings.h"
#include "StatusSink.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class EventListModel;
class TextLines;
class QWidget;

/// What one read of logs is judged by, taken once when it starts.
struct LogLoadSetup
{
    /// The port-137 box, the exclusions, "Skip TCP packets without SYN" and Last Event.
    corvane::LogLoadRules rules;
    /// The IANA ID of "Time zone of logs without one"; empty, or an ID the zone database does not
    /// know: this computer's zone.
    std::string logZoneId;
    /// The settings the rows' Date/Time texts are written under.
    corvane::RegionalSettings regional;
};

/// Reads firewall logs (files, or a pasted block) into the event list on a worker thread, so the
/// window keeps painting and answering while a large log loads.
///
/// The worker orders the files by their first event and reads each through the log reader; a
/// second worker makes the rows (LogRowMaker) of the events the first hands it in batches, so that
/// reading and making rows share the time on two cores. The reader runs at most a few batches of
/// events ahead of the maker (a BatchPipe, whose batches' room serves the whole read). The list's
/// thread takes the batches of rows as they come and hands them to the list in steps at least as
/// large as the list (or after two seconds), since the view lays every row out again at each step:
/// a read lays out about twice its rows in all. Once the list is large, rows wait for the read's
/// end or the two seconds, so that no such layout runs beside both workers. A large step is appended over
/// several turns of the event loop, the list not drawing meanwhile, so that no turn waits long. The maker
/// stays at most a few batches of rows ahead of the list's thread, so memory holds the rows and those
/// batches, never the file. The gauge shows the bytes read. Stop (Esc) ends the read at the next block: the
/// rows of the events read so far stay, and the status says reading was stopped.
///
/// When a read ends the status bar shows, before the counts ("N Events Loaded", then ", S lines
/// skipped", ", R already reported", ", K unticked by Report Options" where they apply), what went
/// wrong with each file, separated by "; ": "Error - Cannot open '<name>': <reason>", "'<name>' is
/// not a text log", "'<name>' ends early" (a cut or damaged .gz, whose readable lines loaded),
/// "Error - Cannot read '<name>': <reason>", and "Reading was stopped". A file that fails does not
/// stop the others.
///
/// One read at a time. The list must not change under a read but for its rows (the window keeps
/// Send, Scrub and Clear unusable meanwhile: see running()). Destroying the controller stops its
/// read, waiting a limited time for the workers, which end on their own at the reader's next block.
class LogLoadController final : public QObject
{
    Q_OBJECT
public:
    LogLoadController(EventListModel& list, corvane::StatusSink& status, QObject* parent = nullptr);
    ~LogLoadController() override;
    LogLoadController(const LogLoadController&) = delete;
    LogLoadController& operator=(const LogLoadController&) = delete;

    /// Starts reading the files (local paths) as one log, each dated from its own modification
    /// time. Returns false, starting nothing, while another read runs or when there is no file.
    bool LoadFiles(const QStringList& paths, const LogLoadSetup& setup);
    /// Starts reading a pasted block as a log whose lines without a year are dated from now.
    /// Returns false, starting nothing, while another read runs.
    bool LoadText(std::unique_ptr<TextLines> text, const LogLoadSetup& setup);

    /// Stops the read under way at its next block (Esc). Does nothing when none runs.
    void Stop();
    bool running() const { return m_job != nullptr; }

    /// Rows a batch of the worker holds at most, and the smallest step in which rows reach the list.
    static constexpr std::size_t kBatchRows = 4096;

signals:
    /// A read started (true) or ended with its rows in the list and its status shown (false).
    void runningChanged(bool running);
    /// The read has ended; `status` is the text the status bar shows.
    void finished(const QString& status);

private:
    struct Job;
    bool Start(std::shared_ptr<Job> job, const LogLoadSetup& setup);
    /// On the list's thread: takes the batches the worker has made, moves the gauge, and hands
    /// the rows to the list when the next step is due; ends the read once the worker has ended.
    void Drain();
    /// Appends rows of the step under way, as many as one turn may; the last of them closes the
    /// step's update bracket, and the list shows the step's rows.
    void AppendStep();
    void End();

    EventListModel& m_list;
    corvane::StatusSink& m_status;
    std::shared_ptr<Job> m_job;
    /// Rows taken from the worker and not yet in the list, in the worker's order, and how many.
    std::deque<std::vector<corvane::EventRow>> m_ready;
    std::size_t m_readyRows = 0;
    /// Rows of the step under way still to append; while there are any, the list's update bracket
    /// is open.
    std::size_t m_stepLeft = 0;
    /// The worker has ended and every row is in the list: End is on its way.
    bool m_endScheduled = false;
    /// Since the list last took rows (or the read started).
    QElapsedTimer m_sinceShown;
};

/// The desktop's file dialog of "Open Log…": several files at once, the filters "Logs (*.log
/// *.log.* *.gz syslog* messages* kern* ufw* pfirewall*)" and "All files". Returns the chosen
/// paths, or none when cancelled.
QStringList ChooseLogFiles(QWidget* parent);
