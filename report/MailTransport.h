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
/// a person at a desktop does not wait that long for most replies, so the program gives up sooner.
/// The reply to the final "." is the exception: the server may be scanning a large mail, and a
/// client that gives up then cannot tell whether the mail went, so a later Send would report its
/// events twice.
struct MailTimeLimits
{
    /// Resolving the host name and opening the connection, together.
    static constexpr std::chrono::milliseconds kConnect{30'000};
    /// Silence allowed while awaiting a reply and during a TLS handshake (any byte that moves in
    /// either direction starts the time again), and while written bytes are still on their way
    /// out (only our own bytes leaving start it again: a peer that floods us while it takes
    /// nothing cannot keep the wait going).
    static constexpr std::chrono::milliseconds kSilence{60'000};
    /// Silence allowed while awaiting the reply to a mail's final "." (RFC 5321 §4.5.3.2.6).
    static constexpr std::chrono::milliseconds kFinalReply{600'000};

    std::chrono::milliseconds connect = kConnect;
    std::chrono::milliseconds silence = kSilence;
    std::chrono::milliseconds finalReply = kFinalReply;
};

/// How much the exchange takes from the server in one reply. RFC 5321 §4.5.3.1.5 limits a reply
/// line to 512 octets, but servers send longer texts, so far more is accepted; the bounds keep a
/// hostile server from filling memory.
struct ReplyLimits
{
    /// Longest reply line accepted, without its line end.
    static constexpr std::size_t kLineLength = 16384;
    /// Most lines accepted in one multi-line reply.
    static constexpr std::size_t kLines = 1000;
    /// Most octets the server may have sent that nobody has read yet: one reply of the longest
    /// accepted form. More than that while a write is pending is a peer out of step.
    static constexpr std::size_t kUnreadInput = kLines * (kLineLength + 2);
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

/// The message of a server that sends what nobody asked for: input while a command, the message
/// or the reply it awaits is not yet due.
inline constexpr std::string_view kDataOutOfTurn = "The mail server sent data out of turn";

/// A request to end a send, made on one thread (the window's) and seen on another (the one that
/// runs the exchange). Once requested it stays requested.
///
/// A stop ends every wait on the server at once, but one: once a mail has gone out whole, the wait
/// for the server's answer to it goes on after the first request (the server may already have
/// taken the mail, and dropping the line then would leave it unknown whether it went). That wait
/// ends at the answer, or at once on a further request or on requestNow().
class SendStop
{
public:
    /// Called on the exchange's thread, at most once, when a stop is held back until the server
    /// answers the mail it has been sent. Set before the send begins; not changed while it runs.
    void setOnHeldBack(std::function<void()> notice) { m_onHeldBack = std::move(notice); }

    /// The user's stop (Esc). A second call also ends the wait for a mail's answer.
    void request() noexcept { m_requests.fetch_add(1, std::memory_order_acq_rel); }
    /// A stop that ends every wait at once (the application quits).
    void requestNow() noexcept { m_requests.fetch_add(2, std::memory_order_acq_rel); }

    bool requested() const noexcept { return m_requests.load(std::memory_order_acquire) >= 1; }
    /// True when no wait may be held any longer: a request repeated, or requestNow.
    bool requestedNow() const noexcept { return m_requests.load(std::memory_order_acquire) >= 2; }

    /// For the transport: a stop is being held back; tells the one who set the notice, once.
    void heldBack() const
    {
        if (m_onHeldBack && !m_heldBack.exchange(true, std::memory_order_acq_rel)) {
            m_onHeldBack();
        }
    }

private:
    std::atomic<unsigned> m_requests{0};
    mutable std::atomic<bool> m_heldBack{false};
    std::function<void()> m_onHeldBack;
};

/// What a readLine waits for: the limits and the stop rules differ for the reply to a mail's
/// final "." (see MailTimeLimits and SendStop).
enum class ReplyWait {
    Reply,
    FinalReply,
};

/// The byte stream the SMTP exchange speaks over: one connection, blocking calls on the caller's
/// thread. Every wait has a limit (MailTimeLimits) and ends early on a stop (setStop, with the
/// one exception SendStop names). Every failure throws Error with a message the user can read
/// after "Error - ".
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
    /// socket failure, NoAnswerMessage when our bytes stop leaving for limits.silence (whatever
    /// arrives meanwhile), and kDataOutOfTurn when more than ReplyLimits::kUnreadInput octets
    /// from the server wait unread meanwhile.
    virtual void write(std::string_view bytes) = 0;

    /// Returns the next line the server sent, without its line end (LF, optionally preceded by
    /// CR). Throws Error when the line grows beyond maxLength characters, when the connection
    /// ends before a complete line, on a socket failure, and NoAnswerMessage when nothing arrives
    /// for limits.silence (limits.finalReply for ReplyWait::FinalReply, whose wait also holds a
    /// first stop back: see SendStop).
    virtual std::string readLine(std::size_t maxLength, ReplyWait wait) = 0;

    /// Upgrades the open connection to TLS (STARTTLS) and verifies the server's certificate
    /// against the trusted authorities and the host name. Throws Error when it does not verify
    /// or the handshake fails (NoAnswerMessage when it stalls for limits.silence); the connection
    /// is then unusable.
    virtual void startTls(const std::string& host) = 0;

    /// True when bytes from the server have arrived that no readLine has consumed yet, those the
    /// system holds for the connection included.
    virtual bool hasBufferedInput() = 0;

    /// True once the connection is protected by TLS.
    virtual bool isEncrypted() const = 0;

    /// True when the open connection's peer address is a loopback address (127.0.0.0/8, ::1, or
    /// such an IPv4 address mapped into IPv6): whatever name it was reached by, the bytes never
    /// leave this machine.
    virtual bool isLoopbackPeer() const = 0;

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
