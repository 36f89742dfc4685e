// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsPanel.h"

#include "SecretText.h"
#include "TabOrder.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

template <typename Widget> Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

/// A caption or a label that shows a stored text: plain text, never markup.
QLabel* plainLabel(QWidget* parent, const char* name, const char* text = "")
{
    auto* label = named(new QLabel(QString::fromLatin1(text), parent), name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLineEdit* entryField(QWidget* parent, const char* name)
{
    auto* edit = named(new QLineEdit(parent), name);
    // Drops go to the list alone; the settings area refuses them.
    edit->setAcceptDrops(false);
    return edit;
}

/// Widgets side by side in one cell of the grid, each taking its stretch of the room left over.
QHBoxLayout* cellRow(std::initializer_list<std::pair<QWidget*, int>> widgets)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    for (const auto& [widget, stretch] : widgets) {
        row->addWidget(widget, stretch);
    }
    return row;
}

std::string toStd(const QString& text)
{
    return text.toStdString();
}

} // namespace

SettingsPanel::SettingsPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("AdvPanel1"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    setAutoFillBackground(true);

    auto* authorIdCaption = plainLabel(this, "Label1", "Author ID");
    m_authorId = entryField(this, "txtAuthorID");
    auto* lastUploadCaption = plainLabel(this, "Label2", "Last Upload");
    m_lastUpload = plainLabel(this, "lblLastUpload");
    auto* lastEventCaption = plainLabel(this, "Label3", "Last Event");
    m_lastEvent = plainLabel(this, "lblLastEvent");
    m_toss137 =
        named(new QCheckBox(QStringLiteral("Exclude NETBIOS NameService (port 137)"), this), "chkToss137");
    m_toss137->setChecked(true);
    auto* separator = named(new QFrame(this), "Bevel1");
    separator->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    auto* sendToCaption = plainLabel(this, "Label5", "Send To");
    m_sendTo = entryField(this, "txtTo");
    auto* smtpServerCaption = plainLabel(this, "Label4", "SMTP Server");
    m_smtpServer = entryField(this, "txtHost");
    auto* sentFromCaption = plainLabel(this, "Label6", "Sent From");
    m_sentFrom = entryField(this, "txtFrom");
    m_cc = named(new QCheckBox(QStringLiteral("cc"), this), "chkCC");
    auto* userCaption = plainLabel(this, "Label7", "User");
    m_user = entryField(this, "txtUser");
    auto* passwordCaption = plainLabel(this, "Label8", "Password");
    m_password = entryField(this, "txtPassword");
    m_password->setEchoMode(QLineEdit::Password);
    // Every character of the password shows as "*", whatever the style's own mask character.
    m_password->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));

    // Two halves of caption and field: Author ID and Last Event, the separator, then the mail
    // fields. The fields share the width the captions leave; the panel keeps its height and the
    // list below takes the rest of the window.
    auto* grid = new QGridLayout(this);
    grid->addWidget(authorIdCaption, 0, 0);
    grid->addWidget(m_authorId, 0, 1);
    grid->addWidget(lastUploadCaption, 0, 2);
    grid->addWidget(m_lastUpload, 0, 3);
    grid->addWidget(lastEventCaption, 1, 0);
    grid->addWidget(m_lastEvent, 1, 1);
    grid->addWidget(m_toss137, 1, 2, 1, 2);
    grid->addWidget(separator, 2, 0, 1, 4);
    grid->addWidget(sendToCaption, 3, 0);
    grid->addWidget(m_sendTo, 3, 1);
    grid->addWidget(smtpServerCaption, 3, 2);
    grid->addWidget(m_smtpServer, 3, 3);
    grid->addWidget(sentFromCaption, 4, 0);
    grid->addLayout(cellRow({{m_sentFrom, 1}, {m_cc, 0}}), 4, 1);
    grid->addWidget(userCaption, 4, 2);
    grid->addLayout(cellRow({{m_user, 1}, {passwordCaption, 0}, {m_password, 1}}), 4, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    SetTabOrder(tabOrder());

    for (QLineEdit* edit : {m_authorId, m_sendTo, m_sentFrom, m_smtpServer, m_user, m_password}) {
        connect(edit, &QLineEdit::textEdited, this, &SettingsPanel::edited);
    }
    for (QCheckBox* box : {m_toss137, m_cc}) {
        connect(box, &QCheckBox::clicked, this, &SettingsPanel::edited);
    }
}

corvane::SettingsFields SettingsPanel::fields() const
{
    corvane::SettingsFields fields;
    fields.authorId = toStd(m_authorId->text());
    fields.lastEvent = toStd(m_lastEvent->text());
    fields.lastUpload = toStd(m_lastUpload->text());
    fields.emailServer = toStd(m_smtpServer->text());
    fields.user = toStd(m_user->text());
    // The password's UTF-8 goes straight into its field, and the one temporary the conversion
    // needs is wiped, so no copy of it is left behind in freed memory.
    QByteArray password = m_password->text().toUtf8();
    fields.password.assign(password.constData(), static_cast<std::size_t>(password.size()));
    corvane::WipeBytes(password.data(), static_cast<std::size_t>(password.size()));
    fields.emailTo = toStd(m_sendTo->text());
    fields.emailFrom = toStd(m_sentFrom->text());
    fields.cc = m_cc->isChecked();
    fields.toss137 = m_toss137->isChecked();
    return fields;
}

void SettingsPanel::setFields(const corvane::SettingsFields& fields)
{
    m_authorId->setText(QString::fromStdString(fields.authorId));
    m_lastEvent->setText(QString::fromStdString(fields.lastEvent));
    m_lastUpload->setText(QString::fromStdString(fields.lastUpload));
    m_smtpServer->setText(QString::fromStdString(fields.emailServer));
    m_user->setText(QString::fromStdString(fields.user));
    m_password->setText(QString::fromStdString(fields.password));
    m_sendTo->setText(QString::fromStdString(fields.emailTo));
    m_sentFrom->setText(QString::fromStdString(fields.emailFrom));
    m_cc->setChecked(fields.cc);
    m_toss137->setChecked(fields.toss137);
}

QString SettingsPanel::lastEvent() const
{
    return m_lastEvent->text();
}

bool SettingsPanel::toss137() const
{
    return m_toss137->isChecked();
}

void SettingsPanel::setLastSent(const QString& lastUpload, const QString& lastEvent)
{
    m_lastUpload->setText(lastUpload);
    m_lastEvent->setText(lastEvent);
}

void SettingsPanel::setLocked(bool locked)
{
    for (QWidget* control : tabOrder()) {
        control->setEnabled(!locked);
    }
}

QList<QWidget*> SettingsPanel::tabOrder() const
{
    return {m_authorId, m_toss137, m_sendTo, m_sentFrom, m_cc, m_smtpServer, m_user, m_password};
}
