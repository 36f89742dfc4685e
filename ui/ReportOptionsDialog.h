// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ReportOptions.h"

#include <QDialog>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

/// The modal "Report Options" dialog, its fields in titled groups: "Never report" holds "Never
/// report these sources" (txtNeverSources) and "Never report these destination ports"
/// (txtNeverPorts), "Privacy" "Mask my address in reports" (chkMaskAddress), "Mails" "Largest mail
/// (MiB)" (spnLargestMail); "Logs" is there for the log options. Then OK (btnOK, the default
/// button) and Cancel (btnCancel) in the desktop's button box; the tab order is the order above.
/// Esc and the close box cancel. An empty entry field shows an example entry.
///
/// OK checks every entry (ParseReportOptions). While any is wrong the dialog stays open: the
/// first problem shows in lblProblem, the box that holds it takes the focus (on the line at
/// fault), and options() is not to be taken.
class ReportOptionsDialog final : public QDialog
{
    Q_OBJECT
public:
    /// The dialog showing `options`. Opens nothing yet: the caller runs it (exec).
    explicit ReportOptionsDialog(const corvane::ReportOptions& options, QWidget* parent = nullptr);

    /// What the fields hold now; after exec() returned Accepted, options every entry of which is right.
    corvane::ReportOptions options() const;

    /// Runs the dialog on `current`. Returns the options chosen with OK, or nothing when cancelled
    /// (Esc, Cancel, the close box, or closed from outside).
    static std::optional<corvane::ReportOptions> Ask(QWidget* parent, const corvane::ReportOptions& current);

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
    QLabel* m_problem = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
