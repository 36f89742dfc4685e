// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AddEvents.h"
#include "RegionalSettings.h"
#include "WindowServices.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

class DropTextTarget;
class EventListModel;
class LogLoadController;
struct LogLoadSetup;
class SettingsController;
class SettingsPanel;
class StatusPanels;
class TextLines;
class QMenu;
class QWidget;

/// Every way events come into the list: "Paste Events" (the clipboard), text and local files
/// dropped on the list, "Open Log…" and the files of the command line.
///
/// A pasted or dropped block whose first line that is not blank is a display line is loaded by the
/// loading pass (corvane::AddEvents) on the window's thread, with this as the window the pass asks
/// (corvane::LoadWindow); every other block, and every file, is read as a firewall's log on a
/// worker by the LogLoadController this owns (object name "LogLoadController"), the window
/// painting and answering meanwhile.
///
/// Guards: nothing comes in while a read of logs runs (the rows grow under it); no read starts
/// while a send runs or once the window closes; Ctrl+V while the list's menu is open does not
/// paste (choosing the item afterwards would paste again); a drop that arrives while the drop
/// target is bound to no widget (a send or the preview took the rows after the drop was taken) is
/// dropped. A loading pass's failure, and a read's failure to start, show in the status bar as
/// "Error - <what>"; any other failure of a handler goes out through failed(). Each handler runs
/// to its end on the window's thread; the only box it opens is the question box of the loading
/// pass or the log chooser, through the services given.
class EventIntake final : public QObject, public corvane::LoadWindow
{
    Q_OBJECT
public:
    /// The window's parts the intake reads and writes. Each must outlive the intake.
    struct Parts
    {
        /// Parent of the question box and of the log chooser; the question box's corner is put at
        /// its centre.
        QWidget& window;
        EventListModel& model;
        StatusPanels& status;
        /// Last Event and "Exclude NETBIOS NameService (port 137)", read each time they matter.
        const SettingsPanel& panel;
        /// The Report Options' exclusions and the log options in force.
        const SettingsController& settings;
        /// Its drops reach the intake queued, after the drag-and-drop event has ended, since the
        /// loading pass may open a box and the drag source waits for the drop to end.
        DropTextTarget& drop;
        /// The list's context menu.
        const QMenu& menu;
    };
    /// A state of the window the intake asks for when it matters: whether a send runs, whether
    /// the window (or the program) is closing.
    using Query = std::function<bool()>;

    /// `sending` and `closing` must be set; `questionBox` asks the loading pass's question,
    /// `chooseLogs` is the chooser of "Open Log…" (when empty, "Open Log…" does nothing).
    EventIntake(Parts parts, corvane::RegionalSettings regional, WindowServices::QuestionBox questionBox,
                WindowServices::OpenFilesChooser chooseLogs, Query sending, Query closing,
                QObject* parent = nullptr);
    /// A read still under way is told to stop and posts nothing more to the list.
    ~EventIntake() override;
    EventIntake(const EventIntake&) = delete;
    EventIntake& operator=(const EventIntake&) = delete;

    /// Whether a read of logs adds rows: nothing else may add, take or remove rows meanwhile.
    bool reading() const;
    /// Stops the read under way at its next block (Esc); the rows read so far stay.
    void stopReading();

    /// The time-zone suffixes of the last batch the loading pass loaded (the defaults before):
    /// the mail subject ends with `subject`, each record's time is followed by `record`.
    const corvane::ZoneSuffixes& zones() const { return m_zones; }

    /// Loads a block of event lines into the list (one loading pass). Throws the pass's first
    /// failure as corvane::Error; the gestures catch it and show it in the status bar.
    void AddEvents(std::span<const std::string_view> lines);

    // corvane::LoadWindow
    std::string LastEventText() const override;
    bool Toss137Checked() const override;
    /// Shows the question box with its corner at the window's centre. Once the window closes
    /// nobody is there to answer: the row stays (Ok), as with the box's close box, unasked.
    corvane::OlderEventAnswer AskKeepOlderEvent() override;
    /// The exclusions of the Report Options in force.
    const corvane::ReportExclusions& Exclusions() const override;

public slots:
    /// "Paste Events" (Ctrl+V in the list): loads the clipboard's text; does nothing when it holds
    /// no text.
    void onPasteEvents();
    /// Text dropped on the list: loaded as a paste of the same text would be.
    void onTextDropped(const QString& text);
    /// Local files dropped on the list: read as logs, as "Open Log…" would read them.
    void onFilesDropped(const QStringList& paths);
    /// "Open Log…" (Ctrl+O): reads the log files the chooser gives, as one log.
    void onOpenLog();
    /// Reads log files (local paths) into the list on the worker, as one log. Does nothing for no
    /// file, while a read or a send is under way, or once the window closes.
    void openLogFiles(const QStringList& paths);

signals:
    /// A read of logs started (true) or ended with its rows in the list and its status shown.
    void readingChanged(bool running);
    /// A failure no status text reports: the window shows it as it shows its own.
    void failed(const QString& message);

private:
    /// The common part of paste and drop: hourglass, split, load, and on failure the error status.
    void loadText(const std::function<std::unique_ptr<TextLines>()>& readLines);
    /// The rules and zone a read of logs starts with: the window's state now. Throws Error when
    /// the Last Event label does not read back.
    LogLoadSetup logLoadSetup() const;
    /// Runs a handler's body; a failure it does not deal with itself goes out through failed().
    void guarded(const std::function<void()>& body);

    Parts m_parts;
    corvane::RegionalSettings m_regional;
    WindowServices::QuestionBox m_questionBox;
    WindowServices::OpenFilesChooser m_chooseLogs;
    Query m_sending;
    Query m_closing;
    corvane::ZoneSuffixes m_zones;
    LogLoadController* m_logLoad = nullptr;
};
