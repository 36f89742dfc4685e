// SPDX-License-Identifier: GPL-3.0-or-later
#include "SendController.h"

#include "DropTextTarget.h"
#include "EventListModel.h"
#include "SendReport.h"
#include "SendWorker.h"
#include "SettingsPanel.h"
#include "StatusPanels.h"
#include "WaitCursor.h"

#include <QAction>
#include <QApplication>
#include <QItemSelection>
#include <QWidget>
#include <utility>

/// Keeps the controls disabled and the drop target released while it lives; puts the controls,
/// the drop target and the keyboard focus back as they were.
class SendController::Lock
{
public:
    explicit Lock(const Locked& locked)
        : m_focus(QApplication::focusWidget()), m_drop(locked.drop),
          m_dropTarget(locked.drop != nullptr ? locked.drop->target() : nullptr), m_settings(locked.settings)
    {
        if (m_settings) {
            m_settings->setLocked(true);
        }
        for (QWidget* control : locked.controls) {
            m_controls.emplace_back(control, control->isEnabled());
            control->setEnabled(false);
        }
        for (QAction* action : locked.actions) {
            m_actions.emplace_back(action, action->isEnabled());
            action->setEnabled(false);
        }
        if (m_drop) {
            m_drop->release();
        }
    }
    ~Lock()
    {
        if (m_drop && m_dropTarget) {
            m_drop->bind(m_dropTarget);
        }
        for (const auto& [action, enabled] : m_actions) {
            if (action) {
                action->setEnabled(enabled);
            }
        }
        for (const auto& [control, enabled] : m_controls) {
            if (control) {
                control->setEnabled(enabled);
            }
        }
        if (m_settings) {
            m_settings->setLocked(false);
        }
        if (m_focus && m_focus->isEnabled()) {
            m_focus->setFocus(Qt::OtherFocusReason);
        }
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    std::vector<std::pair<QPointer<QWidget>, bool>> m_controls;
    std::vector<std::pair<QPointer<QAction>, bool>> m_actions;
    QPointer<QWidget> m_focus;
    QPointer<DropTextTarget> m_drop;
    QPointer<QWidget> m_dropTarget;
    QPointer<SettingsPanel> m_settings;
};

SendController::SendController(EventListModel& model, StatusPanels& status, Locked locked,
                               corvane::MailTransportFactory transports, corvane::RegionalSettings settings,
                               QObject* parent)
    : QObject(parent), m_model(model), m_status(status), m_locked(std::move(locked)),
      m_transports(std::move(transports)), m_settings(std::move(settings))
{}

SendController::~SendController()
{
    // The worker stops and waits first: it reads the rows the lock protects.
    m_worker.reset();
}

bool SendController::start(std::unique_ptr<const corvane::SendForm> form, corvane::TDateTime startInstant)
{
    if (m_worker) {
        return false;
    }
    m_cursor = std::make_unique<WaitCursor>();
    // The worker reads the rows in place; the lock keeps them as they are until it has ended.
    m_worker = std::make_unique<SendWorker>(m_model.rows(), std::move(form), startInstant, m_status,
                                            m_transports, m_settings);
    connect(m_worker.get(), &SendWorker::finished, this, &SendController::end, Qt::QueuedConnection);
    m_lock = std::make_unique<Lock>(m_locked);
    m_worker->start();
    return true;
}

void SendController::stop()
{
    if (m_worker) {
        m_worker->stop();
    }
}

void SendController::closeAfterSend(QWidget* window)
{
    if (m_worker) {
        m_closeWhenDone = window;
        m_worker->stop();
    }
}

void SendController::end()
{
    const std::unique_ptr<SendWorker> worker = std::move(m_worker);
    if (!worker) {
        return;
    }
    m_lock.reset();
    const QPointer<QWidget> closing = std::exchange(m_closeWhenDone, nullptr);
    corvane::SendOutcome outcome;
    try {
        outcome = worker->outcome();
    } catch (const std::exception& failure) {
        // A text that no longer reads back ended Send before anything was mailed. The hourglass and
        // the gauge must not stay behind the box that says why.
        m_status.HideGauge();
        m_cursor.reset();
        if (closing) {
            // Nobody waits for a box on a window that is closing: the status bar says it.
            m_status.SetStatusText(std::string("Error - ") + failure.what());
        } else {
            emit failed(QString::fromUtf8(failure.what()));
        }
        emit finished();
        if (closing) {
            closing->close();
        }
        return;
    }
    if (outcome.partial) {
        // The records of the mails the server accepted are reported: unticked, a second Send
        // mails exactly the rest.
        QItemSelection accepted;
        const int lastColumn = m_model.columnCount() - 1;
        for (const corvane::RowRange& range : outcome.acceptedRows) {
            if (range.end > range.begin) {
                accepted.select(m_model.index(static_cast<int>(range.begin), 0),
                                m_model.index(static_cast<int>(range.end - 1), lastColumn));
            }
        }
        m_model.SetChecked(accepted, false);
    }
    if (outcome.mailed) {
        emit mailed(QString::fromStdString(outcome.lastUploadText),
                    QString::fromStdString(outcome.lastEventText));
    }
    m_cursor.reset();
    emit finished();
    if (closing) {
        closing->close();
    }
}
