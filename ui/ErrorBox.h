// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

/// The text the error box shows for a failure's message: the message with "." appended when its
/// last character sorts after "." (so "Disk full" gets its full stop, "Oops!" and "Done." do not).
QString ErrorBoxText(const QString& message);

/// The application's standard error box for failures no handler deals with itself: the message
/// (by ErrorBoxText), the application's display name ("Corvane") as caption, the error icon and
/// an OK button. Modal; returns when the user closes it. Its object name is "ErrorBox".
void ShowErrorBox(QWidget* parent, const QString& message);
