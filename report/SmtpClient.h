// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MailTransport.h"
#include "SecretText.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

/// Where and as whom to send.
struct SmtpSettings
{
    std::string host;
    int port = 25;
    std::string heloName; ///< the local host name sent with EHLO and HELO
    std::string user;     ///< non-empty: log in with AUTH LOGIN when the server offers it
    std::string password; ///< used only with a user; wiped when the settings go

    SmtpSettings() = default;
    SmtpSettings(const SmtpSettings&) = default;
    SmtpSettings& operator=(const SmtpSettings&) = default;
    ~SmtpSettings() { WipeText(password); }
};

/// The envelope: MAIL FROM and the RCPT TO addresses, in order.
struct SmtpEnvelope
{
    std::string from;
    std::vector<std::string> recipients;
};

/// One SMTP session (RFC 5321) over a transport: greeting, EHLO (HELO when EHLO is refused),
/// STARTTLS when offered, RSET, AUTH LOGIN when a user is given, then one or more mail
/// transactions (envelope and message each) and QUIT. Port 465 speaks TLS from the first byte
/// (RFC 8314). Never falls back to plaintext once TLS was asked for. With a user, the session runs
/// under TLS unless the server is on loopback (named so, and reached at a loopback address), and
/// the server must offer AUTH LOGIN: otherwise nothing is sent (kNoEncryption, kNoLogin). Without
/// a user, no login is tried and TLS is used when offered.
///
/// Nothing the server sends out of turn is taken for a reply: input that waits unread before a
/// command or before the message goes out ends the session (kDataOutOfTurn).
///
/// Every failure throws Error and ends the session: the connection is closed (after a QUIT when
/// the server refused a step on a sound line), and no further call may be made but Close/Abort.
class SmtpClient
{
public:
    /// Longest reply line accepted, without its line end.
    static constexpr std::size_t kMaxReplyLineLength = ReplyLimits::kLineLength;
    /// Most lines accepted in one multi-line reply.
    static constexpr std::size_t kMaxReplyLines = ReplyLimits::kLines;

    explicit SmtpClient(MailTransport& transport);

    /// Runs the whole exchange for one message: Open, SendMail, Close. Returns once the server has
    /// accepted the message; a failure while saying goodbye is ignored because the mail has gone
    /// out. Throws Error on everything before (see Open and SendMail).
    void Send(const SmtpSettings& settings, const SmtpEnvelope& envelope, std::string_view message);

    /// Connects and greets, upgrades to TLS when offered, resets and logs in. Throws Error on a
    /// reply other than the one awaited (the message is the server's reply text without its code),
    /// a malformed or overlong reply, input out of turn, a socket or TLS failure, or a login that
    /// cannot be made safely (kNoEncryption, kNoLogin).
    void Open(const SmtpSettings& settings);

    /// One mail transaction on the open session: MAIL FROM (with SIZE=<octets> of RFC 1870 when
    /// the server listed SIZE: the message's octets with its CRLFs, without the dots added for
    /// transparency and without the terminating "."), RCPT TO each recipient, DATA and the
    /// message (RFC 5322 text with CRLF line ends, not yet dot-stuffed). Returns once the server
    /// has accepted it; the session then stays open for another mail. The reply to the message
    /// is awaited as ReplyWait::FinalReply. Throws Error as Open does.
    void SendMail(const SmtpEnvelope& envelope, std::string_view message);

    /// Sends QUIT without awaiting its reply and closes the connection. Never throws.
    void Close() noexcept;

    /// Drops the connection without a word to the server (the user stopped the send). Never throws.
    void Abort() noexcept;

    /// What the last EHLO told about the server.
    struct Capabilities
    {
        bool startTls = false;
        std::set<std::string> authMechanisms; ///< upper case
        bool size = false;                    ///< SIZE listed (RFC 1870): MAIL FROM may declare the size
        std::uint64_t maxSize = 0;            ///< the fixed limit SIZE gave; 0 when it gave none (or "0")
    };

    /// The capabilities of the open session (those listed under TLS once it was started).
    const Capabilities& capabilities() const { return m_capabilities; }

private:
    struct Reply
    {
        int code = 0;
        std::vector<std::string> lines; ///< the texts after the code and its separator
        std::string text() const;
    };

    Reply readReply(ReplyWait wait = ReplyWait::Reply);
    Reply command(std::string_view line);
    /// Throws kDataOutOfTurn when the server has sent anything that is not yet due.
    void refuseUnreadInput();
    void expect(const Reply& reply, int code, int alternative = 0);
    void hello(const std::string& heloName);
    void login(const SmtpSettings& settings);
    /// Runs a step of the session; on failure closes the connection (after QUIT when the line is
    /// still sound) and rethrows.
    template <typename Step> void guarded(Step&& step);

    MailTransport& m_transport;
    Capabilities m_capabilities;
};

/// Status texts of a login that cannot be made safely (Error - ...).
inline constexpr std::string_view kNoEncryption = "The mail server offers no encryption; nothing was sent";
inline constexpr std::string_view kNoLogin = "The mail server does not offer login; nothing was sent";

/// True for a host text that names this machine's loopback interface: "localhost", an IPv4
/// address in 127.0.0.0/8, or "::1".
bool IsLoopbackHost(std::string_view host);

/// The message with every line that starts with "." given one more (RFC 5321 transparency), and
/// the terminating "." line appended.
std::string DotStuff(std::string_view message);

/// The size of DotStuff(message), counted without building it: what DATA puts on the wire.
std::size_t DotStuffedSize(std::string_view message);

/// This machine's host name, as EHLO and HELO announce it; "localhost" when it cannot be read.
std::string LocalHostName();

} // namespace corvane
