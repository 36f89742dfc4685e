// SPDX-License-Identifier: GPL-3.0-or-later
// Ending the program the ways a desktop ends it: the window closes normally and the settings
// are saved.
#include "ProcessSignals.h"
#include "TerminationWatcher.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/types.h>

namespace {

// Ending by signal is checked at two levels: a watcher inside the test process, then the whole
// program as a child process. The child gets a throwaway home, is signalled only once it catches
// the signal, and its settings files are read only after it has ended.
TEST(TerminationWatcher, TurnsASignalIntoAQtSignal)
{
    // The watcher has to exist before the raise, because the default action of SIGHUP would end
    // the test process itself.
    TerminationWatcher watcher;
    QSignalSpy spy(&watcher, &TerminationWatcher::terminationRequested);
    ASSERT_EQ(::raise(SIGHUP), 0);
    // wait() counts only emissions made while it runs, so the Qt signal must come from the event
    // loop and not from within raise().
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_EQ(spy.at(0).at(0).toInt(), SIGHUP);
}

// Joins the text of the files at any depth under the settings folder, so a search does not depend
// on a file name. A missing folder gives an empty string.
QString storeContents(const QString& configHome)
{
    QString contents;
    QDirIterator files(configHome + QStringLiteral("/Corvane"), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly)) {
            contents += QString::fromUtf8(file.readAll());
        }
    }
    return contents;
}

class ProgramEnd : public ::testing::TestWithParam<int>
{
};

TEST_P(ProgramEnd, SignalClosesTheWindowAndSavesTheSettings)
{
    const int signalNumber = GetParam();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(CORVANE_BINARY), {});
    ASSERT_TRUE(program.waitForStarted(10000));

    QElapsedTimer clock;
    clock.start();
    // A signal sent before the handler is in place would kill the child by default. The loop also
    // ends after ten seconds, so the condition is asked once more below.
    while (!CatchesSignal(program.processId(), signalNumber) && clock.elapsed() < 10000) {
        QThread::msleep(20);
    }
    ASSERT_TRUE(CatchesSignal(program.processId(), signalNumber))
        << "the program never set up its signal handling";

    ::kill(static_cast<pid_t>(program.processId()), signalNumber);
    if (!program.waitForFinished(15000)) {
        // FAIL() leaves the function, so the child is killed and reaped first.
        program.kill();
        program.waitForFinished(5000);
        FAIL() << "the program did not end on signal " << signalNumber;
    }
    // A process killed by the signal reports CrashExit, so this tells a handled signal from a
    // fatal one.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    // The values that are always written are there: the window was closed and saved its settings.
    const QString stored = storeContents(home.path() + QStringLiteral("/.config"));
    EXPECT_TRUE(stored.contains(QStringLiteral("NETBIOS-NS"))) << stored.toStdString();
}

// The lambda names the cases by signal instead of by index. Names must be unique, and anything but
// SIGTERM is called SIGHUP, so a third signal needs its own name here.
INSTANTIATE_TEST_SUITE_P(Signals, ProgramEnd, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGHUP");
                         });

} // namespace
