// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EventArea.h"
#include "EventIntake.h"
#include "RegionalSettings.h"
#include "ReportOptions.h"
#include "SettingsController.h"
#include "WindowServices.h"

#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

class DropTextTarget;
class EventListModel;
class EventListView;
class SendController;
class SettingsPanel;
class StatusPanels;
class TerminationWatcher;
class QPushButton;

/// The program's one window: the settings area on top (SettingsPanel), the event area below it
/// (EventArea: the list, Scrub, Send and Clear, the list's context menu) and the two-panel status
/// bar at the bottom (StatusPanels), with the drop target on the list, which takes text and files.
/// It assembles these parts and wires them: the settings go through SettingsController, Send
/// through SendController, paste, drops and the reading of logs through EventIntake (a read runs
/// on a worker, the window going on painting; meanwhile Send, Scrub, Clear, "Open Log…" and the
/// preview are not usable, and Esc stops the reading). Every control keeps its design name as
/// object name (txtAuthorID, lvEvents, btnSend, ...). Each handler runs to its end on the
/// window's thread.
class MainWindow final : public QMainWindow
{
    Q_OBJECT
public:
    /// Creates the window under the given regional settings with the given services. The settings
    /// are not loaded yet: loadSettings does that, before the window shows. A termination request
    /// from `watcher` (may be null) or the end of the desktop session ends the window through
    /// requestEnd from here on, so also while loadSettings shows the error box.
    MainWindow(corvane::RegionalSettings regional, WindowServices services,
               TerminationWatcher* watcher = nullptr, QWidget* parent = nullptr);
    /// Releases the drop target. Saves nothing and opens no box: closing the window saved.
    ~MainWindow() override;

    /// The time-zone suffixes of the last loaded batch: subjectZone ends the mail subject,
    /// recordZone follows each record's time.
    const std::string& subjectZone() const { return m_intake->zones().subject; }
    const std::string& recordZone() const { return m_intake->zones().record; }

    /// The rows behind the list.
    EventListModel* model() const { return m_model; }
    const corvane::RegionalSettings& regionalSettings() const { return m_regional; }

    /// Fills the fields from the stored settings, where these exist; the last step of start-up,
    /// before the window shows. Each failure is shown in the error box (on its own, the window not
    /// being shown yet), and the window then opens as usual.
    void loadSettings();

    /// How long after the last change of a settings field the settings are saved, in milliseconds.
    static constexpr int kSettingsSaveDelayMs = SettingsController::kSaveDelayMs;

    /// Whether requestEnd was called: the program ends, and no box waits for an answer any more.
    bool endRequested() const { return m_endRequested; }

    /// Loads a block of event lines into the list (one loading pass; see EventIntake::AddEvents).
    void AddEvents(std::span<const std::string_view> lines) { m_intake->AddEvents(lines); }

    /// The Report Options in force (as loaded, or as last confirmed with OK).
    const corvane::ReportOptions& reportOptions() const { return m_settings->reportOptions(); }
    /// "Time zone of logs without one" (empty: this computer's zone) and "Skip TCP packets without SYN".
    const std::string& logTimeZone() const { return m_settings->logOptions().logTimeZone; }
    bool skipTcpWithoutSyn() const { return m_settings->logOptions().skipTcpWithoutSyn; }

public slots:
    /// Reads log files into the list on the worker (the command line; see EventIntake).
    void openLogFiles(const QStringList& paths) { m_intake->openLogFiles(paths); }
    /// Clear (also Esc anywhere in the window): removes every row, nothing else.
    void onClearClicked();
    /// Scrub: removes the unchecked rows with the falling gauge.
    void onScrubClicked();
    /// Send: starts mailing the checked rows (SendController) and returns; once mailed, Last Upload
    /// and Last Event move and the settings are saved. The window runs on meanwhile: it repaints
    /// and takes Esc (which stops the send) and close requests (which stop it and then close the
    /// window), and the controls that could change the batch stay disabled. A second Send while
    /// one runs does nothing.
    void onSendClicked();
    /// "Paste Events" (see EventIntake::onPasteEvents).
    void onPasteEvents() { m_intake->onPasteEvents(); }
    /// The context menu is about to open (see EventArea::onMenuAboutToShow).
    void onMenuAboutToShow() { m_eventArea->onMenuAboutToShow(); }
    /// "Report Options…": the modal options dialog. Options confirmed with OK take effect for the
    /// next load and Send, and are saved as an edit of a field is (kSettingsSaveDelayMs later).
    void onReportOptions();
    /// "Preview Report…": the modal preview of what Send would submit now. Sends nothing and
    /// changes nothing in the window.
    void onPreviewReport();
    /// The program is to end (SIGTERM, SIGHUP, the session's end): closes the menu and any box in
    /// front of the window (a question box closed this way keeps its row, as its close box does,
    /// and is not asked again), then closes the window as its close box would; a send in progress
    /// is stopped first. During creation the window closes before it is ever shown. Later
    /// failures that would show the error box go to standard error instead.
    void requestEnd();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void createParts();
    void wireMenu();
    void layoutControls();
    /// A failure no handler deals with: the error box, or standard error once the program ends.
    void reportFailure(const std::string& message);
    /// Each failure in turn, through reportFailure.
    void reportFailures(const std::vector<std::string>& messages);
    /// Whether the window or the program is closing: no gesture starts anything any more.
    bool closing() const { return m_closed || m_endRequested; }
    /// The form Send (`login` With) or the preview (Without) reads: the settings' and the batch's.
    std::unique_ptr<corvane::SendForm> reportForm(SettingsController::Login login) const;
    /// Whether a read of logs adds rows: nothing else may add, take or remove rows meanwhile.
    bool readingLogs() const { return m_intake->reading(); }
    /// A read of logs started or ended: Send, Scrub, Clear, the preview and Open Log follow.
    void logReadingChanged(bool running);
    /// Runs a handler's body; a failure it does not deal with itself goes to the error box.
    void guarded(const std::function<void()>& body);

    // Controls. Each has its design name as object name, by which tests and the desktop's
    // accessibility tools find it.
    StatusPanels* m_status = nullptr;
    SettingsPanel* m_settingsPanel = nullptr;
    DropTextTarget* m_dropTarget = nullptr;
    EventArea* m_eventArea = nullptr;
    EventListView* m_eventList = nullptr;
    QPushButton* m_scrubButton = nullptr;
    QPushButton* m_sendButton = nullptr;
    QPushButton* m_clearButton = nullptr;

    corvane::RegionalSettings m_regional;
    WindowServices m_services;
    EventListModel* m_model = nullptr;
    /// Load and save of the settings, the Report Options in force and the log options.
    SettingsController* m_settings = nullptr;
    /// The send, from the press of Send to the labels moved.
    SendController* m_send = nullptr;
    /// Paste, drops, "Open Log…" and the command line; the reading of logs on a worker.
    EventIntake* m_intake = nullptr;
    /// The settings were saved as the window closed.
    bool m_saved = false;
    bool m_closed = false;
    bool m_endRequested = false;
};
