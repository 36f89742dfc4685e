// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MailTransport.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslSocket>
#include <functional>

namespace corvane {

/// The mail transport over Qt Network: a QSslSocket that lives on the thread which makes the
/// transport and is driven there by that thread's own events, so any thread with a Qt event
/// dispatcher (a QThread, or the thread of the application object) can run the exchange. Every wait
/// runs in short slices that look at the stop and at the time limits, so it ends within one slice
/// of either. Certificates are checked against the system's trust store (plus any extra
/// authorities given) and against the host name the user typed.
class QtMailTransport : public MailTransport
{
public:
    explicit QtMailTransport(QList<QSslCertificate> extraCaCertificates = {}, MailTimeLimits limits = {});
    ~QtMailTransport() override;
    QtMailTransport(const QtMailTransport&) = delete;
    QtMailTransport& operator=(const QtMailTransport&) = delete;

    void setStop(const SendStop* stop) noexcept override;
    void connect(const std::string& host, int port, bool implicitTls) override;
    void write(std::string_view bytes) override;
    std::string readLine(std::size_t maxLength, ReplyWait wait) override;
    void startTls(const std::string& host) override;
    bool hasBufferedInput() override;
    bool isEncrypted() const override;
    bool isLoopbackPeer() const override;
    void close() noexcept override;

private:
    /// What a wait is for: it sets the limit, what starts the limit's time again, and how a stop
    /// and input from the server are taken.
    enum class Wait {
        Connect,    ///< limits.connect since the start
        Exchange,   ///< limits.silence since any byte last moved (a handshake, a close)
        Write,      ///< limits.silence since our bytes last left; input bounded
        Reply,      ///< limits.silence since any byte last moved
        FinalReply, ///< limits.finalReply since any byte last moved; a first stop held back
    };

    /// Runs this thread's events until ready() holds (true) or the connection is gone (false).
    /// A stop that finds ready() already holding, once the system's pending events are taken in,
    /// does not end it: what was awaited has come. Otherwise drops the connection and throws
    /// Error(kSendingStopped) on a stop (see SendStop for the final reply), NoAnswerMessage when
    /// the wait's limit passes, and kDataOutOfTurn when a write finds too much input unread.
    bool waitUntil(const std::function<bool()>& ready, Wait wait);
    void throwIfStopped();
    [[noreturn]] void drop(const std::string& message);
    void prepareTls(const std::string& host);
    [[noreturn]] void failTls(const std::string& host);
    [[noreturn]] void failSocket(const std::string& what);
    void receiveMore(ReplyWait wait);

    QSslSocket m_socket;
    QList<QSslCertificate> m_extraCaCertificates;
    MailTimeLimits m_limits;
    const SendStop* m_stop = nullptr;
    QByteArray m_buffer;
};

} // namespace corvane
