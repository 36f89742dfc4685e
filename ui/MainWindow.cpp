// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainWindow.h"

#include "DateTime.h"
#include "DateTimeText.h"
#include "DisplayLine.h"
#include "DropTextTarget.h"
#include "Error.h"
#include "ErrorBox.h"
#include "EventListModel.h"
#include "EventListView.h"
#include "FontScale.h"
#include "LogLoadController.h"
#include "LogRows.h"
#include "RegionalSettingsFromLocale.h"
#include "ReportOptionsDialog.h"
#include "ReportPreviewDialog.h"
#include "SecretText.h"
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
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSessionManager>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

/// Diagnostics of the window: what it cannot show in a box (the session is ending) goes here, to
/// standard error by default. QT_LOGGING_RULES filters it like any Qt category.
Q_LOGGING_CATEGORY(lcWindow, "corvane.window")

// The design's pixel sizes of the window and the event area at an 8-point font (FontScale grows
// them with the font).
constexpr int kDesignWidth = 650;
constexpr int kDesignHeight = 523;
constexpr int kListMargin = 6;
constexpr int kListTop = 11;
constexpr int kButtonRow = 31; // the row below the list: 25-pixel buttons and their room
constexpr int kButtonHeight = 25;
constexpr int kScrubWidth = 50;
constexpr int kWideButton = 174;
constexpr int kButtonGap = 4;

QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string toStd(const QString& text)
{
    return text.toStdString();
}

template <typename Widget> Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

MainWindow::MainWindow(corvane::RegionalSettings regional, WindowServices services,
                       TerminationWatcher* watcher, QWidget* parent)
    : QWidget(parent), m_regional(std::move(regional)), m_services(std::move(services))
{
    createControls();

    // What is typed reaches the store a few seconds after the last keystroke, so that a crash or
    // a power cut loses at most those seconds. Only the user's own edits count: loading the
    // settings sets the fields without starting it.
    m_settingsSaveTimer = new QTimer(this);
    m_settingsSaveTimer->setObjectName(QStringLiteral("SettingsSaveTimer"));
    m_settingsSaveTimer->setSingleShot(true);
    m_settingsSaveTimer->setInterval(kSettingsSaveDelayMs);
    connect(m_settingsSaveTimer, &QTimer::timeout, this, &MainWindow::saveSettingsNow);
    connect(settingsPanel, &SettingsPanel::edited, m_settingsSaveTimer, qOverload<>(&QTimer::start));

    // Connected before the settings load, which may wait in the error box: a request to end that
    // arrives then closes the box and the window, rather than being lost.
    if (watcher != nullptr) {
        connect(watcher, &TerminationWatcher::terminationRequested, this, &MainWindow::requestEnd);
    }
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { requestEnd(); });
    resetControls();
}

MainWindow::~MainWindow()
{
    // A send still running reads the rows: it is stopped and waited for before they go. A read
    // of logs is told to stop, and posts nothing more to the list.
    delete m_send;
    delete m_logLoad;
    // The drop target lets go of the list; the settings were saved when the window closed.
    dropTarget->release();
}

void MainWindow::createControls()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Fenwatch to Corvane"));

    // Status bar at the bottom edge.
    statusBar = new StatusPanels(this);

    dropTarget = named(new DropTextTarget(this), "DropTextTarget1");

    // Event area: the list and its three buttons.
    eventArea = named(new QFrame(this), "Panel2");
    m_model = new EventListModel(m_regional, this);
    m_model->setObjectName(QStringLiteral("EventListModel"));
    eventList = named(new EventListView(eventArea), "lvEvents");
    eventList->setModel(m_model);
    scrubButton = named(new QPushButton(QStringLiteral("Scrub"), eventArea), "btnScrub");
    sendButton = named(new QPushButton(QStringLiteral("Send"), eventArea), "btnSend");
    clearButton = named(new QPushButton(QStringLiteral("Clear"), eventArea), "btnClear");
    for (QPushButton* button : {scrubButton, sendButton, clearButton}) {
        // No default button: Enter starts nothing.
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    settingsPanel = new SettingsPanel(this);

    listMenu = named(new QMenu(this), "PopupMenu1");
    pasteEventsAction = named(new QAction(QStringLiteral("Paste Events"), this), "mnuPasteEvents");
    pasteEventsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    // Ctrl+V reaches the item only while the list has the focus; in an edit box it pastes there.
    pasteEventsAction->setShortcutContext(Qt::WidgetShortcut);
    pasteEventsAction->setEnabled(false);
    listMenu->addAction(pasteEventsAction);
    eventList->addAction(pasteEventsAction);
    copyEventsAction = named(new QAction(QStringLiteral("Copy Events"), this), "mnuCopyEvents");
    copyEventsAction->setShortcut(QKeySequence::Copy);
    // As with Ctrl+V: in an edit box Ctrl+C copies the box's text.
    copyEventsAction->setShortcutContext(Qt::WidgetShortcut);
    copyEventsAction->setEnabled(false);
    listMenu->addAction(copyEventsAction);
    eventList->addAction(copyEventsAction);
    listMenu->addSeparator();
    openLogAction = named(new QAction(QStringLiteral("Open Log\u2026"), this), "mnuOpenLog");
    openLogAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    // No edit box takes Ctrl+O: it opens logs wherever the focus is in the window.
    openLogAction->setShortcutContext(Qt::WindowShortcut);
    listMenu->addAction(openLogAction);
    addAction(openLogAction);
    reportOptionsAction =
        named(new QAction(QStringLiteral("Report Options\u2026"), this), "mnuReportOptions");
    listMenu->addAction(reportOptionsAction);
    previewReportAction =
        named(new QAction(QStringLiteral("Preview Report\u2026"), this), "mnuPreviewReport");
    listMenu->addAction(previewReportAction);
    eventList->setContextMenuPolicy(Qt::CustomContextMenu);

    // The event area first, then the settings area: the list has the focus when the window opens.
    SetTabOrder(QList<QWidget*>{eventList, scrubButton, sendButton, clearButton} + settingsPanel->tabOrder());
    eventList->setFocus(Qt::OtherFocusReason);

    connect(clearButton, &QPushButton::clicked, this, &MainWindow::onClearClicked);
    connect(scrubButton, &QPushButton::clicked, this, &MainWindow::onScrubClicked);
    connect(sendButton, &QPushButton::clicked, this, &MainWindow::onSendClicked);
    connect(pasteEventsAction, &QAction::triggered, this, &MainWindow::onPasteEvents);
    connect(copyEventsAction, &QAction::triggered, this, &MainWindow::onCopyEvents);
    // Enabled while rows are selected, so that Ctrl+C works without the menu ever opening. Clear
    // and Scrub let go of selected rows without a selection change.
    const auto followSelection = [this] {
        copyEventsAction->setEnabled(eventList->selectionModel()->hasSelection());
    };
    connect(eventList->selectionModel(), &QItemSelectionModel::selectionChanged, this, followSelection);
    connect(m_model, &QAbstractItemModel::modelReset, this, followSelection);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, followSelection);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, followSelection);
    connect(openLogAction, &QAction::triggered, this, &MainWindow::onOpenLog);
    connect(reportOptionsAction, &QAction::triggered, this, &MainWindow::onReportOptions);
    connect(previewReportAction, &QAction::triggered, this, &MainWindow::onPreviewReport);
    connect(listMenu, &QMenu::aboutToShow, this, &MainWindow::onMenuAboutToShow);
    connect(eventList, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        listMenu->popup(eventList->viewport()->mapToGlobal(position));
    });
    // The drop event only hands the text over: loading it may ask a question or show a box, and no
    // box may open inside the drag-and-drop event, whose source waits for it to end.
    connect(dropTarget, &DropTextTarget::dropped, this, &MainWindow::onTextDropped, Qt::QueuedConnection);
    connect(dropTarget, &DropTextTarget::filesDropped, this, &MainWindow::onFilesDropped,
            Qt::QueuedConnection);

    // One send at a time, the controls that could change the batch locked meanwhile.
    m_send = new SendController(*m_model, *statusBar,
                                {{eventList, scrubButton, sendButton, clearButton},
                                 {pasteEventsAction, openLogAction, reportOptionsAction, previewReportAction},
                                 dropTarget,
                                 settingsPanel},
                                m_services.mailTransportFactory, m_regional, this);
    m_send->setObjectName(QStringLiteral("SendController"));
    connect(m_send, &SendController::mailed, this,
            [this](const QString& lastUpload, const QString& lastEvent) {
                settingsPanel->setLastSent(lastUpload, lastEvent);
                // What was reported is on disk at once: after a crash the next run asks about it.
                saveSettingsNow();
            });
    connect(m_send, &SendController::failed, this,
            [this](const QString& message) { reportFailure(toStd(message)); });

    // One read of logs at a time; a send waits for it, and it for a send.
    m_logLoad = new LogLoadController(*m_model, *statusBar, this);
    m_logLoad->setObjectName(QStringLiteral("LogLoadController"));
    connect(m_logLoad, &LogLoadController::runningChanged, this, &MainWindow::logReadingChanged);

    // Esc anywhere in the window, the edit boxes included, clicks Clear; during a send it stops the
    // send instead and leaves the list as it is, and during a read of logs it stops the reading
    // (the rows read so far stay).
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName(QStringLiteral("EscapeClicksClear"));
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (m_send->isSending()) {
            m_send->stop();
            return;
        }
        if (m_logLoad->running()) {
            m_logLoad->Stop();
            return;
        }
        clearButton->click();
    });

    layoutControls();
}

void MainWindow::layoutControls()
{
    // The design's pixel sizes at 8 points, grown with the font, so that nothing is cut off at
    // larger text; the window's first size grows to fit them.
    const QFont& text = font();
    const auto px = [&text](int designPixels) { return Scaled(designPixels, text); };
    const auto buttonWidth = [&px](QPushButton* button, int designWidth) {
        // The caption with the style's room around it, at least the design's width.
        const int captionWidth = button->fontMetrics().horizontalAdvance(button->text()) + px(12);
        button->setFixedWidth(std::max(px(designWidth), captionWidth));
        button->setMinimumHeight(px(kButtonHeight));
    };

    // Event area: the list takes all room but its margins and the row of buttons below it.
    auto* events = new QVBoxLayout(eventArea);
    const int buttonGap = (kButtonRow - kButtonHeight) / 2;
    events->setContentsMargins(px(kListMargin), px(kListTop), px(kListMargin), px(buttonGap));
    events->setSpacing(px(buttonGap));
    events->addWidget(eventList, 1);
    buttonWidth(scrubButton, kScrubWidth);
    buttonWidth(sendButton, kWideButton);
    buttonWidth(clearButton, kWideButton);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(px(kButtonGap));
    buttons->addWidget(scrubButton);
    buttons->addStretch(1);
    buttons->addWidget(sendButton);
    buttons->addWidget(clearButton);
    events->addLayout(buttons);

    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->setSpacing(0);
    window->addWidget(settingsPanel);
    window->addWidget(eventArea, 1);
    window->addWidget(statusBar);

    resize(QSize(px(kDesignWidth), px(kDesignHeight)).expandedTo(sizeHint()));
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
    if (!m_saved) {
        m_saved = true;
        saveSettings();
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
        qCWarning(lcWindow).noquote() << fromStd(message);
        return;
    }
    ShowErrorBox(isVisible() ? this : nullptr, fromStd(message));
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

void MainWindow::resetControls()
{
    guarded([this] {
        // The drop target offers the copy effect only and is bound to the list from here on.
        dropTarget->bind(eventList);
        statusBar->HideGauge();
        settingsPanel->setFields(corvane::SettingsFields{});
        m_zones = corvane::ZoneSuffixes{};
    });
}

corvane::SettingsFields MainWindow::storedFields() const
{
    corvane::SettingsFields fields = settingsPanel->fields();
    fields.reportOptions = m_reportOptions;
    fields.logTimeZone = m_logTimeZone;
    fields.skipTcpWithoutSyn = m_skipTcpWithoutSyn;
    return fields;
}

void MainWindow::applyReportOptions(const corvane::ReportOptions& options)
{
    m_reportOptions = options;
    m_exclusions = {};
    m_exclusions = corvane::ReportExclusions::From(options);
}

void MainWindow::loadSettings()
{
    corvane::SettingsFields fields = storedFields();
    std::vector<std::string> failures;
    try {
        failures = m_services.settingsKeeper->Load(fields, m_regional);
    } catch (const std::exception& failure) {
        failures.emplace_back(failure.what());
    }
    m_settingsLoaded = true;
    settingsPanel->setFields(fields);
    m_logTimeZone = fields.logTimeZone;
    m_skipTcpWithoutSyn = fields.skipTcpWithoutSyn;
    try {
        applyReportOptions(fields.reportOptions);
    } catch (const std::exception& failure) {
        failures.push_back(std::string("Report Options: ") + failure.what());
    }
    // The window is not shown yet: the boxes stand on their own, and the window then opens as usual.
    for (const std::string& failure : failures) {
        reportFailure(failure);
    }
}

void MainWindow::saveSettings()
{
    for (const std::string& failure : storeSettings()) {
        reportFailure(failure);
    }
}

void MainWindow::saveSettingsNow()
{
    // Panel 0 keeps what the user did last (after a Send, its result: a save failure there would
    // read as a failed send, and the events would be sent again). The first failure stands in
    // panel 1 until a save succeeds; the saves that fail meanwhile change nothing there.
    const std::vector<std::string> failures = storeSettings();
    if (failures.empty()) {
        statusBar->SetNoticeText(QString());
    } else if (statusBar->noticeText().isEmpty()) {
        statusBar->SetNoticeText(QStringLiteral("Settings not saved - ") + fromStd(failures.front()));
    }
}

std::vector<std::string> MainWindow::storeSettings()
{
    // This save covers every edit so far.
    m_settingsSaveTimer->stop();
    // Without a keeper the load never ran: nothing was read, so nothing is written over.
    if (!m_settingsLoaded) {
        return {};
    }
    try {
        return m_services.settingsKeeper->Save(storedFields(), m_regional);
    } catch (const std::exception& failure) {
        return {failure.what()};
    }
}

void MainWindow::AddEvents(std::span<const std::string_view> lines)
{
    corvane::AddEvents(lines, *this, *m_model, *statusBar, m_zones, m_regional);
}

std::string MainWindow::LastEventText() const
{
    return toStd(settingsPanel->lastEvent());
}

bool MainWindow::Toss137Checked() const
{
    return settingsPanel->toss137();
}

corvane::OlderEventAnswer MainWindow::AskKeepOlderEvent()
{
    // Once the window has been closed (the session ends while a load asks), nobody is there to
    // answer: the rows stay, as with the box's close box.
    if (m_closed || m_endRequested) {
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
        statusBar->SetGaugePosition(0);
        statusBar->HideGauge();
        statusBar->SetStatusText(std::string("Error - ") + failure.what());
    }
}

void MainWindow::onPasteEvents()
{
    // The rows stay as the read of logs leaves them until it has ended.
    if (readingLogs()) {
        return;
    }
    // Ctrl+V while the menu is open would paste, and choosing the item then pastes again. Choosing
    // the item closes the menu before the item acts, so only the shortcut finds it still open.
    if (listMenu->isVisible()) {
        return;
    }
    guarded([this] {
        // Asking whether the clipboard holds text needs no access to its contents; reading it
        // does, and is the step that can fail.
        const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
        if (offered == nullptr || !offered->hasText()) {
            return;
        }
        loadText([] {
            // The owner may have let go of its text since the check: an empty read would load no
            // lines and reset the batch's zone suffixes, so it fails like a clipboard held elsewhere.
            const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
            if (clipboard == nullptr || !clipboard->hasText()) {
                throw corvane::Error("Cannot open clipboard");
            }
            // A million copied lines are some 90 MB of UTF-8: where the clipboard offers those
            // bytes, the lines are cut from them as they are, rather than from text made of them
            // (twice their size) and turned back into UTF-8. Their text is the same either way.
            const QString utf8Text = QStringLiteral("text/plain;charset=utf-8");
            if (clipboard->hasFormat(utf8Text)) {
                return std::make_unique<TextLines>(clipboard->data(utf8Text));
            }
            return std::make_unique<TextLines>(clipboard->text());
        });
    });
}

void MainWindow::onCopyEvents()
{
    const QItemSelectionModel* selection = eventList->selectionModel();
    if (selection == nullptr || !selection->hasSelection()) {
        return;
    }
    guarded([this, selection] {
        WaitCursor cursor;
        // The rows' times are UTC when the list's Date/Time caption says so, as after a UTC batch.
        const bool utc = m_model->headerData(EventListModel::ColDateTime, Qt::Horizontal, Qt::DisplayRole)
                             .toString()
                             .contains(QLatin1String("UTC"));
        std::vector<int> selected;
        for (const QItemSelectionRange& range : selection->selection()) {
            for (int row = range.top(); row <= range.bottom(); ++row) {
                selected.push_back(row);
            }
        }
        std::sort(selected.begin(), selected.end());
        selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
        const std::span<const corvane::EventRow> rows = m_model->rows();
        std::string text;
        for (const int row : selected) {
            text += corvane::FormatDisplayLine(rows[static_cast<std::size_t>(row)], utc);
            text += '\n';
        }
        QGuiApplication::clipboard()->setText(fromStd(text));
    });
}

void MainWindow::onTextDropped(const QString& text)
{
    // A drop taken just before a send or the preview took the rows arrives queued, after the list
    // was closed to drops: the rows stay as they are while those read them.
    if (dropTarget->target() == nullptr || readingLogs()) {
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
    setup.rules.toss137 = settingsPanel->toss137();
    setup.rules.exclusions = m_exclusions;
    setup.rules.skipTcpWithoutSyn = m_skipTcpWithoutSyn;
    setup.rules.lastEvent = corvane::ReadInstantLabel(toStd(settingsPanel->lastEvent()), m_regional);
    setup.logZoneId = m_logTimeZone;
    setup.regional = m_regional;
    return setup;
}

void MainWindow::logReadingChanged(bool running)
{
    // The rows grow under a read: nothing that reads them in place, or removes them, may start.
    for (QPushButton* button : {sendButton, scrubButton, clearButton}) {
        button->setEnabled(!running);
    }
    for (QAction* action : {openLogAction, previewReportAction}) {
        action->setEnabled(!running);
    }
}

void MainWindow::onFilesDropped(const QStringList& paths)
{
    // As with text: a drop taken just before a send or the preview took the rows is dropped.
    if (dropTarget->target() == nullptr) {
        return;
    }
    openLogFiles(paths);
}

void MainWindow::onOpenLog()
{
    if (readingLogs() || m_send->isSending() || m_closed || m_endRequested || !m_services.openLogChooser) {
        return;
    }
    guarded([this] {
        const QStringList paths = m_services.openLogChooser(this);
        openLogFiles(paths);
    });
}

void MainWindow::openLogFiles(const QStringList& paths)
{
    if (paths.isEmpty() || readingLogs() || m_send->isSending() || m_closed || m_endRequested) {
        return;
    }
    try {
        m_logLoad->LoadFiles(paths, logLoadSetup());
    } catch (const std::exception& failure) {
        statusBar->SetStatusText(std::string("Error - ") + failure.what());
    }
}

void MainWindow::onMenuAboutToShow()
{
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    pasteEventsAction->setEnabled(clipboard != nullptr && clipboard->hasText());
}

void MainWindow::onClearClicked()
{
    // The button is disabled during a read of logs; this holds for calls from code too.
    if (readingLogs()) {
        return;
    }
    guarded([this] { m_model->Clear(); });
}

void MainWindow::onScrubClicked()
{
    if (readingLogs()) {
        return;
    }
    guarded([this] {
        WaitCursor cursor;
        statusBar->ShowGauge();
        statusBar->SetGaugePosition(0);
        const std::size_t removed = m_model->ScrubUnchecked(*statusBar);
        statusBar->SetStatusText(std::to_string(removed) + " Events Removed");
        statusBar->HideGauge();
    });
}

void MainWindow::onSendClicked()
{
    // One send at a time: the button is disabled meanwhile, and this holds for calls from code too.
    // Nor while a read of logs adds rows.
    if (m_send->isSending() || readingLogs()) {
        return;
    }
    guarded([this] {
        std::unique_ptr<corvane::SendForm> form = reportForm();
        const corvane::SettingsFields fields = settingsPanel->fields();
        form->user = fields.user;
        // Copied, not moved: the fields wipe their own copy as they go.
        form->password.assign(fields.password);
        m_send->start(std::move(form), m_services.clock());
    });
}

std::unique_ptr<corvane::SendForm> MainWindow::reportForm() const
{
    const corvane::SettingsFields fields = settingsPanel->fields();
    auto form = std::make_unique<corvane::SendForm>();
    form->host = fields.emailServer;
    form->to = fields.emailTo;
    form->from = fields.emailFrom;
    form->cc = fields.cc;
    form->authorId = fields.authorId;
    form->lastEventText = fields.lastEvent;
    // Rows read from logs carry their own offsets: a list of those alone is sent under this
    // computer's offset now.
    form->subjectZone = corvane::SendSubjectZone(m_model->rows(), m_zones.subject);
    form->recordZone = m_zones.record;
    form->largestMail = m_reportOptions.LargestMailOctets();
    form->maskAddress = m_reportOptions.maskAddress;
    return form;
}

void MainWindow::onReportOptions()
{
    // The options stay as they are while a send runs with them.
    if (m_send->isSending() || m_closed || m_endRequested) {
        return;
    }
    guarded([this] {
        const LogReadOptions logs{m_logTimeZone, m_skipTcpWithoutSyn};
        const std::optional<ReportOptionsDialog::Choice> chosen =
            ReportOptionsDialog::Ask(this, m_reportOptions, logs);
        if (!chosen || (chosen->options == m_reportOptions && chosen->logs == logs)) {
            return;
        }
        if (chosen->options != m_reportOptions) {
            // The dialog let only usable entries through, so this does not throw.
            applyReportOptions(chosen->options);
        }
        // Taken by the next read of logs.
        m_logTimeZone = chosen->logs.logTimeZone;
        m_skipTcpWithoutSyn = chosen->logs.skipTcpWithoutSyn;
        m_settingsSaveTimer->start();
    });
}

void MainWindow::onPreviewReport()
{
    // The preview reads the rows in place: not while a read of logs adds to them.
    if (m_send->isSending() || readingLogs() || m_closed || m_endRequested) {
        return;
    }
    guarded([this] {
        // The preview reads the rows in place while it stands, as a send does: the list takes no
        // drops meanwhile, and one already on its way when it opened is dropped.
        QPointer<QWidget> dropsTo = dropTarget->target();
        dropTarget->release();
        const auto rebound = qScopeGuard([this, dropsTo] {
            if (dropsTo) {
                dropTarget->bind(dropsTo);
            }
        });
        ReportPreviewDialog preview(m_model->rows(), reportForm(), m_regional, m_services.saveFileChooser,
                                    this);
        preview.exec();
    });
}
