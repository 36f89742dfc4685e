// SPDX-License-Identifier: GPL-3.0-or-later
#include "DateTime.h"
#include "LogLoadController.h"
#include "MailTransport.h"
#include "MainWindow.h"
#include "OlderEventPrompt.h"
#include "RegionalSettingsFromLocale.h"
#include "ReportPreviewDialog.h"
#include "SettingsKeeper.h"
#include "TerminationWatcher.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>
#include <memory>
#include <utility>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // The name heads the error boxes (applicationDisplayName falls back to it). No display name is
    // set: the desktop platforms append one to every window title ("Warning — Corvane"), and each
    // window is titled with its own caption alone.
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.corvane.Corvane"));

    // Without the watcher the program still runs; it is then ended the hard way on SIGTERM.
    std::unique_ptr<TerminationWatcher> watcher;
    try {
        watcher = std::make_unique<TerminationWatcher>();
    } catch (const std::exception&) {
    }

    // The desktop's services: the current user's settings, the network, the real question box, the
    // system clock and the desktop's file dialog.
    WindowServices services;
    services.settingsKeeper = corvane::SettingsKeeper::ForCurrentUser();
    services.mailTransportFactory = corvane::DefaultMailTransportFactory();
    services.questionBox = &ShowOlderEventPrompt;
    services.clock = &corvane::NowLocal;
    services.saveFileChooser = &ChooseSaveFile;
    services.openLogChooser = &ChooseLogFiles;

    // The window listens for termination from its creation on: a request that arrives while the
    // settings' load waits in the error box ends the program too.
    MainWindow form(RegionalSettingsFromLocale(QLocale::system()), std::move(services), watcher.get());
    // The settings are in the fields before the window shows.
    form.loadSettings();
    // The loop may also end without the window's close box (the session manager quits): the
    // window closes as usual then.
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &form, &QWidget::close);
    if (form.endRequested()) {
        // Ended before it was shown: the window was closed, which saved.
        return 0;
    }

    form.show();
    // `corvane FILE...` (a file manager's "Open With" too) reads the files as one log, as "Open
    // Log…" would. Qt has taken its own options out of the arguments already.
    QStringList files;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        files.append(QFileInfo(arguments[i]).absoluteFilePath());
    }
    form.openLogFiles(files);
    // Closing the window saves the settings and ends the loop.
    return QApplication::exec();
}
