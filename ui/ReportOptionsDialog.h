// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ReportOptions.h"

#include <QDialog>
#include <QString>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

/// The options of the reading of logs, shown in the Report Options dialog and stored beside the
/// Report Options.
struct LogReadOptions
{
    /// "Time zone of logs without one": an IANA zone ID; empty for this computer's zone.
    std::string logTimeZone;
    /// "Skip TCP packets without SYN".
    bool skipTcpWithoutSyn = true;

    bool operator==(const LogReadOptions&) const = default;
};

/// The modal "Report Options" dialog, its fields in titled groups: "Never report" holds "Never
/// report these sources" (txtNeverSources) and "Never report these destination ports"
/// (txtNeverPorts), "Privacy" "Mask my address in reports" (chkMaskAddress), "Mails" "Largest mail
/// (MiB)" (spnLargestMail), "Logs" "Time zone of logs without one" (cmbLogTimeZone, the IANA
/// zones, showing this computer's zone while the options name none) and "Skip TCP packets without
/// SYN" (chkSkipNoSyn). Then OK (btnOK, the default button) and Cancel (btnCancel) in the
/// desktop's button box; the tab order is the order above. Esc and the close box cancel. An empty
/// entry field shows an example entry.
///
/// OK checks every entry (ParseReportOptions). While any is wrong the dialog stays open: the
/// first problem shows in lblProblem, the box that holds it takes the focus (on the line at
/// fault), and options() is not to be taken.
class ReportOptionsDialog final : public QDialog
{
    Q_OBJECT
public:
    /// The dialog showing `options` and `logs`. Opens nothing yet: the caller runs it (exec).
    explicit ReportOptionsDialog(const corvane::ReportOptions& options, const LogReadOptions& logs = {},
                                 QWidget* parent = nullptr);

    /// What the fields hold now; after exec() returned Accepted, options every entry of which is right.
    corvane::ReportOptions options() const;
    /// What the log fields hold now. The zone stays empty while the combo still shows this
    /// computer's zone that it showed for an empty one, so the options go on following the computer.
    LogReadOptions logOptions() const;

    struct Choice
    {
        corvane::ReportOptions options;
        LogReadOptions logs;
        /// The exclusions of `options`, from the parse that let them through.
        corvane::ReportExclusions exclusions;
    };
    /// Runs the dialog on the current options. Returns what was chosen with OK, or nothing when
    /// cancelled (Esc, Cancel, the close box, or closed from outside).
    static std::optional<Choice> Ask(QWidget* parent, const corvane::ReportOptions& current,
                                     const LogReadOptions& currentLogs);

public slots:
    /// OK: closes with Accepted only when every entry is right (see the class).
    void accept() override;

private:
    /// Shows the problem and puts the focus on its field (and line).
    void showProblem(const corvane::ReportOptionsProblem& problem);

    QPlainTextEdit* m_sources = nullptr;
    QLineEdit* m_ports = nullptr;
    QCheckBox* m_mask = nullptr;
    QSpinBox* m_largestMail = nullptr;
    QComboBox* m_logZone = nullptr;
    /// The zone the combo showed first, and whether that stood for this computer's zone: left
    /// as it is, the options keep following the computer.
    QString m_shownZone;
    bool m_zoneFollowsComputer = false;
    QCheckBox* m_skipNoSyn = nullptr;
    QLabel* m_problem = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    /// The exclusions of the options OK took.
    corvane::ReportExclusions m_exclusions;
};
