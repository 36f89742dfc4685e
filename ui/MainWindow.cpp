// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainWindow.h"

#include "DateTimeText.h"
#include "DisplayLine.h"
#include "DropTextTarget.h"
#include "ErrorBox.h"
#include "EventArea.h"
#include "EventListModel.h"
#include "EventListView.h"
#include "FontScale.h"
#include "LogLoadController.h"
#include "LogRows.h"
#include "ReportOptionsDialog.h"
#include "ReportPreviewDialog.h"
#include "SendController.h"
#include "SendReport.h"
#include "SettingsKeeper.h"
#include "SettingsPanel.h"
#include "StatusPanels.h"
#include "TabOrder.h"
#include "TerminationWatcher.h"
#include "TextLines.h"
#include "WaitCursor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QItemSelectionModel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSessionManager>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <utility>

namespace {

/// Diagnostics of the window: what it cannot show in a box (the session is ending) goes here, to
/// standard error by default. QT_LOGGING_RULES filters it like any Qt category.
Q_LOGGING_CATEGORY(lcWindow, "corvane.window")

// The window's first size at an 8-point font (FontScale grows it with the font).
constexpr int kDesignWidth = 650;
constexpr int kDesignHeight = 523;

template <typename Object> Object* named(Object* object, const char* name)
{
    object->setObjectName(QLatin1String(name));
    return object;
}

} // namespace

MainWindow::MainWindow(corvane::RegionalSettings regional, WindowServices services,
                       TerminationWatcher* watcher, QWidget* parent)
    : QMainWindow(parent), m_regional(std::move(regional)), m_services(std::move(services))
{
    createControls();
    createMenu();
    createParts();
    layoutControls();

    // Connected before the settings load, which may wait in the error box: a request to end that
    // arrives then closes the box and the window, rather than being lost.
    if (watcher != nullptr) {
        connect(watcher, &TerminationWatcher::terminationRequested, this, &MainWindow::requestEnd);
    }
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { requestEnd(); });
    // The drop target offers the copy effect only and is bound to the list from here on.
    m_dropTarget->bind(m_eventList);
}

MainWindow::~MainWindow()
{
    // A send still running reads the rows: it is stopped and waited for before they go. A read
    // of logs is told to stop, and posts nothing more to the list.
    delete m_send;
    delete m_logLoad;
    // The drop target lets go of the list; the settings were saved when the window closed.
    m_dropTarget->release();
}

void MainWindow::createControls()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Fenwatch to Corvane"));
    m_status = new StatusPanels(this);
    setStatusBar(m_status);
    // The settings area on top of the event area. Both are made in their place, so that nothing
    // moves between windows later and the tab order below stays as it is set.
    auto* central = new QWidget(this);
    setCentralWidget(central);
    m_settingsPanel = new SettingsPanel(central);
    m_dropTarget = named(new DropTextTarget(this), "DropTextTarget1");

    m_model = named(new EventListModel(m_regional, this), "EventListModel");
    m_eventArea = new EventArea(m_model, central);
    m_eventList = m_eventArea->list();
    m_scrubButton = m_eventArea->scrubButton();
    m_sendButton = m_eventArea->sendButton();
    m_clearButton = m_eventArea->clearButton();
    connect(m_clearButton, &QPushButton::clicked, this, &MainWindow::onClearClicked);
    connect(m_scrubButton, &QPushButton::clicked, this, &MainWindow::onScrubClicked);
    connect(m_sendButton, &QPushButton::clicked, this, &MainWindow::onSendClicked);

    // The event area first, then the settings area: the list has the focus when the window opens.
    SetTabOrder(QList<QWidget*>{m_eventList, m_scrubButton, m_sendButton, m_clearButton} +
                m_settingsPanel->tabOrder());
    m_eventList->setFocus(Qt::OtherFocusReason);

    // The drop event only hands the text over: loading it may ask a question or show a box, and no
    // box may open inside the drag-and-drop event, whose source waits for it to end.
    connect(m_dropTarget, &DropTextTarget::dropped, this, &MainWindow::onTextDropped, Qt::QueuedConnection);
    connect(m_dropTarget, &DropTextTarget::filesDropped, this, &MainWindow::onFilesDropped,
            Qt::QueuedConnection);
}

void MainWindow::createMenu()
{
    m_listMenu = named(new QMenu(this), "PopupMenu1");
    const auto item = [this](const char* text, const char* name, void (MainWindow::*handler)()) {
        auto* action = named(new QAction(QString::fromUtf8(text), this), name);
        m_listMenu->addAction(action);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    m_pasteEventsAction = item("Paste Events", "mnuPasteEvents", &MainWindow::onPasteEvents);
    m_copyEventsAction = item("Copy Events", "mnuCopyEvents", &MainWindow::onCopyEvents);
    m_listMenu->addSeparator();
    m_openLogAction = item("Open Log\u2026", "mnuOpenLog", &MainWindow::onOpenLog);
    m_reportOptionsAction = item("Report Options\u2026", "mnuReportOptions", &MainWindow::onReportOptions);
    m_previewReportAction = item("Preview Report\u2026", "mnuPreviewReport", &MainWindow::onPreviewReport);

    // Ctrl+V and Ctrl+C reach their items only while the list has the focus; in an edit box they
    // paste and copy there. No edit box takes Ctrl+O: it opens logs wherever the focus is.
    m_pasteEventsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    m_copyEventsAction->setShortcut(QKeySequence::Copy);
    for (QAction* action : {m_pasteEventsAction, m_copyEventsAction}) {
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setEnabled(false);
        m_eventList->addAction(action);
    }
    m_openLogAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    m_openLogAction->setShortcutContext(Qt::WindowShortcut);
    addAction(m_openLogAction);

    // "Copy Events" is enabled while rows are selected, so that Ctrl+C works without the menu ever
    // opening. Clear and Scrub let go of selected rows without a selection change.
    const auto followSelection = [this] {
        m_copyEventsAction->setEnabled(m_eventList->selectionModel()->hasSelection());
    };
    connect(m_eventList->selectionModel(), &QItemSelectionModel::selectionChanged, this, followSelection);
    connect(m_model, &QAbstractItemModel::modelReset, this, followSelection);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, followSelection);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, followSelection);
    connect(m_listMenu, &QMenu::aboutToShow, this, &MainWindow::onMenuAboutToShow);
    m_eventList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_eventList, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        m_listMenu->popup(m_eventList->viewport()->mapToGlobal(position));
    });
}

void MainWindow::createParts()
{
    m_settings =
        new SettingsController(*m_settingsPanel, *m_status, *m_services.settingsKeeper, m_regional, this);

    // One send at a time, the controls that could change the batch locked meanwhile.
    m_send = new SendController(
        *m_model, *m_status,
        {{m_eventList, m_scrubButton, m_sendButton, m_clearButton},
         {m_pasteEventsAction, m_openLogAction, m_reportOptionsAction, m_previewReportAction},
         m_dropTarget,
         m_settingsPanel},
        m_services.mailTransportFactory, m_regional, this);
    m_send->setObjectName(QStringLiteral("SendController"));
    connect(m_send, &SendController::mailed, this,
            [this](const QString& lastUpload, const QString& lastEvent) {
                m_settingsPanel->setLastSent(lastUpload, lastEvent);
                // What was reported is on disk at once: after a crash the next run asks about it.
                m_settings->saveNow();
            });
    connect(m_send, &SendController::failed, this,
            [this](const QString& message) { reportFailure(message.toStdString()); });

    // One read of logs at a time; a send waits for it, and it for a send.
    m_logLoad = named(new LogLoadController(*m_model, *m_status, this), "LogLoadController");
    connect(m_logLoad, &LogLoadController::runningChanged, this, &MainWindow::logReadingChanged);

    // Esc anywhere in the window, the edit boxes included, clicks Clear; during a send it stops the
    // send instead and leaves the list as it is, and during a read of logs it stops the reading
    // (the rows read so far stay).
    auto* escape = named(new QShortcut(QKeySequence(Qt::Key_Escape), this), "EscapeClicksClear");
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (m_send->isSending()) {
            m_send->stop();
        } else if (m_logLoad->running()) {
            m_logLoad->Stop();
        } else {
            m_clearButton->click();
        }
    });
}

void MainWindow::layoutControls()
{
    auto* window = new QVBoxLayout(centralWidget());
    window->setContentsMargins(0, 0, 0, 0);
    window->setSpacing(0);
    window->addWidget(m_settingsPanel);
    window->addWidget(m_eventArea, 1);
    // The design's size, grown with the font so that nothing is cut off at larger text, and at
    // least what the parts need.
    resize(QSize(Scaled(kDesignWidth, font()), Scaled(kDesignHeight, font())).expandedTo(sizeHint()));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_send->isSending()) {
        // The send is stopped as Esc stops it; once it has ended, the window closes as usual.
        m_send->closeAfterSend(this);
        event->ignore();
        return;
    }
    // Closing asks nothing, also with rows never mailed. The settings are saved here, once, while
    // the window still stands (a failure's box needs it): never later, from the destructor.
    m_closed = true;
    event->accept();
    if (!std::exchange(m_saved, true)) {
        reportFailures(m_settings->save());
    }
}

void MainWindow::guarded(const std::function<void()>& body)
{
    try {
        body();
    } catch (const std::exception& failure) {
        reportFailure(failure.what());
    }
}

void MainWindow::reportFailure(const std::string& message)
{
    if (m_endRequested) {
        // The session is ending: a box would hold the program up with nobody there to answer it.
        qCWarning(lcWindow).noquote() << QString::fromStdString(message);
        return;
    }
    ShowErrorBox(isVisible() ? this : nullptr, QString::fromStdString(message));
}

void MainWindow::reportFailures(const std::vector<std::string>& messages)
{
    for (const std::string& message : messages) {
        reportFailure(message);
    }
}

void MainWindow::requestEnd()
{
    m_endRequested = true;
    // The context menu and the boxes in front of the window go first; each runs a loop of its own
    // inside the handler that opened it, which then returns. Boxes may stand on one another (the
    // preview's file chooser over the preview): the topmost goes first.
    while (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
    }
    for (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr;) {
        modal->close();
        QWidget* next = QApplication::activeModalWidget();
        // A box that would not close is left to the window's own close.
        modal = next != modal ? next : nullptr;
    }
    close();
}

void MainWindow::loadSettings()
{
    // The window is not shown yet: the boxes stand on their own, and the window then opens as usual.
    reportFailures(m_settings->load());
}

void MainWindow::AddEvents(std::span<const std::string_view> lines)
{
    corvane::AddEvents(lines, *this, *m_model, *m_status, m_zones, m_regional);
}

std::string MainWindow::LastEventText() const
{
    return m_settingsPanel->lastEvent().toStdString();
}

bool MainWindow::Toss137Checked() const
{
    return m_settingsPanel->toss137();
}

corvane::OlderEventAnswer MainWindow::AskKeepOlderEvent()
{
    // Once the window has been closed (the session ends while a load asks), nobody is there to
    // answer: the rows stay, as with the box's close box.
    if (closing()) {
        return corvane::OlderEventAnswer::Ok;
    }
    // The box's corner at the window's centre.
    const QRect frame = frameGeometry();
    return m_services.questionBox(
        this, corvane::PlacePrompt({frame.left(), frame.top(), frame.width(), frame.height()}));
}

void MainWindow::loadText(const std::function<std::unique_ptr<TextLines>()>& readLines)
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
        m_status->SetGaugePosition(0);
        m_status->HideGauge();
        m_status->SetStatusText(std::string("Error - ") + failure.what());
    }
}

void MainWindow::onPasteEvents()
{
    // The rows stay as the read of logs leaves them until it has ended. Ctrl+V while the menu is
    // open would paste, and choosing the item then pastes again. Choosing the item closes the menu
    // before the item acts, so only the shortcut finds it still open.
    if (readingLogs() || m_listMenu->isVisible()) {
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

void MainWindow::onCopyEvents()
{
    if (!m_eventList->selectionModel()->hasSelection()) {
        return;
    }
    guarded([this] {
        WaitCursor cursor;
        // The rows' times are UTC when the list's Date/Time caption says so, as after a UTC batch.
        const bool utc = m_model->headerData(EventListModel::ColDateTime, Qt::Horizontal, Qt::DisplayRole)
                             .toString()
                             .contains(QLatin1String("UTC"));
        const std::string text =
            corvane::FormatDisplayLines(m_model->rows(), m_eventList->selectedRows(), utc);
        QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    });
}

void MainWindow::onTextDropped(const QString& text)
{
    // A drop taken just before a send or the preview took the rows arrives queued, after the list
    // was closed to drops: the rows stay as they are while those read them.
    if (m_dropTarget->target() == nullptr || readingLogs()) {
        return;
    }
    guarded([this, &text] { loadText([&text] { return std::make_unique<TextLines>(text); }); });
}

bool MainWindow::readingLogs() const
{
    return m_logLoad->running();
}

LogLoadSetup MainWindow::logLoadSetup() const
{
    LogLoadSetup setup;
    setup.rules.toss137 = m_settingsPanel->toss137();
    setup.rules.exclusions = m_settings->exclusions();
    setup.rules.skipTcpWithoutSyn = m_settings->logOptions().skipTcpWithoutSyn;
    setup.rules.lastEvent = corvane::ReadInstantLabel(LastEventText(), m_regional);
    setup.logZoneId = m_settings->logOptions().logTimeZone;
    setup.regional = m_regional;
    return setup;
}

void MainWindow::logReadingChanged(bool running)
{
    // The rows grow under a read: nothing that reads them in place, or removes them, may start.
    for (QPushButton* button : {m_sendButton, m_scrubButton, m_clearButton}) {
        button->setEnabled(!running);
    }
    for (QAction* action : {m_openLogAction, m_previewReportAction}) {
        action->setEnabled(!running);
    }
}

void MainWindow::onFilesDropped(const QStringList& paths)
{
    // As with text: a drop taken just before a send or the preview took the rows is dropped.
    if (m_dropTarget->target() != nullptr) {
        openLogFiles(paths);
    }
}

void MainWindow::onOpenLog()
{
    if (readingLogs() || m_send->isSending() || closing() || !m_services.openLogChooser) {
        return;
    }
    guarded([this] { openLogFiles(m_services.openLogChooser(this)); });
}

void MainWindow::openLogFiles(const QStringList& paths)
{
    if (paths.isEmpty() || readingLogs() || m_send->isSending() || closing()) {
        return;
    }
    try {
        m_logLoad->LoadFiles(paths, logLoadSetup());
    } catch (const std::exception& failure) {
        m_status->SetStatusText(std::string("Error - ") + failure.what());
    }
}

void MainWindow::onMenuAboutToShow()
{
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    m_pasteEventsAction->setEnabled(clipboard != nullptr && clipboard->hasText());
}

void MainWindow::onClearClicked()
{
    // The button is disabled during a read of logs; this holds for calls from code too.
    if (!readingLogs()) {
        guarded([this] { m_model->Clear(); });
    }
}

void MainWindow::onScrubClicked()
{
    if (readingLogs()) {
        return;
    }
    guarded([this] {
        WaitCursor cursor;
        m_status->ShowGauge();
        m_status->SetGaugePosition(0);
        const std::size_t removed = m_model->ScrubUnchecked(*m_status);
        m_status->SetStatusText(std::to_string(removed) + " Events Removed");
        m_status->HideGauge();
    });
}

void MainWindow::onSendClicked()
{
    // One send at a time: the button is disabled meanwhile, and this holds for calls from code too.
    // Nor while a read of logs adds rows.
    if (m_send->isSending() || readingLogs()) {
        return;
    }
    guarded([this] { m_send->start(reportForm(SettingsController::Login::With), m_services.clock()); });
}

std::unique_ptr<corvane::SendForm> MainWindow::reportForm(SettingsController::Login login) const
{
    std::unique_ptr<corvane::SendForm> form = m_settings->reportForm(login);
    // Rows read from logs carry their own offsets: a list of those alone is sent under this
    // computer's offset now.
    form->subjectZone = corvane::SendSubjectZone(m_model->rows(), m_zones.subject);
    form->recordZone = m_zones.record;
    return form;
}

void MainWindow::onReportOptions()
{
    // The options stay as they are while a send runs with them.
    if (m_send->isSending() || closing()) {
        return;
    }
    guarded([this] {
        if (std::optional<ReportOptionsDialog::Choice> chosen =
                ReportOptionsDialog::Ask(this, m_settings->reportOptions(), m_settings->logOptions())) {
            m_settings->choose(std::move(*chosen));
        }
    });
}

void MainWindow::onPreviewReport()
{
    // The preview reads the rows in place: not while a read of logs adds to them.
    if (m_send->isSending() || readingLogs() || closing()) {
        return;
    }
    guarded([this] {
        // The preview reads the rows in place while it stands, as a send does: the list takes no
        // drops meanwhile, and one already on its way when it opened is dropped.
        QPointer<QWidget> dropsTo = m_dropTarget->target();
        m_dropTarget->release();
        const auto rebound = qScopeGuard([this, dropsTo] {
            if (dropsTo) {
                m_dropTarget->bind(dropsTo);
            }
        });
        ReportPreviewDialog preview(m_model->rows(), reportForm(SettingsController::Login::Without),
                                    m_regional, m_services.saveFileChooser, this);
        preview.exec();
    });
}
