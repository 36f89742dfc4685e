// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "LogRows.h"
#include "RegionalSettings.h"
#include "StatusSink.h"

#include <QObject>
#include <QStringList>
#include <memory>
#include <string>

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
/// The worker orders the files by their first event, reads each through the log reader and makes
/// the rows (LogRowMaker); the rows reach the list on the list's thread in batches, one batch per
/// turn of the event loop, so no turn waits long. The worker stays at most a few batches ahead: it
/// waits while the window catches up, so memory holds the list and those batches, never the file.
/// The gauge shows the bytes read. Stop (Esc) ends the read at the next block: the rows read so
/// far stay, and the status says reading was stopped.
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
/// read without waiting for the worker, which ends on its own at its next block.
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

    /// Rows a batch holds at most: a turn of the event loop appends one batch.
    static constexpr std::size_t kBatchRows = 4096;

signals:
    /// A read started (true) or ended with its rows in the list and its status shown (false).
    void runningChanged(bool running);
    /// The read has ended; `status` is the text the status bar shows.
    void finished(const QString& status);

private:
    struct Job;
    bool Start(std::shared_ptr<Job> job, const LogLoadSetup& setup);
    /// On the list's thread: appends one waiting batch, moves the gauge, and comes back in the
    /// next turn while batches wait; ends the read once the worker has ended and nothing waits.
    void Drain();
    void End();

    EventListModel& m_list;
    corvane::StatusSink& m_status;
    std::shared_ptr<Job> m_job;
};

/// The desktop's file dialog of "Open Log…": several files at once, the filters "Logs (*.log
/// *.log.* *.gz syslog* messages* kern* ufw* pfirewall*)" and "All files". Returns the chosen
/// paths, or none when cancelled.
QStringList ChooseLogFiles(QWidget* parent);
