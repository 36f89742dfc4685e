// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RegionalSettings.h"
#include "ReportOptions.h"
#include "ReportOptionsDialog.h"

#include <QObject>
#include <memory>
#include <string>
#include <vector>

class SettingsPanel;
class StatusPanels;
class QTimer;

namespace corvane {
class SettingsKeeper;
struct SettingsFields;
struct SendForm;
} // namespace corvane

/// The window's settings between the store and the panel. It loads them into the panel before the
/// window shows, saves them a few seconds after the user's last edit, after a send and as the
/// window closes, and keeps what the panel does not show: the Report Options in force with their
/// exclusions, and the log options.
class SettingsController final : public QObject
{
    Q_OBJECT
public:
    /// How long after the last edit of a settings field the settings are saved, in milliseconds.
    static constexpr int kSaveDelayMs = 3000;

    /// `panel`, `status` and `keeper` must outlive this.
    SettingsController(SettingsPanel& panel, StatusPanels& status, corvane::SettingsKeeper& keeper,
                       corvane::RegionalSettings regional, QObject* parent = nullptr);

    /// Fills the panel and the options from the store, where values exist. Returns the failures
    /// to show, in order. Until this ran nothing is saved: nothing was read to write over.
    std::vector<std::string> load();
    /// Writes everything to the store now (as the window closes); returns the failures.
    std::vector<std::string> save();
    /// Saves while the window is open (after a send, after edits): a failure shows in the status
    /// bar's second panel rather than in a box, once, until a save succeeds; the save at the end
    /// tries again.
    void saveNow();

    /// The Report Options in force (as loaded, or as last confirmed with OK) and their exclusions.
    const corvane::ReportOptions& reportOptions() const { return m_reportOptions; }
    const corvane::ReportExclusions& exclusions() const { return m_exclusions; }
    /// The log options as loaded, or as last confirmed in the Report Options dialog.
    const LogReadOptions& logOptions() const { return m_logs; }
    /// What the Report Options dialog's OK chose: in force from now on, saved kSaveDelayMs later.
    /// Nothing changes, and nothing is saved, when it chose what is in force.
    void choose(ReportOptionsDialog::Choice chosen);

    /// Whether a form carries the SMTP user and password (Send's) or not (the preview's).
    enum class Login { Without, With };
    /// The form Send and the preview read from the fields and the options, without the time zones
    /// (the batch's).
    std::unique_ptr<corvane::SendForm> reportForm(Login login) const;

private:
    /// The fields to store: the panel's, the Report Options in force and the log options.
    corvane::SettingsFields storedFields() const;
    std::vector<std::string> store();

    SettingsPanel& m_panel;
    StatusPanels& m_status;
    corvane::SettingsKeeper& m_keeper;
    corvane::RegionalSettings m_regional;
    corvane::ReportOptions m_reportOptions;
    corvane::ReportExclusions m_exclusions;
    LogReadOptions m_logs;
    /// Whether load ran.
    bool m_loaded = false;
    /// Restarted by every edit of a settings field; saves when it runs out.
    QTimer* m_saveTimer = nullptr;
};
