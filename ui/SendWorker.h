// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SendReport.h"

#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <exception>
#include <memory>
#include <optional>
#include <span>

class StatusPanels;

/// Runs one Send's work (corvane::SendReport) on a thread of the pool (QtConcurrent), which also
/// owns the connection, while the window's thread goes on handling its events: it repaints, moves,
/// and takes Esc and close requests. The status operations of the send reach the window's status
/// bar on the window's thread, queued in the order they were made. Made, started and stopped on the
/// window's thread.
class SendWorker final : public QObject
{
    Q_OBJECT
public:
    /// The rows are read on the worker's thread, in place: they must neither change nor go away
    /// until finished (the window keeps its list locked meanwhile).
    SendWorker(std::span<const corvane::EventRow> rows, std::unique_ptr<const corvane::SendForm> form,
               corvane::TDateTime startInstant, StatusPanels& status,
               corvane::MailTransportFactory transports, corvane::RegionalSettings settings,
               QObject* parent = nullptr);
    /// Stops a send that still runs and waits for it: after the stop it waits on no server (each
    /// of its waits looks at the stop every few milliseconds), so what is left is work in memory.
    ~SendWorker() override;
    SendWorker(const SendWorker&) = delete;
    SendWorker& operator=(const SendWorker&) = delete;

    /// Starts the send. Call once.
    void start();
    /// Whether the send was started and has not ended yet.
    bool isRunning() const { return m_watcher.isRunning(); }

    /// Ends the send at once: the connection is dropped without QUIT and the status reads
    /// "Error - Sending stopped", unless the server has already accepted the mail. While the
    /// server works on a mail it has been sent whole, the status reads "Stopping after the server
    /// answers the last mail…" and the send ends at the answer (a mail accepted counts as sent),
    /// or at once on a second stop.
    void stop() noexcept;

    /// Once finished: the send's outcome, or what SendReport threw (a text that no longer reads
    /// back), rethrown.
    corvane::SendOutcome outcome() const;

signals:
    /// The send has ended, and every status operation it made has been carried out.
    void finished();

private:
    std::span<const corvane::EventRow> m_rows;
    std::unique_ptr<const corvane::SendForm> m_form;
    corvane::TDateTime m_startInstant;
    StatusPanels& m_status;
    corvane::MailTransportFactory m_transports;
    corvane::RegionalSettings m_settings;
    corvane::SendStop m_stop;
    /// Where the queued status operations are delivered, on the window's thread.
    QObject m_statusContext;
    /// The send's own thread, joined when the worker goes. Not the shared pool: a pooled thread
    /// outlives the window, and a TLS library's per-thread state freed at process exit after its
    /// own clean-up has run is freed twice.
    QThreadPool m_pool;
    QFutureWatcher<void> m_watcher;
    std::optional<corvane::SendOutcome> m_outcome;
    std::exception_ptr m_failure;
};
