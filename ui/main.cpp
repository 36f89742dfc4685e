#include "RegionalSettingsFromLocale.h"
#include "TForm1.h"
#include "TerminationWatcher.h"

#include <QApplication>
#include <QLocale>
#include <memory>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    // The title names the program's taskbar button and heads the error boxes.
    QApplication::setApplicationDisplayName(QStringLiteral("Corvane"));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.corvane.Corvane"));

    // Without the watcher the program still runs; it is then ended the hard way on SIGTERM.
    std::unique_ptr<TerminationWatcher> watcher;
    try {
        watcher = std::make_unique<TerminationWatcher>();
    } catch (const std::exception&) {
    }

    // The window listens for termination from the start of its creation on: a request that
    // arrives while creation waits in the error box ends the program too.
    TForm1 form(RegionalSettingsFromLocale(QLocale::system()), watcher.get());
    // The loop may also end without the window's close box (the session manager quits): the
    // window closes as usual then.
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &form, &QWidget::close);
    if (form.endRequested()) {
        // Ended before it was shown: leaving this scope destroys the window, which saves.
        return 0;
    }

    form.show();
    // Closing the window ends the loop; leaving this scope destroys it, which saves the settings.
    return QApplication::exec();
}
