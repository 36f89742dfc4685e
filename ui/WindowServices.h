// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AddEvents.h"
#include "DateTime.h"
#include "MailTransport.h"
#include "OlderEventPrompt.h"
#include "SettingsKeeper.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;

/// What the main window works with besides its own controls. The program makes the desktop's
/// (main.cpp); tests make their own, with the settings kept in a folder of the test's. Every member
/// must be set.
struct WindowServices
{
    /// Asks the loading pass's question about an event that is not newer than the last one sent,
    /// with the window as the box's parent. Returns the answer; a box closed unanswered is Ok.
    using QuestionBox =
        std::function<corvane::OlderEventAnswer(QWidget* window, const corvane::PromptPlacement& placement)>;
    /// The local date-time value of now: the moment Send is pressed becomes Last Upload.
    using Clock = std::function<corvane::TDateTime()>;
    /// Asks where to save a file, with the window's dialog as parent, starting at the suggested
    /// name. Returns the chosen path, or an empty text when the user cancelled.
    using SaveFileChooser = std::function<QString(QWidget* parent, const QString& suggestedName)>;
    /// Asks which log files to open ("Open Log…"), with the window as parent. Returns the chosen
    /// paths, or none when the user cancelled.
    using OpenFilesChooser = std::function<QStringList(QWidget* parent)>;

    /// Loads the settings before the window shows and saves them when it closes.
    std::unique_ptr<corvane::SettingsKeeper> settingsKeeper;
    /// Opens the connection each Send mails through.
    corvane::MailTransportFactory mailTransportFactory;
    QuestionBox questionBox;
    Clock clock;
    /// Chooses the file "Save As…" of the report preview writes.
    SaveFileChooser saveFileChooser;
    /// Chooses the files "Open Log…" reads.
    OpenFilesChooser openLogChooser;
};
