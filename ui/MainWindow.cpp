// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainWindow.h"

#include "DropTextTarget.h"
#include "ErrorBox.h"
#include "EventArea.h"
#include "EventIntake.h"
#include "EventListModel.h"
#include "EventListView.h"
#include "FontScale.h"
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
#include "WaitCursor.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLoggingCategory>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSessionManager>
#include <QShortcut>
#include <QVBoxLayout>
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
    createParts();
    wireMenu();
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
    delete m_intake;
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
}

void MainWindow::createParts()
{
    m_settings =
        new SettingsController(*m_settingsPanel, *m_status, *m_services.settingsKeeper, m_regional, this);

    // One send at a time, the controls that could change the batch locked meanwhile.
    m_send = new SendController(*m_model, *m_status,
                                {{m_eventList, m_scrubButton, m_sendButton, m_clearButton},
                                 {m_eventArea->pasteEventsAction(), m_eventArea->openLogAction(),
                                  m_eventArea->reportOptionsAction(), m_eventArea->previewReportAction()},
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

    // Paste, drops and logs; a read of logs waits for a send, and a send for it.
    m_intake = new EventIntake(
        {*this, *m_model, *m_status, *m_settingsPanel, *m_settings, *m_dropTarget, *m_eventArea->menu()},
        m_regional, m_services.questionBox, m_services.openLogChooser, [this] { return m_send->isSending(); },
        [this] { return closing(); }, this);
    connect(m_intake, &EventIntake::readingChanged, this, &MainWindow::logReadingChanged);
    connect(m_intake, &EventIntake::failed, this,
            [this](const QString& message) { reportFailure(message.toStdString()); });

    // Esc anywhere in the window, the edit boxes included, clicks Clear; during a send it stops the
    // send instead and leaves the list as it is, and during a read of logs it stops the reading
    // (the rows read so far stay).
    auto* escape = named(new QShortcut(QKeySequence(Qt::Key_Escape), this), "EscapeClicksClear");
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (m_send->isSending()) {
            m_send->stop();
        } else if (m_intake->reading()) {
            m_intake->stopReading();
        } else {
            m_clearButton->click();
        }
    });
}

void MainWindow::wireMenu()
{
    connect(m_eventArea->pasteEventsAction(), &QAction::triggered, m_intake, &EventIntake::onPasteEvents);
    connect(m_eventArea->copyEventsAction(), &QAction::triggered, this,
            [this] { guarded([this] { m_eventArea->copySelectedRows(); }); });
    connect(m_eventArea->openLogAction(), &QAction::triggered, m_intake, &EventIntake::onOpenLog);
    connect(m_eventArea->reportOptionsAction(), &QAction::triggered, this, &MainWindow::onReportOptions);
    connect(m_eventArea->previewReportAction(), &QAction::triggered, this, &MainWindow::onPreviewReport);
    // Ctrl+O opens logs wherever the focus is in the window.
    addAction(m_eventArea->openLogAction());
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

void MainWindow::logReadingChanged(bool running)
{
    // The rows grow under a read: nothing that reads them in place, or removes them, may start.
    for (QPushButton* button : {m_sendButton, m_scrubButton, m_clearButton}) {
        button->setEnabled(!running);
    }
    for (QAction* action : {m_eventArea->openLogAction(), m_eventArea->previewReportAction()}) {
        action->setEnabled(!running);
    }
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
    form->subjectZone = corvane::SendSubjectZone(m_model->rows(), subjectZone());
    form->recordZone = recordZone();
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
