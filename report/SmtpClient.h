#pragma once

#include "MailTransport.h"
#include "SecureWipe.h"

#include <cstddef>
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
    ~SmtpSettings() { SecureWipe(password); }
};

/// The envelope: MAIL FROM and the RCPT TO addresses, in order.
struct SmtpEnvelope
{
    std::string from;
    std::vector<std::string> recipients;
};

/// One SMTP exchange (RFC 5321) over a transport: greeting, EHLO (HELO when EHLO is refused),
/// STARTTLS when offered, RSET, AUTH LOGIN when a user is given and the server lists LOGIN, the
/// envelope, the message and QUIT. Port 465 speaks TLS from the first byte (RFC 8314). Never
/// falls back to plaintext once TLS was asked for, and never sends the password over an
/// unencrypted connection except to a loopback host.
class SmtpClient
{
public:
    /// Longest reply line accepted, without its line end.
    static constexpr std::size_t kMaxReplyLineLength = 16384;
    /// Most lines accepted in one multi-line reply.
    static constexpr std::size_t kMaxReplyLines = 1000;

    explicit SmtpClient(MailTransport& transport);

    /// Runs the whole exchange for one message (RFC 5322 text with CRLF line ends, not yet
    /// dot-stuffed). Returns once the server has accepted the message; QUIT is then sent without
    /// awaiting its reply and the connection is closed, and a failure in that last step is
    /// ignored because the mail has gone out. Throws Error on everything before: a reply other than
    /// the one awaited (the message is the server's reply text without its code), a malformed or
    /// overlong reply, a socket or TLS failure, or a login that would expose the password.
    /// The connection is closed on every path.
    void Send(const SmtpSettings& settings, const SmtpEnvelope& envelope, std::string_view message);

    /// What the last EHLO told about the server.
    struct Capabilities
    {
        bool startTls = false;
        std::set<std::string> authMechanisms; ///< upper case
    };

private:
    struct Reply
    {
        int code = 0;
        std::vector<std::string> lines; ///< the texts after the code and its separator
        std::string text() const;
    };

    Reply readReply();
    Reply command(std::string_view line);
    void expect(const Reply& reply, int code, int alternative = 0);
    void hello(const std::string& heloName);
    void login(const SmtpSettings& settings);

    MailTransport& m_transport;
    Capabilities m_capabilities;
    bool m_authenticated = false;
};

/// True for a host text that names this machine's loopback interface: "localhost", an IPv4
/// address in 127.0.0.0/8, or "::1".
bool IsLoopbackHost(std::string_view host);

/// The message with every line that starts with "." given one more (RFC 5321 transparency), and
/// the terminating "." line appended.
std::string DotStuff(std::string_view message);

/// This machine's host name, as EHLO and HELO announce it; "localhost" when it cannot be read.
std::string LocalHostName();

} // namespace corvane
