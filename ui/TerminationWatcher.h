// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

/// Turns SIGTERM and SIGHUP (the desktop ending the session, `kill`, a closed terminal) into a Qt
/// signal on the window's thread, so the program can close its window the normal way and save its
/// settings. The signal handler only writes one byte to a socket pair; all the work happens when
/// the event loop reads it. One watcher at a time; its destruction restores the default handlers.
class TerminationWatcher final : public QObject
{
    Q_OBJECT
public:
    /// Installs the handlers. Throws corvane::Error when the socket pair cannot be made.
    explicit TerminationWatcher(QObject* parent = nullptr);
    ~TerminationWatcher() override;

signals:
    void terminationRequested(int signalNumber);

private:
    void readSignals();

    int m_readFd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
