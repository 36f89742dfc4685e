// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A desktop of the test's own for driving the real program from outside, as a person would: an
// X server (Xvfb) with a window manager (openbox), the mouse and keyboard through xdotool, the
// clipboard through xclip. Every wait has a limit; every process started here ends with the object.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QThread>
#include <csignal>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

namespace desktop {

/// Polls `condition` every 20 ms until it holds or `limitMs` have passed; returns whether it held.
template <typename Condition> bool WaitUntil(Condition condition, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (true) {
        if (condition()) {
            return true;
        }
        if (clock.elapsed() > limitMs) {
            return false;
        }
        QThread::msleep(20);
    }
}

/// A process that is killed (SIGKILL) and reaped when the object goes, if still running.
class OwnedProcess
{
public:
    OwnedProcess() = default;
    ~OwnedProcess() { stop(); }
    OwnedProcess(const OwnedProcess&) = delete;
    OwnedProcess& operator=(const OwnedProcess&) = delete;

    QProcess& process() { return m_process; }
    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    QProcess m_process;
};

class Desktop
{
public:
    /// Starts the display and its window manager. Two test programs starting displays at the same
    /// moment can race for one display number, and a busy machine can make a start miss its
    /// limits: a failed start is tried again, twice.
    Desktop()
    {
        for (int attempt = 1;; ++attempt) {
            try {
                start();
                return;
            } catch (const std::exception&) {
                m_windowManager.stop();
                m_server.stop();
                if (attempt == 3) {
                    throw;
                }
            }
        }
    }
    ~Desktop()
    {
        m_clipboard.reset();
        m_windowManager.stop();
        m_server.stop();
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

private:
    void start()
    {
        // -displayfd: the server picks a free display and writes its number once it accepts
        // connections.
        QProcess& server = m_server.process();
        server.setProcessChannelMode(QProcess::SeparateChannels);
        server.setStandardErrorFile(QProcess::nullDevice());
        server.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                      QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                      QStringLiteral("tcp")});
        if (!server.waitForStarted(10000)) {
            throw std::runtime_error("cannot start Xvfb");
        }
        QByteArray number;
        WaitUntil(
            [&] {
                server.waitForReadyRead(50);
                number += server.readAllStandardOutput();
                return number.contains('\n') || server.state() == QProcess::NotRunning;
            },
            20000);
        if (!number.contains('\n')) {
            throw std::runtime_error("Xvfb did not report its display");
        }
        m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

        QProcess& manager = m_windowManager.process();
        manager.setProcessEnvironment(environment());
        manager.setStandardOutputFile(QProcess::nullDevice());
        manager.setStandardErrorFile(QProcess::nullDevice());
        manager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!manager.waitForStarted(10000)) {
            throw std::runtime_error("cannot start openbox");
        }
        if (!WaitUntil(
                [&] {
                    return run(QStringLiteral("xprop"),
                               {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                        .contains("window id");
                },
                20000)) {
            throw std::runtime_error("openbox did not start managing the display");
        }
    }

public:
    const QString& display() const { return m_display; }

    /// The test's own environment with this display.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment result = QProcessEnvironment::systemEnvironment();
        result.insert(QStringLiteral("DISPLAY"), m_display);
        return result;
    }

    /// Runs a tool on this display; returns its output (empty when it failed or took over 10 s).
    QByteArray run(const QString& program, const QStringList& arguments) const
    {
        QProcess tool;
        tool.setProcessEnvironment(environment());
        tool.setStandardErrorFile(QProcess::nullDevice());
        tool.start(program, arguments);
        if (!tool.waitForFinished(10000)) {
            tool.kill();
            tool.waitForFinished(2000);
            return {};
        }
        return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0
                   ? tool.readAllStandardOutput()
                   : QByteArray();
    }

    /// The visible windows of a process whose title (WM_NAME) matches the regular expression. A
    /// menu has an empty WM_NAME: "^$" finds an open menu.
    std::vector<QString> windows(qint64 pid, const QString& title) const
    {
        // --all: the process and the title both (xdotool's default is either).
        const QStringList arguments{QStringLiteral("search"),
                                    QStringLiteral("--all"),
                                    QStringLiteral("--onlyvisible"),
                                    QStringLiteral("--pid"),
                                    QString::number(pid),
                                    QStringLiteral("--name"),
                                    title};
        std::vector<QString> result;
        for (const QByteArray& line : run(QStringLiteral("xdotool"), arguments).split('\n')) {
            if (!line.trimmed().isEmpty()) {
                result.push_back(QString::fromLatin1(line.trimmed()));
            }
        }
        return result;
    }

    /// Waits (at most `limitMs`) for a visible window of the process with a matching title.
    std::optional<QString> waitForWindow(qint64 pid, const QString& title, int limitMs = 20000) const
    {
        std::optional<QString> window;
        WaitUntil(
            [&] {
                const std::vector<QString> found = windows(pid, title);
                if (!found.empty()) {
                    window = found.front();
                }
                return window.has_value();
            },
            limitMs);
        return window;
    }

    /// The window's size.
    QRect geometry(const QString& window) const
    {
        const QByteArray shell = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"),
                                                                 QStringLiteral("--shell"), window});
        int width = 0;
        int height = 0;
        for (const QByteArray& line : shell.split('\n')) {
            if (line.startsWith("WIDTH=")) {
                width = line.mid(6).toInt();
            } else if (line.startsWith("HEIGHT=")) {
                height = line.mid(7).toInt();
            }
        }
        return QRect(0, 0, width, height);
    }

    /// A click of the mouse button at a point of the window (1 left, 3 right).
    void click(const QString& window, int x, int y, int button = 1) const
    {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
             QString::number(y), QStringLiteral("click"), QString::number(button)});
    }

    /// Key presses to the window that has the keyboard ("ctrl+a", "Down", "Return", ...).
    void keys(const QStringList& names) const
    {
        run(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + names);
    }

    /// Typing of a text to the window that has the keyboard.
    void type(const QString& text) const
    {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
    }

    /// Puts the file's contents on the clipboard as text; xclip holds it until the next call or
    /// the end of the desktop.
    void setClipboardFile(const QString& path)
    {
        m_clipboard = std::make_unique<OwnedProcess>();
        QProcess& holder = m_clipboard->process();
        holder.setProcessEnvironment(environment());
        holder.setStandardOutputFile(QProcess::nullDevice());
        holder.setStandardErrorFile(QProcess::nullDevice());
        holder.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                               QStringLiteral("clipboard"), QStringLiteral("-i"), path});
        if (!holder.waitForStarted(10000)) {
            throw std::runtime_error("cannot start xclip");
        }
        // Ready once the clipboard answers with the text.
        if (!WaitUntil(
                [&] {
                    return !run(QStringLiteral("xclip"),
                                {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                 QStringLiteral("-o"), QStringLiteral("-t"), QStringLiteral("TARGETS")})
                                .isEmpty();
                },
                20000)) {
            throw std::runtime_error("the clipboard did not take the text");
        }
    }

private:
    OwnedProcess m_server;
    OwnedProcess m_windowManager;
    std::unique_ptr<OwnedProcess> m_clipboard;
    QString m_display;
};

} // namespace desktop
