// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DateTime.h"
#include "MailTransport.h"
#include "RegionalSettings.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

class DropTextTarget;
class EventListModel;
class SendWorker;
class SettingsPanel;
class StatusPanels;
class WaitCursor;
class QAction;
class QWidget;

namespace corvane {
struct SendForm;
} // namespace corvane

/// One Send at a time, from the press of the button to the labels moved: it starts the worker,
/// keeps the controls that could change the batch locked (and the list closed to drops) with the
/// hourglass up while the worker reads the rows, and once the send has ended unticks the rows of
/// the mails the server accepted and reports what was mailed. Nothing waits: the window's event
/// loop runs on during the send, and a second start is refused.
class SendController final : public QObject
{
    Q_OBJECT
public:
    /// The controls locked during a send: they are disabled, and input that reaches them meanwhile
    /// is dropped rather than kept for later.
    struct Locked
    {
        std::vector<QWidget*> controls;
        std::vector<QAction*> actions;
        DropTextTarget* drop = nullptr;
        /// Locked with SettingsPanel::setLocked, and unlocked before the focus goes back.
        SettingsPanel* settings = nullptr;
    };

    SendController(EventListModel& model, StatusPanels& status, Locked locked,
                   corvane::MailTransportFactory transports, corvane::RegionalSettings settings,
                   QObject* parent = nullptr);
    /// A send still running is stopped and waited for.
    ~SendController() override;

    bool isSending() const { return m_worker != nullptr; }

    /// Starts mailing the checked rows of the model with the form. Returns false, and does nothing,
    /// while a send runs.
    bool start(std::unique_ptr<const corvane::SendForm> form, corvane::TDateTime startInstant);
    /// Esc: ends the send at once (see SendWorker::stop). Nothing while no send runs.
    void stop();
    /// A close request during the send: stops it, and closes `window` once it has ended.
    void closeAfterSend(QWidget* window);

signals:
    /// The send mailed: Last Upload and Last Event take these texts.
    void mailed(const QString& lastUpload, const QString& lastEvent);
    /// The send ended before anything was mailed, because a text no longer reads back. The
    /// hourglass and the gauge are gone by then.
    void failed(const QString& message);
    /// The send has ended, on every path; the controls are unlocked.
    void finished();

private:
    class Lock;
    void end();

    EventListModel& m_model;
    StatusPanels& m_status;
    Locked m_locked;
    corvane::MailTransportFactory m_transports;
    corvane::RegionalSettings m_settings;
    std::unique_ptr<SendWorker> m_worker;
    std::unique_ptr<Lock> m_lock;
    std::unique_ptr<WaitCursor> m_cursor;
    /// The window to close once the send has ended.
    QPointer<QWidget> m_closeWhenDone;
};
