// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

/// How long the exchange waits on the server. RFC 5321 section 4.5.3.2 lets a client wait 5
/// minutes for the greeting and most replies and 10 minutes for the reply to the end of the data;
/// a person at a desktop does not wait that long, so the program gives up sooner.
struct MailTimeLimits
{
    /// Resolving the host name and opening the connection, together.
    static constexpr std::chrono::milliseconds kConnect{30'000};
    /// Silence allowed while awaiting a reply, during a TLS handshake and while written bytes are
    /// still on their way out: any byte that moves starts the time again.
    static constexpr std::chrono::milliseconds kSilence{60'000};

    std::chrono::milliseconds connect = kConnect;
    std::chrono::milliseconds silence = kSilence;
};

/// The message of a wait that ran out: "The mail server did not answer within 60 seconds".
/// A limit that is not a whole number of seconds is given rounded up.
inline std::string NoAnswerMessage(std::chrono::milliseconds limit)
{
    const long long seconds = (limit.count() + 999) / 1000;
    return "The mail server did not answer within " + std::to_string(seconds) +
           (seconds == 1 ? " second" : " seconds");
}

/// The message of a send that the user stopped.
inline constexpr std::string_view kSendingStopped = "Sending stopped";

/// A request to end a send at once, made on one thread (the window's) and seen on another (the
/// one that runs the exchange). Once requested it stays requested.
class SendStop
{
public:
    void request() noexcept { m_requested.store(true, std::memory_order_release); }
    bool requested() const noexcept { return m_requested.load(std::memory_order_acquire); }

private:
    std::atomic<bool> m_requested{false};
};

/// The byte stream the SMTP exchange speaks over: one connection, blocking calls on the caller's
/// thread. Every wait has a limit (MailTimeLimits) and ends early on a stop (setStop). Every failure
/// throws Error with a message the user can read after "Error - ".
class MailTransport
{
public:
    virtual ~MailTransport() = default;

    /// From now on a requested stop ends the transport's waits: the wait in progress and every later
    /// call drop the connection (nothing more is sent, no QUIT) and throw Error(kSendingStopped).
    /// The stop must outlive the transport; nullptr forgets it. A transport that never waits on a
    /// peer may ignore it.
    virtual void setStop(const SendStop* stop) noexcept { static_cast<void>(stop); }

    /// Opens the connection. With implicitTls the TLS handshake runs before this returns and the
    /// server's certificate is verified against the trusted authorities and the host name.
    /// Throws Error when the host cannot be reached or the handshake or verification fails, and
    /// NoAnswerMessage when the connection (limits.connect) or the handshake (limits.silence) takes
    /// too long.
    virtual void connect(const std::string& host, int port, bool implicitTls) = 0;

    /// Sends the bytes; returns when they have been handed to the system. Throws Error on a
    /// socket failure, and NoAnswerMessage when the bytes stop moving for limits.silence.
    virtual void write(std::string_view bytes) = 0;

    /// Returns the next line the server sent, without its line end (LF, optionally preceded by
    /// CR). Throws Error when the line grows beyond maxLength characters, when the connection
    /// ends before a complete line, on a socket failure, and NoAnswerMessage when
    /// nothing arrives for limits.silence.
    virtual std::string readLine(std::size_t maxLength) = 0;

    /// Upgrades the open connection to TLS (STARTTLS) and verifies the server's certificate
    /// against the trusted authorities and the host name. Throws Error when it does not verify
    /// or the handshake fails (NoAnswerMessage when it stalls for limits.silence); the connection
    /// is then unusable.
    virtual void startTls(const std::string& host) = 0;

    /// True when bytes from the server have arrived that no readLine has consumed yet.
    virtual bool hasBufferedInput() = 0;

    /// True once the connection is protected by TLS.
    virtual bool isEncrypted() const = 0;

    /// Closes the connection after flushing what was written (at once after a stop, and within
    /// limits.silence in any case). Never throws; safe to call twice.
    virtual void close() noexcept = 0;
};

/// Makes one transport per connection.
using MailTransportFactory = std::function<std::unique_ptr<MailTransport>()>;

/// The program's transport: Qt Network, certificates checked against the system's trust store,
/// waits bounded by the given limits (tests shorten them).
MailTransportFactory DefaultMailTransportFactory(MailTimeLimits limits = {});

/// Like DefaultMailTransportFactory, but also trusts the given authorities (PEM text, one or more
/// certificates each). Meant for tests that run their own certificate authority.
MailTransportFactory MailTransportFactoryTrusting(std::vector<std::string> extraCaCertificatesPem,
                                                  MailTimeLimits limits = {});

} // namespace corvane
