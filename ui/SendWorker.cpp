// SPDX-License-Identifier: GPL-3.0-or-later
#include "SendWorker.h"

#include "StatusPanels.h"

#include <QCoreApplication>
#include <QtConcurrentRun>
#include <memory>
#include <optional>
#include <string>

namespace {

/// The status bar as the worker's thread sees it: each operation is queued to the window's thread.
/// A gauge position equal to the one just queued is left out, so a million rows queue a hundred
/// positions, not a million.
class QueuedStatus final : public corvane::StatusSink
{
public:
    QueuedStatus(QObject& context, StatusPanels& status) : m_context(context), m_status(&status) {}

    void SetStatusText(std::string_view text) override
    {
        m_lastPosition.reset();
        post([status = m_status, text = std::string(text)] { status->SetStatusText(text); });
    }
    void ShowGauge() override
    {
        m_lastPosition.reset();
        post([status = m_status] { status->ShowGauge(); });
    }
    void SetGaugePosition(unsigned position) override
    {
        if (m_lastPosition == position) {
            return;
        }
        m_lastPosition = position;
        post([status = m_status, position] { status->SetGaugePosition(position); });
    }
    void HideGauge() override
    {
        m_lastPosition.reset();
        post([status = m_status] { status->HideGauge(); });
    }

private:
    template <typename Call> void post(Call call)
    {
        QMetaObject::invokeMethod(&m_context, std::move(call), Qt::QueuedConnection);
    }

    QObject& m_context;
    StatusPanels* m_status;
    std::optional<unsigned> m_lastPosition;
};

/// What the status bar says when Esc comes while the server works on the last mail it was sent:
/// the send goes on until the server answers (a second Esc ends it at once).
constexpr std::string_view kStoppingAfterLastMail = "Stopping after the server answers the last mail\u2026";

} // namespace

SendWorker::SendWorker(std::span<const corvane::EventRow> rows, std::unique_ptr<const corvane::SendForm> form,
                       corvane::TDateTime startInstant, StatusPanels& status,
                       corvane::MailTransportFactory transports, corvane::RegionalSettings settings,
                       QObject* parent)
    : QObject(parent), m_rows(rows), m_form(std::move(form)), m_startInstant(startInstant), m_status(status),
      m_transports(std::move(transports)), m_settings(std::move(settings))
{
    m_pool.setMaxThreadCount(1);
    connect(&m_watcher, &QFutureWatcher<void>::finished, this, [this] {
        // Status operations still queued come before whatever the window shows next.
        QCoreApplication::sendPostedEvents(&m_statusContext, QEvent::MetaCall);
        emit finished();
    });
}

SendWorker::~SendWorker()
{
    if (m_watcher.isRunning()) {
        // The window goes while the send runs. After this stop the worker waits on no server (each
        // of its waits looks at the stop every few milliseconds, and none is held back by this
        // stop), so what is left is work on data in memory.
        m_stop.requestNow();
        m_watcher.waitForFinished();
    }
}

void SendWorker::start()
{
    // Made here, used on the send's thread only: the held-back stop's text is queued there too, so
    // it comes after every earlier status operation and before the send's final text. The outcome
    // and the failure are written on the send's thread and read on the window's only after the
    // future has finished.
    auto status = std::make_shared<QueuedStatus>(m_statusContext, m_status);
    m_stop.setOnHeldBack([status] { status->SetStatusText(kStoppingAfterLastMail); });
    m_watcher.setFuture(QtConcurrent::run(&m_pool, [this, status] {
        try {
            m_outcome = corvane::SendReport(m_rows, *m_form, m_startInstant, *status, m_transports,
                                            m_settings, &m_stop);
        } catch (...) {
            m_failure = std::current_exception();
        }
    }));
}

void SendWorker::stop() noexcept
{
    m_stop.request();
}

corvane::SendOutcome SendWorker::outcome() const
{
    if (m_failure) {
        std::rethrow_exception(m_failure);
    }
    return m_outcome.value_or(corvane::SendOutcome{});
}
