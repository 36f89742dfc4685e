// SPDX-License-Identifier: GPL-3.0-or-later
// A large kernel log read into the list through the real window, on Qt's offscreen platform: the
// time from "Open Log" to every row in the list and on screen, beside `wc -l` of the same file; the
// peak resident memory per loaded row beyond the window's start-up; and the longest gap between two
// turns of the window's event loop while the log is read.
//
// Not a test: run a Release build by hand (scripts/bench.sh does), on a machine that is otherwise
// quiet:
//   corvane_bench_logwindow [--lines 1000000] [--rounds 3]
// The settings the window loads and saves live in a temporary home that goes with the run.
#include "EventListModel.h"
#include "EventListView.h"
#include "LogLoadController.h"
#include "MainWindow.h"
#include "SettingsKeeper.h"
#include "StatusPanels.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>

namespace {

template <class Child> Child* Control(const QObject& window, const char* name)
{
    auto* child = window.findChild<Child*>(QString::fromLatin1(name));
    if (child == nullptr) {
        std::fprintf(stderr, "the window has no control named %s\n", name);
        std::abort();
    }
    return child;
}

std::string TwoDigits(int value)
{
    return value < 10 ? '0' + std::to_string(value) : std::to_string(value);
}

/// `count` lines of a Debian 12 kern.log (rsyslog's RFC 3339 header), one a second from 1 December
/// 2026: ufw's blocks of TCP SYNs and UDP from random addresses to random ports, one line in
/// twenty another kernel message. Written a line at a time, so the run's peak memory holds none of it.
std::uint64_t WriteKernelLog(const QString& path, std::size_t count)
{
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> octet(1, 254);
    std::uniform_int_distribution<int> port(1, 65535);
    std::uniform_int_distribution<int> percent(0, 99);
    std::string line;
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t second = i;
        const int day = 1 + static_cast<int>(second / 86400 % 28);
        line = "2026-12-" + TwoDigits(day) + 'T' + TwoDigits(static_cast<int>(second / 3600 % 24)) + ':' +
               TwoDigits(static_cast<int>(second / 60 % 60)) + ':' +
               TwoDigits(static_cast<int>(second % 60)) + ".123456+01:00 gw kernel: ";
        const int kind = percent(random);
        if (kind < 5) {
            // Appended piece by piece, not "[" + text: GCC 12 warns falsely (-Wrestrict) on that
            // concatenation.
            line += '[';
            line += std::to_string(463490 + i);
            line += ".251762] usb 1-1: new high-speed USB device number 3 using xhci_hcd\n";
        } else {
            const bool udp = kind >= 70;
            line += '[';
            line += std::to_string(463490 + i);
            line += ".251762] [UFW BLOCK] IN=eth0 OUT= MAC=00:16:3e:11:22:33:00:16:3e:44:55:66:08:00 SRC=";
            for (int part = 0; part < 4; ++part) {
                if (part > 0) {
                    line += '.';
                }
                line += std::to_string(octet(random));
            }
            line += " DST=192.0.2.10 LEN=60 TOS=0x00 PREC=0x00 TTL=50 ID=";
            line += std::to_string(port(random));
            line += udp ? " PROTO=UDP SPT=" : " DF PROTO=TCP SPT=";
            line += std::to_string(port(random));
            line += " DPT=";
            line += std::to_string(port(random));
            line += udp ? " LEN=40\n" : " WINDOW=64240 RES=0x00 SYN URGP=0\n";
        }
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
        bytes += line.size();
    }
    if (!out) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
    return bytes;
}

/// Seconds `wc -l` takes on the file, best of `rounds` runs after one that warms the cache.
double TimeWc(const QString& path, int rounds)
{
    double best = 1e30;
    for (int round = 0; round <= rounds; ++round) {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        process.start(QStringLiteral("wc"), {QStringLiteral("-l"), path});
        if (!process.waitForFinished(120000) || process.exitCode() != 0) {
            throw std::runtime_error("wc -l failed");
        }
        if (round > 0) {
            best = std::min(best, static_cast<double>(clock.nsecsElapsed()) / 1e9);
        }
    }
    return best;
}

/// A line of /proc/self/status ("VmHWM", "VmRSS") in bytes.
std::size_t ProcStatus(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size()).trimmed().split(' ').front().toULongLong() * 1024;
        }
    }
    return 0;
}

constexpr int kTickMs = 5;

/// Calls back on each paint event of the widgets it filters, before the widget paints.
class PaintWatch final : public QObject
{
public:
    explicit PaintWatch(std::function<void()> onPaint) : m_onPaint(std::move(onPaint)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            m_onPaint();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onPaint;
};

struct ReadFigures
{
    double seconds = 0;
    double longestGapMs = 0;
    int rows = 0;
    QString status;
};

/// Opens the log in the window and runs the event loop until its rows are in and drawn (the list's
/// first paint after the read has ended is over). A precise
/// timer of kTickMs measures the turns: the longest time between two of its ticks bounds the
/// longest turn from above (it is at least kTickMs). A timer that fired on every turn would keep
/// the window's thread busy, taking a core from the reading it measures.
ReadFigures ReadIntoWindow(MainWindow& form, const QString& path)
{
    auto* reader = Control<LogLoadController>(form, "LogLoadController");
    ReadFigures figures;
    // The run's own loop, not QCoreApplication::exec: quitting the application closes its windows.
    QEventLoop loop;
    QElapsedTimer clock;
    QElapsedTimer sinceTurn;
    QTimer turns;
    turns.setTimerType(Qt::PreciseTimer);
    turns.setInterval(kTickMs);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        figures.longestGapMs =
            std::max(figures.longestGapMs, static_cast<double>(sinceTurn.nsecsElapsed()) / 1e6);
        sinceTurn.restart();
    });
    // Once the read has ended, the list's next paint draws its rows as the screen shows them; the
    // run ends after that paint, in the turn in which the window would paint anyway.
    QWidget* viewport = Control<EventListView>(form, "lvEvents")->viewport();
    bool readEnded = false;
    PaintWatch painted([&] {
        if (!readEnded) {
            return;
        }
        readEnded = false;
        QMetaObject::invokeMethod(
            &loop,
            [&] {
                figures.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
                turns.stop();
                loop.quit();
            },
            Qt::QueuedConnection);
    });
    viewport->installEventFilter(&painted);
    const QMetaObject::Connection ended =
        QObject::connect(reader, &LogLoadController::finished, [&](const QString& status) {
            figures.status = status;
            readEnded = true;
            viewport->update();
        });
    clock.start();
    sinceTurn.start();
    turns.start();
    form.openLogFiles({path});
    loop.exec();
    QObject::disconnect(ended);
    viewport->removeEventFilter(&painted);
    figures.rows = form.model()->rowCount();
    return figures;
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QByteArray homePath = home.path().toLocal8Bit();
    qputenv("HOME", homePath);
    qputenv("XDG_CONFIG_HOME", homePath + "/.config");
    qputenv("XDG_DATA_HOME", homePath + "/.local/share");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane"));

    std::size_t lines = 1000000;
    int rounds = 3;
    const QStringList arguments = QCoreApplication::arguments();
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QStringLiteral("--lines")) {
            lines = arguments[i + 1].toULongLong();
        } else if (arguments[i] == QStringLiteral("--rounds")) {
            rounds = std::max(1, arguments[i + 1].toInt());
        } else {
            std::fprintf(stderr, "usage: %s [--lines N] [--rounds N]\n", argv[0]);
            return 2;
        }
    }

    try {
        QTemporaryDir work;
        const QString log = work.filePath(QStringLiteral("kern.log"));
        const std::uint64_t bytes = WriteKernelLog(log, lines);
        const double wc = TimeWc(log, rounds);

        WindowServices services;
        services.settingsKeeper = corvane::SettingsKeeper::ForCurrentUser();
        services.mailTransportFactory = corvane::DefaultMailTransportFactory();
        services.questionBox = [](QWidget*, const corvane::PromptPlacement&) {
            return corvane::OlderEventAnswer::Ok;
        };
        services.clock = &corvane::NowLocal;
        services.saveFileChooser = [](QWidget*, const QString&) { return QString(); };
        services.openLogChooser = [](QWidget*) { return QStringList(); };
        MainWindow form(corvane::RegionalSettings::EnglishUnitedStates(), std::move(services));
        form.loadSettings();
        form.resize(650, 523);
        form.show();
        QCoreApplication::processEvents();
        const std::size_t startUp = ProcStatus("VmRSS");

        std::printf("== %zu lines, %.0f MB kernel log; wc -l %.3f s\n", lines,
                    static_cast<double>(bytes) / 1e6, wc);
        double best = 1e30;
        double worstGap = 0;
        for (int round = 0; round < rounds; ++round) {
            const ReadFigures figures = ReadIntoWindow(form, log);
            if (round == 0) {
                const std::size_t peak = ProcStatus("VmHWM");
                std::printf(
                    "  memory: resident at start-up %.0f MB, peak %.0f MB: %.0f bytes a row beyond start-up "
                    "(goal under 400)\n",
                    static_cast<double>(startUp) / 1e6, static_cast<double>(peak) / 1e6,
                    static_cast<double>(peak - startUp) / std::max(1, figures.rows));
            }
            std::printf(
                "  round %d: %.3f s (%.1f x wc -l), %d rows, longest event-loop gap %.1f ms; \"%s\"\n",
                round + 1, figures.seconds, figures.seconds / wc, figures.rows, figures.longestGapMs,
                figures.status.toUtf8().constData());
            best = std::min(best, figures.seconds);
            worstGap = std::max(worstGap, figures.longestGapMs);
            Control<QPushButton>(form, "btnClear")->click();
            QCoreApplication::processEvents();
        }
        std::printf(
            "  read into the list: best %.3f s = %.1f x wc -l (goal at most 15 x); longest event-loop gap "
            "%.1f ms (goal under 100)\n",
            best, best / wc, worstGap);
        form.close();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "benchmark failed: %s\n", failure.what());
        return 1;
    }
    return 0;
}
