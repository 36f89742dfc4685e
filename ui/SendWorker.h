// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SendReport.h"

#include <QObject>
#include <exception>
#include <memory>
#include <optional>
#include <span>

class QThread;
class StatusPanels;

/// Runs one Send's work (corvane::SendReport) on a thread of its own, which also owns the
/// connection, while the window's thread keeps handling its events: it repaints, moves, and takes
/// Esc and close requests. The status operations of the send reach the window's status bar on the
/// window's thread, queued in the order they were made. Made, run and stopped on the window's
/// thread.
class SendWorker final
{
public:
    /// The rows are read on the worker's thread, in place: they must neither change nor go away
    /// until run() has returned (the window keeps its list locked meanwhile).
    SendWorker(std::span<const corvane::EventRow> rows, std::unique_ptr<const corvane::SendForm> form,
               corvane::TDateTime startInstant, StatusPanels& status,
               corvane::MailTransportFactory transports, corvane::RegionalSettings settings);
    /// Stops a send that still runs and waits for its thread.
    ~SendWorker();
    SendWorker(const SendWorker&) = delete;
    SendWorker& operator=(const SendWorker&) = delete;

    /// Runs the send and handles the window's events until it has ended; every status operation
    /// it made has been carried out by then. Returns its outcome, or rethrows what SendReport threw
    /// (a text that no longer reads back). Call once. Also ends when the application quits its
    /// event loops: the send is then stopped first.
    corvane::SendOutcome run();

    /// Ends the send at once: the connection is dropped without QUIT and the status reads
    /// "Error - Sending stopped", unless the server has already accepted the mail. While the
    /// server works on a mail it has been sent whole, the status reads "Stopping after the server
    /// answers the last mail…" and the send ends at the answer (a mail accepted counts as sent),
    /// or at once on a second stop.
    void stop() noexcept;

private:
    void finish();

    std::span<const corvane::EventRow> m_rows;
    std::unique_ptr<const corvane::SendForm> m_form;
    corvane::TDateTime m_startInstant;
    StatusPanels& m_status;
    corvane::MailTransportFactory m_transports;
    corvane::RegionalSettings m_settings;
    corvane::SendStop m_stop;
    /// Where the queued status operations are delivered, on the window's thread.
    QObject m_statusContext;
    std::unique_ptr<QThread> m_thread;
    std::optional<corvane::SendOutcome> m_outcome;
    std::exception_ptr m_failure;
};
