// SPDX-License-Identifier: GPL-3.0-or-later
#include "TerminationWatcher.h"

#include "Error.h"

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Carries a signal from its asynchronous handler into ordinary Qt code: the handler writes the
// signal's number as one byte, and a notifier on the other end of the socket pair runs
// readSignals. The write end is a file-level variable because a handler receives no object
// pointer. The constructor publishes that descriptor before installing the handlers, and the
// destructor resets them before closing it.
constexpr std::array kWatchedSignals{SIGTERM, SIGHUP};

// The write end, for the handler; -1 while no watcher exists.
volatile std::sig_atomic_t g_writeFd = -1;

extern "C" void onTerminationSignal(int signalNumber)
{
    // The write may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    // A full socket already holds a wake-up; losing this byte loses nothing.
    [[maybe_unused]] const auto written = ::write(g_writeFd, &byte, 1);
    errno = savedErrno;
}

// Without O_NONBLOCK a full socket would stall the handler, and readSignals would hang once it had
// emptied the socket.
void setFlags(int fd)
{
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace

TerminationWatcher::TerminationWatcher(QObject* parent) : QObject(parent)
{
    std::array<int, 2> fds{};
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds.data()) != 0) {
        throw corvane::Error(std::string("Cannot watch for termination: ") + std::strerror(errno));
    }
    setFlags(fds[0]);
    setFlags(fds[1]);
    m_readFd = fds[0];
    g_writeFd = fds[1];

    m_notifier = std::make_unique<QSocketNotifier>(m_readFd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationWatcher::readSignals);

    struct sigaction action
    {
    };
    action.sa_handler = &onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : kWatchedSignals) {
        ::sigaction(signalNumber, &action, nullptr);
    }
}

TerminationWatcher::~TerminationWatcher()
{
    struct sigaction action
    {
    };
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : kWatchedSignals) {
        ::sigaction(signalNumber, &action, nullptr);
    }
    // The notifier goes before its descriptor closes, so the event loop never watches a closed
    // one.
    m_notifier.reset();
    const int writeFd = g_writeFd;
    g_writeFd = -1;
    ::close(writeFd);
    ::close(m_readFd);
}

void TerminationWatcher::readSignals()
{
    std::array<unsigned char, 16> bytes{};
    // With 20 bytes waiting, the reads return 16, then 4, then -1, which ends the loop.
    for (;;) {
        const auto count = ::read(m_readFd, bytes.data(), bytes.size());
        if (count <= 0) {
            break;
        }
        for (ssize_t i = 0; i < count; ++i) {
            emit terminationRequested(bytes[static_cast<std::size_t>(i)]);
        }
    }
}
