// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReportOptionsDialog.h"

#include "QtZoneRules.h"
#include "TabOrder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QVBoxLayout>
#include <utility>

namespace {

// Shows the current options in a modal form, lets the user edit them and hands back a copy only
// when OK passes the check. Ask runs the whole exchange: the constructor fills the widgets, exec
// shows them, and accept parses what options() reads, then either keeps the exclusions and closes
// or passes the first problem to showProblem. The widgets hold the edited values, so options() and
// logOptions() must be read while the dialog exists. The zone shown at first is remembered, so
// that logOptions() can keep "this computer's zone" apart from a named one.
QLabel* captionFor(QWidget* field, const char* name, const char* text, QWidget* parent)
{
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(field);
    return label;
}

} // namespace

ReportOptionsDialog::ReportOptionsDialog(const corvane::ReportOptions& options, const LogReadOptions& logs,
                                         QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ReportOptionsDialog"));
    setWindowTitle(QStringLiteral("Report Options"));

    m_sources = new QPlainTextEdit(this);
    m_sources->setObjectName(QStringLiteral("txtNeverSources"));
    // A list of entries, not prose: Tab goes on to the next field, lines are never wrapped.
    m_sources->setTabChangesFocus(true);
    m_sources->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_sources->setPlainText(QString::fromStdString(options.sources));
    m_ports = new QLineEdit(QString::fromStdString(options.ports), this);
    m_ports->setObjectName(QStringLiteral("txtNeverPorts"));
    m_mask = new QCheckBox(QStringLiteral("Mask my address in reports"), this);
    m_mask->setObjectName(QStringLiteral("chkMaskAddress"));
    m_mask->setChecked(options.maskAddress);
    m_largestMail = new QSpinBox(this);
    m_largestMail->setObjectName(QStringLiteral("spnLargestMail"));
    // The range comes before the value: a spin box clamps a value to the range in force, and its
    // initial 0 to 99 would cut a larger one. A stored value outside the limits shows as the
    // nearest limit.
    m_largestMail->setRange(corvane::kLargestMailMinMiB, corvane::kLargestMailMaxMiB);
    m_largestMail->setValue(options.largestMailMiB);
    m_logZone = new QComboBox(this);
    m_logZone->setObjectName(QStringLiteral("cmbLogTimeZone"));
    // Typing a zone's first letters finds it among some six hundred.
    m_logZone->setEditable(false);
    m_logZone->setMaxVisibleItems(20);
    for (const std::string& id : corvane::logs::AvailableZoneIds()) {
        m_logZone->addItem(QString::fromStdString(id));
    }
    // Empty stands for this computer's zone; an ID this system does not know is kept as it is.
    m_shownZone =
        QString::fromStdString(logs.logTimeZone.empty() ? corvane::logs::SystemZoneId() : logs.logTimeZone);
    // Kept apart from the shown text, because a stored zone may equal the computer's. Without the
    // flag, logOptions() could not tell the two cases apart and would give up a zone named on
    // purpose.
    m_zoneFollowsComputer = logs.logTimeZone.empty();
    // Inserting a missing ID first means that the lookup below finds a row; otherwise it would
    // give -1 and leave the combo with nothing selected.
    if (m_logZone->findText(m_shownZone, Qt::MatchExactly) < 0) {
        m_logZone->insertItem(0, m_shownZone);
    }
    m_logZone->setCurrentIndex(m_logZone->findText(m_shownZone, Qt::MatchExactly));
    m_skipNoSyn = new QCheckBox(QStringLiteral("Skip TCP packets without SYN"), this);
    m_skipNoSyn->setObjectName(QStringLiteral("chkSkipNoSyn"));
    m_skipNoSyn->setChecked(logs.skipTcpWithoutSyn);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("lblProblem"));
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setWordWrap(true);
    m_problem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_problem->hide();
    // Each entry field shows an example entry while it is empty.
    m_sources->setPlaceholderText(QStringLiteral("203.0.113.0/24"));
    m_ports->setPlaceholderText(QStringLiteral("137-139, 1900"));

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QDialogButtonBox::Ok);
    m_ok->setObjectName(QStringLiteral("btnOK"));
    m_cancel = buttons->addButton(QDialogButtonBox::Cancel);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_ok->setDefault(true);
    // With auto-default off, Cancel does not take over as the default button when it gets the
    // focus, so OK keeps that role.
    m_cancel->setAutoDefault(false);

    // Room for a dozen entries of a long IPv6 block, in the desktop's font.
    const QFontMetrics metrics(m_sources->font());
    m_sources->setMinimumSize(metrics.horizontalAdvance(QLatin1Char('0')) * 44,
                              metrics.lineSpacing() * 10 + 2 * m_sources->frameWidth());

    // The fields in titled groups, each a form of caption and field. The captions name their
    // fields for the keyboard (buddies) and for accessibility tools.
    const auto group = [this](const char* name, const char* title) {
        auto* box = new QGroupBox(QString::fromLatin1(title), this);
        box->setObjectName(QLatin1String(name));
        auto* form = new QFormLayout(box);
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        return std::pair{box, form};
    };
    const auto [neverBox, never] = group("grpNeverReport", "Never report");
    // A list of many lines: its caption stands above it, so the list has the group's width.
    never->addRow(captionFor(m_sources, "lblNeverSources", "Never report these sources", this));
    never->addRow(m_sources);
    never->addRow(captionFor(m_ports, "lblNeverPorts", "Never report these destination ports", this),
                  m_ports);
    const auto [privacyBox, privacy] = group("grpPrivacy", "Privacy");
    privacy->addRow(m_mask);
    const auto [mailsBox, mails] = group("grpMails", "Mails");
    mails->addRow(captionFor(m_largestMail, "lblLargestMail", "Largest mail (MiB)", this), m_largestMail);
    // The group's form stretches its fields unless their size policy is fixed; this keeps the spin
    // box at its natural width.
    m_largestMail->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const auto [logsBox, logForm] = group("grpLogs", "Logs");
    logForm->addRow(captionFor(m_logZone, "lblLogTimeZone", "Time zone of logs without one", this),
                    m_logZone);
    logForm->addRow(m_skipNoSyn);

    auto* layout = new QVBoxLayout(this);
    // Only this group has a stretch factor, so the height gained by enlarging the dialog goes to
    // the list of sources.
    layout->addWidget(neverBox, 1);
    layout->addWidget(privacyBox);
    layout->addWidget(mailsBox);
    layout->addWidget(logsBox);
    // While hidden, the label takes no room in the layout; once showProblem shows it, it stands
    // right above the buttons.
    layout->addWidget(m_problem);
    layout->addWidget(buttons);

    SetTabOrder({m_sources, m_ports, m_mask, m_largestMail, m_logZone, m_skipNoSyn, m_ok, m_cancel});
    m_sources->setFocus(Qt::OtherFocusReason);

    // OK leads to the overriding accept, so the entries are checked before the dialog can close.
    connect(buttons, &QDialogButtonBox::accepted, this, &ReportOptionsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ReportOptionsDialog::reject);
}

// Reads the widgets afresh on each call and checks nothing itself. accept() calls it for the
// values to parse, and Ask calls it again once the dialog has closed with Accepted.
corvane::ReportOptions ReportOptionsDialog::options() const
{
    corvane::ReportOptions options;
    options.sources = m_sources->toPlainText().toStdString();
    options.ports = m_ports->text().toStdString();
    options.maskAddress = m_mask->isChecked();
    options.largestMailMiB = m_largestMail->value();
    return options;
}

LogReadOptions ReportOptionsDialog::logOptions() const
{
    LogReadOptions logs;
    const QString zone = m_logZone->currentText();
    // If the stored zone was empty and the combo showed Europe/Rome, leaving it gives an empty
    // string again, while picking Asia/Tokyo gives that ID. If Europe/Rome itself was stored, the
    // flag is false and the ID comes back. Picking another zone and then returning to the first
    // one counts as leaving it.
    logs.logTimeZone = m_zoneFollowsComputer && zone == m_shownZone ? std::string() : zone.toStdString();
    logs.skipTcpWithoutSyn = m_skipNoSyn->isChecked();
    return logs;
}

std::optional<ReportOptionsDialog::Choice> ReportOptionsDialog::Ask(QWidget* parent,
                                                                    const corvane::ReportOptions& current,
                                                                    const LogReadOptions& currentLogs)
{
    ReportOptionsDialog dialog(current, currentLogs, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // The dialog is destroyed on return, so the fields are read here and the exclusions moved out.
    // They were set by the accept() that let these options through.
    return Choice{dialog.options(), dialog.logOptions(), std::move(dialog.m_exclusions)};
}

// QDialog::accept is reached only when the parse reports no problem. The early return leaves exec
// running and m_exclusions untouched, so the user can correct the entry and press OK again; with
// several faults, each press shows the first one left.
void ReportOptionsDialog::accept()
{
    // A number typed but not yet taken by the spin box counts as what it shows.
    m_largestMail->interpretText();
    corvane::ParsedReportOptions parsed = corvane::ParseReportOptions(options());
    if (!parsed.problems.empty()) {
        showProblem(parsed.problems.front());
        return;
    }
    // Without problems both lists parsed, so the exclusions are there.
    m_exclusions = std::move(parsed.exclusions).value_or(corvane::ReportExclusions{});
    m_problem->clear();
    m_problem->hide();
    QDialog::accept();
}

void ReportOptionsDialog::showProblem(const corvane::ReportOptionsProblem& problem)
{
    m_problem->setText(QString::fromStdString(problem.text));
    m_problem->show();
    switch (problem.field) {
    case corvane::ReportOptionsField::Sources:
        // The cursor goes to the start of the line at fault, which is selected.
        if (const QTextBlock block =
                m_sources->document()->findBlockByNumber(static_cast<int>(problem.line) - 1);
            block.isValid()) {
            QTextCursor cursor(block);
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            m_sources->setTextCursor(cursor);
        }
        m_sources->setFocus(Qt::OtherFocusReason);
        return;
    case corvane::ReportOptionsField::Ports:
        m_ports->setFocus(Qt::OtherFocusReason);
        // No position within the field is used here, so the whole text is selected, ready to be
        // typed over.
        m_ports->selectAll();
        return;
    case corvane::ReportOptionsField::LargestMail:
        m_largestMail->setFocus(Qt::OtherFocusReason);
        m_largestMail->selectAll();
        return;
    }
}
