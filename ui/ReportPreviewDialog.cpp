// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReportPreviewDialog.h"

#include "Error.h"
#include "WaitCursor.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QStorageInfo>
#include <QVBoxLayout>
#include <utility>

namespace {

// Works out in the constructor what a send of the given rows would hold, shows the first mail with
// its counts, and then offers to copy that mail or save the records to a file. PreviewReport runs
// once and its result feeds the labels and the state of the buttons; saving, and copying a mail
// shown only in part, go through the rows again with the same form and settings. The rows arrive
// as a span, which owns nothing, so they must stay in place and unchanged while the dialog is
// open. Exceptions from these steps end as text in the dialog.
QLabel* infoLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QString number(std::size_t count)
{
    // Gives plain digits without group separators, whatever the locale.
    return QString::number(static_cast<qulonglong>(count));
}

/// Why a file could not be written. A write that fills the disk part-way is cut short without a
/// system error, which Qt reports as "Unknown error": the file system's free room tells instead.
QString WriteFailureText(const QFileDevice& file, const QString& path)
{
    // The folder is asked rather than the file, because a new file does not exist under its final
    // name before the commit.
    const QStorageInfo storage(QFileInfo(path).absolutePath());
    if (storage.isValid() && storage.isReady() && storage.bytesAvailable() == 0) {
        return QStringLiteral("The disk is full");
    }
    return file.errorString();
}

} // namespace

// The form must not be null: it is dereferenced here and again by the copy and the save.
ReportPreviewDialog::ReportPreviewDialog(std::span<const corvane::EventRow> rows,
                                         std::unique_ptr<const corvane::SendForm> form,
                                         corvane::RegionalSettings settings,
                                         WindowServices::SaveFileChooser chooseFile, QWidget* parent)
    : QDialog(parent), m_rows(rows), m_form(std::move(form)), m_settings(std::move(settings)),
      m_chooseFile(std::move(chooseFile))
{
    setObjectName(QStringLiteral("ReportPreviewDialog"));
    setWindowTitle(QStringLiteral("Preview Report"));

    // Holds either an exception's text or the problem that PreviewReport returned; an exception
    // takes precedence and leaves m_preview without a result. The dialog is built in both cases,
    // with the message shown and Copy and Save As disabled.
    std::optional<std::string> failure;
    try {
        WaitCursor cursor;
        m_preview = corvane::PreviewReport(m_rows, *m_form, m_settings);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!failure) {
        failure = m_preview.problem;
    }

    m_firstMail = new QPlainTextEdit(this);
    m_firstMail->setObjectName(QStringLiteral("txtFirstMail"));
    m_firstMail->setReadOnly(true);
    m_firstMail->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_firstMail->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_firstMail->setPlainText(QString::fromStdString(m_preview.firstMail));
    // Measured after setFont, so that the tab stops and the minimum size below follow the
    // fixed-width font.
    const QFontMetrics metrics(m_firstMail->font());
    // Tab distances are in pixels, so the usual eight columns are worked out from the width of a
    // space.
    m_firstMail->setTabStopDistance(metrics.horizontalAdvance(QLatin1Char(' ')) * 8);
    m_firstMail->setMinimumSize(metrics.horizontalAdvance(QLatin1Char('0')) * 90, metrics.lineSpacing() * 20);

    QLabel* mails = infoLabel(this, "lblMails");
    // The limit is held in bytes; shifting right by 20 divides by 1,048,576, so 10,485,760 shows
    // as 10 and any fraction is dropped.
    mails->setText(QStringLiteral("Mails: %1, each at most the Largest mail of %2 MiB "
                                  "(a server that names a smaller size may take more)")
                       .arg(number(m_preview.mails))
                       .arg(static_cast<qulonglong>(m_form->largestMail >> 20)));
    QLabel* records = infoLabel(this, "lblRecords");
    records->setText(QStringLiteral("Records: %1").arg(number(m_preview.records)));
    QLabel* unticked = infoLabel(this, "lblUnticked");
    unticked->setText(QStringLiteral("Unticked rows, not sent: %1").arg(number(m_preview.unticked)));
    QLabel* shown = infoLabel(this, "lblShown");
    // With 500 records in the first mail and 200 in the view, the text names both numbers; with
    // equal counts, also 0 and 0, it says that all are shown.
    if (m_preview.shownRecords < m_preview.firstMailRecords) {
        shown->setText(QStringLiteral("The first mail holds %1 records; the first %2 are shown.")
                           .arg(number(m_preview.firstMailRecords), number(m_preview.shownRecords)));
    } else {
        shown->setText(QStringLiteral("The first mail holds %1 records, all shown.")
                           .arg(number(m_preview.firstMailRecords)));
    }
    QLabel* problem = infoLabel(this, "lblProblem");
    if (failure) {
        problem->setText(QStringLiteral("Error - ") + QString::fromStdString(*failure));
    } else {
        problem->hide();
    }
    m_result = infoLabel(this, "lblResult");
    m_result->hide();

    m_copy = new QPushButton(QStringLiteral("Copy"), this);
    m_copy->setObjectName(QStringLiteral("btnCopy"));
    m_saveAs = new QPushButton(QStringLiteral("Save As\u2026"), this);
    m_saveAs->setObjectName(QStringLiteral("btnSaveAs"));
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("btnClose"));
    m_close->setDefault(true);
    // Neither button may become the default on getting the focus, so Close keeps that role.
    for (QPushButton* button : {m_copy, m_saveAs}) {
        button->setAutoDefault(false);
        // With no record, or one Send would refuse, there is nothing to copy or save.
        button->setEnabled(!failure && m_preview.records > 0);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_firstMail, 1);
    for (QLabel* label : {mails, records, unticked, shown, problem, m_result}) {
        layout->addWidget(label);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_copy);
    buttons->addWidget(m_saveAs);
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);

    connect(m_copy, &QPushButton::clicked, this, &ReportPreviewDialog::copyFirstMail);
    connect(m_saveAs, &QPushButton::clicked, this, &ReportPreviewDialog::saveRecords);
    connect(m_close, &QPushButton::clicked, this, &ReportPreviewDialog::accept);
    m_close->setFocus(Qt::OtherFocusReason);
}

ReportPreviewDialog::~ReportPreviewDialog() = default;

void ReportPreviewDialog::showResult(const QString& text)
{
    // Both buttons report through this one label, so a new message replaces the last one.
    m_result->setText(text);
    m_result->show();
}

void ReportPreviewDialog::copyFirstMail()
{
    try {
        QString text;
        if (m_preview.shownRecords == m_preview.firstMailRecords) {
            // All of it is shown: the copy is what the user sees, headers included.
            text = m_firstMail->toPlainText();
        } else {
            // The view holds only some of the records here, so the whole mail is built again from
            // the rows.
            WaitCursor cursor;
            text = QString::fromStdString(corvane::FirstMailText(m_rows, *m_form, m_settings));
        }
        // Reached only once the text is complete, so an exception while building it leaves the
        // clipboard as it was.
        QGuiApplication::clipboard()->setText(text);
        showResult(QStringLiteral("The first mail is on the clipboard."));
    } catch (const std::exception& failure) {
        showResult(QStringLiteral("Error - ") + QString::fromStdString(failure.what()));
    }
}

void ReportPreviewDialog::saveRecords()
{
    const QString path = m_chooseFile(this, QStringLiteral("report.txt"));
    // An empty path means that no file was chosen; an earlier result message stays in place.
    if (path.isEmpty()) {
        return;
    }
    try {
        WaitCursor cursor;
        // Written beside the file and put in its place at the end, so that a failure part-way
        // leaves no cut-off report and an existing file as it was.
        QSaveFile file(path);
        // Builds the error at the moment of the failure, since both the file's error text and the
        // free room are read when it is called. The two-argument arg fills both places at once, so
        // a "%2" within the path is not taken for a place to fill.
        const auto fail = [&file, &path] {
            return corvane::Error(
                QStringLiteral("Cannot write %1: %2").arg(path, WriteFailureText(file, path)).toStdString());
        };
        if (!file.open(QIODevice::WriteOnly)) {
            throw fail();
        }
        // The records arrive in pieces and are written as they come. A short count and the -1 of a
        // failed write both differ from the size; the exception then leaves through
        // WriteReportRecords, and the file, never committed, is discarded by its destructor.
        corvane::WriteReportRecords(m_rows, *m_form, m_settings, [&](std::string_view piece) {
            const auto size = static_cast<qint64>(piece.size());
            if (file.write(piece.data(), size) != size) {
                throw fail();
            }
        });
        // Data still buffered is written out here, so a full disk may show only now. The success
        // message has to wait for this step, which puts the file in its place.
        if (!file.commit()) {
            throw fail();
        }
        // The count is the one found when the dialog was built, not one taken during the writing.
        showResult(QStringLiteral("%1 records saved to %2").arg(number(m_preview.records), path));
    } catch (const std::exception& failure) {
        showResult(QStringLiteral("Error - ") + QString::fromStdString(failure.what()));
    }
}

QString ChooseSaveFile(QWidget* parent, const QString& suggestedName)
{
    // Gives an empty string when cancelled, the case saveRecords tests for. The file dialog itself
    // asks before an existing file is chosen for replacement.
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Save As"),
                                        QDir::home().filePath(suggestedName),
                                        QStringLiteral("Text files (*.txt);;All files (*)"));
}
