// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SettingsFields.h"

#include <QFrame>
#include <QList>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;

/// The settings area at the top of the window: the fields that survive a restart (Author ID,
/// Last Upload, Last Event, the port-137 box, Send To, Sent From, cc, SMTP Server, User,
/// Password) with their captions, in a grid that grows with the font. Every control keeps its
/// design name as object name (txtAuthorID, lblLastEvent, chkToss137, ...), by which tests and
/// the desktop's accessibility tools find it. The panel holds no state beyond its controls.
class SettingsPanel final : public QFrame
{
    Q_OBJECT
public:
    explicit SettingsPanel(QWidget* parent = nullptr);

    /// What the fields hold. Only the members the panel shows are set; the rest (the Report
    /// Options, the log options) keep their defaults: they are the window's to fill in.
    corvane::SettingsFields fields() const;
    /// Shows the fields' shown members; the others are not looked at. Emits no edited().
    void setFields(const corvane::SettingsFields& fields);

    /// Last Event as shown (a display date-time text, or empty).
    QString lastEvent() const;
    /// Whether "Exclude NETBIOS NameService (port 137)" is ticked.
    bool toss137() const;
    /// A send mailed: Last Upload and Last Event take its texts. Emits no edited().
    void setLastSent(const QString& lastUpload, const QString& lastEvent);

    /// Locked, the entry fields and boxes take no input (a send reads them); the captions stay as
    /// they are.
    void setLocked(bool locked);

    /// The controls that take the keyboard focus, in their tab order.
    QList<QWidget*> tabOrder() const;

signals:
    /// The user changed a field: typed in an entry field or clicked a box. Changes made through
    /// setFields and setLastSent do not count.
    void edited();

private:
    QLineEdit* m_authorId = nullptr;
    QLabel* m_lastUpload = nullptr;
    QLabel* m_lastEvent = nullptr;
    QCheckBox* m_toss137 = nullptr;
    QLineEdit* m_sendTo = nullptr;
    QLineEdit* m_sentFrom = nullptr;
    QCheckBox* m_cc = nullptr;
    QLineEdit* m_smtpServer = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
};
