// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RegionalSettings.h"
#include "ReportPreview.h"
#include "WindowServices.h"

#include <QDialog>
#include <memory>
#include <span>

class QLabel;
class QPlainTextEdit;
class QPushButton;

/// The modal "Preview Report" dialog: what Send would submit for the rows and the form at this
/// moment, read-only. It shows the first mail's headers and body (its first kPreviewRecords
/// records) in txtFirstMail, the counts in lblMails, lblRecords and lblUnticked (lblShown says how
/// much of the first mail is shown), and why Send would send nothing in lblProblem. "Copy"
/// (btnCopy) puts the whole first mail on the clipboard; "Save As…" (btnSaveAs) writes every
/// record into a file chosen through the chooser, one per line; what they did, or why they
/// could not, shows in lblResult. Close (btnClose) and Esc close it. Nothing is sent and the rows
/// are only read: they must not change while the dialog stands (it is modal over the window).
class ReportPreviewDialog final : public QDialog
{
    Q_OBJECT
public:
    /// Builds the preview (PreviewReport: quick on a million rows) and the dialog showing it.
    /// A failure to build it shows in lblProblem, with Copy and Save As disabled.
    ReportPreviewDialog(std::span<const corvane::EventRow> rows,
                        std::unique_ptr<const corvane::SendForm> form, corvane::RegionalSettings settings,
                        WindowServices::SaveFileChooser chooseFile, QWidget* parent = nullptr);
    ~ReportPreviewDialog() override;

public slots:
    /// "Copy": the first mail as text (FirstMailText) onto the clipboard.
    void copyFirstMail();
    /// "Save As…": asks for a file, then writes every record into it (WriteReportRecords). The
    /// file is replaced only once every record is written: a failure leaves it as it was.
    void saveRecords();

private:
    void showResult(const QString& text);

    std::span<const corvane::EventRow> m_rows;
    std::unique_ptr<const corvane::SendForm> m_form;
    corvane::RegionalSettings m_settings;
    WindowServices::SaveFileChooser m_chooseFile;
    corvane::ReportPreview m_preview;

    QPlainTextEdit* m_firstMail = nullptr;
    QLabel* m_result = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_saveAs = nullptr;
    QPushButton* m_close = nullptr;
};

/// The desktop's file dialog asking where "Save As…" writes, starting at `suggestedName`;
/// returns the chosen path, or an empty text when the user cancelled.
QString ChooseSaveFile(QWidget* parent, const QString& suggestedName);
