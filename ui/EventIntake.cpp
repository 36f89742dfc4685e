// SPDX-License-Identifier: GPL-3.0-or-later
#include "EventIntake.h"

#include "DateTimeText.h"
#include "DropTextTarget.h"
#include "EventListModel.h"
#include "LogLoadController.h"
#include "LogRows.h"
#include "OlderEventPrompt.h"
#include "SettingsController.h"
#include "SettingsPanel.h"
#include "StatusPanels.h"
#include "TextLines.h"
#include "WaitCursor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QRect>
#include <QWidget>
#include <utility>

EventIntake::EventIntake(Parts parts, corvane::RegionalSettings regional,
                         WindowServices::QuestionBox questionBox, WindowServices::OpenFilesChooser chooseLogs,
                         Query sending, Query closing, QObject* parent)
    : QObject(parent), m_parts(parts), m_regional(std::move(regional)), m_questionBox(std::move(questionBox)),
      m_chooseLogs(std::move(chooseLogs)), m_sending(std::move(sending)), m_closing(std::move(closing))
{
    // One read of logs at a time; a send waits for it, and it for a send.
    m_logLoad = new LogLoadController(m_parts.model, m_parts.status, this);
    m_logLoad->setObjectName(QStringLiteral("LogLoadController"));
    connect(m_logLoad, &LogLoadController::runningChanged, this, &EventIntake::readingChanged);

    // The drop event only hands the text over: loading it may ask a question or show a box, and no
    // box may open inside the drag-and-drop event, whose source waits for it to end.
    connect(&m_parts.drop, &DropTextTarget::dropped, this, &EventIntake::onTextDropped, Qt::QueuedConnection);
    connect(&m_parts.drop, &DropTextTarget::filesDropped, this, &EventIntake::onFilesDropped,
            Qt::QueuedConnection);
}

EventIntake::~EventIntake()
{
    // A read of logs is told to stop, and posts nothing more to the list.
    delete m_logLoad;
}

bool EventIntake::reading() const
{
    return m_logLoad->running();
}

void EventIntake::stopReading()
{
    m_logLoad->Stop();
}

void EventIntake::AddEvents(std::span<const std::string_view> lines)
{
    corvane::AddEvents(lines, *this, m_parts.model, m_parts.status, m_zones, m_regional);
}

std::string EventIntake::LastEventText() const
{
    return m_parts.panel.lastEvent().toStdString();
}

bool EventIntake::Toss137Checked() const
{
    return m_parts.panel.toss137();
}

const corvane::ReportExclusions& EventIntake::Exclusions() const
{
    return m_parts.settings.exclusions();
}

corvane::OlderEventAnswer EventIntake::AskKeepOlderEvent()
{
    // Once the window has been closed (the session ends while a load asks), nobody is there to
    // answer: the rows stay, as with the box's close box.
    if (m_closing()) {
        return corvane::OlderEventAnswer::Ok;
    }
    // The box's corner at the window's centre.
    const QRect frame = m_parts.window.frameGeometry();
    return m_questionBox(&m_parts.window,
                         corvane::PlacePrompt({frame.left(), frame.top(), frame.width(), frame.height()}));
}

void EventIntake::loadText(const std::function<std::unique_ptr<TextLines>()>& readLines)
{
    WaitCursor cursor;
    try {
        std::unique_ptr<TextLines> lines = readLines();
        if (!corvane::IsDisplayBlock(lines->lines(), m_regional)) {
            // A firewall's log: read on the worker, the window answering meanwhile.
            m_logLoad->LoadText(std::move(lines), logLoadSetup());
            return;
        }
        AddEvents(lines->lines());
    } catch (const std::exception& failure) {
        m_parts.status.SetGaugePosition(0);
        m_parts.status.HideGauge();
        m_parts.status.SetStatusText(std::string("Error - ") + failure.what());
    }
}

LogLoadSetup EventIntake::logLoadSetup() const
{
    LogLoadSetup setup;
    setup.rules.toss137 = m_parts.panel.toss137();
    setup.rules.exclusions = m_parts.settings.exclusions();
    setup.rules.skipTcpWithoutSyn = m_parts.settings.logOptions().skipTcpWithoutSyn;
    setup.rules.lastEvent = corvane::ReadInstantLabel(LastEventText(), m_regional);
    setup.logZoneId = m_parts.settings.logOptions().logTimeZone;
    setup.regional = m_regional;
    return setup;
}

void EventIntake::guarded(const std::function<void()>& body)
{
    try {
        body();
    } catch (const std::exception& failure) {
        emit failed(QString::fromStdString(failure.what()));
    }
}

void EventIntake::onPasteEvents()
{
    // The rows stay as the read of logs leaves them until it has ended. Ctrl+V while the menu is
    // open would paste, and choosing the item then pastes again. Choosing the item closes the menu
    // before the item acts, so only the shortcut finds it still open.
    if (reading() || m_parts.menu.isVisible()) {
        return;
    }
    guarded([this] {
        // Asking whether the clipboard holds text needs no access to its contents; reading it
        // does, and is the step that can fail.
        const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
        if (offered != nullptr && offered->hasText()) {
            loadText(&TextLines::FromClipboard);
        }
    });
}

void EventIntake::onTextDropped(const QString& text)
{
    // A drop taken just before a send or the preview took the rows arrives queued, after the list
    // was closed to drops: the rows stay as they are while those read them.
    if (m_parts.drop.target() == nullptr || reading()) {
        return;
    }
    guarded([this, &text] { loadText([&text] { return std::make_unique<TextLines>(text); }); });
}

void EventIntake::onFilesDropped(const QStringList& paths)
{
    // As with text: a drop taken just before a send or the preview took the rows is dropped.
    if (m_parts.drop.target() != nullptr) {
        openLogFiles(paths);
    }
}

void EventIntake::onOpenLog()
{
    if (reading() || m_sending() || m_closing() || !m_chooseLogs) {
        return;
    }
    guarded([this] { openLogFiles(m_chooseLogs(&m_parts.window)); });
}

void EventIntake::openLogFiles(const QStringList& paths)
{
    if (paths.isEmpty() || reading() || m_sending() || m_closing()) {
        return;
    }
    try {
        m_logLoad->LoadFiles(paths, logLoadSetup());
    } catch (const std::exception& failure) {
        m_parts.status.SetStatusText(std::string("Error - ") + failure.what());
    }
}
