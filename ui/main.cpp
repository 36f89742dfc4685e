#include "TForm1.h"
#include "TerminationWatcher.h"

#include <QApplication>
#include <QSessionManager>
#include <memory>

namespace {

/// Closes the window the way its close box would, so that it is destroyed and saves the settings.
/// A menu or a question box that is open in front of it is closed first.
void closeLikeTheUser(TForm1& form)
{
    while (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
    }
    form.close();
}

} // namespace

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

    TForm1 form;
    if (watcher) {
        QObject::connect(watcher.get(), &TerminationWatcher::terminationRequested, &form,
                         [&form] { closeLikeTheUser(form); });
    }
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &form,
                     [&form](QSessionManager&) { closeLikeTheUser(form); });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &form,
                     [&form] { closeLikeTheUser(form); });

    form.show();
    // Closing the window ends the loop; leaving this scope destroys it, which saves the settings.
    return QApplication::exec();
}
