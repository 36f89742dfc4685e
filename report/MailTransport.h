#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

/// The byte stream the SMTP exchange speaks over: one connection, blocking calls on the caller's
/// thread, no time-out of the program's own. Every failure throws Error with a message the user
/// can read after "Error - ".
class MailTransport
{
public:
    virtual ~MailTransport() = default;

    /// Opens the connection. With implicitTls the TLS handshake runs before this returns and the
    /// server's certificate is verified against the trusted authorities and the host name.
    /// Throws Error when the host cannot be reached or the handshake or verification fails.
    virtual void connect(const std::string& host, int port, bool implicitTls) = 0;

    /// Sends the bytes; returns when they have been handed to the system. Throws Error on a
    /// socket failure.
    virtual void write(std::string_view bytes) = 0;

    /// Returns the next line the server sent, without its line end (LF, optionally preceded by
    /// CR). Throws Error when the line grows beyond maxLength characters, when the connection
    /// ends before a complete line, or on a socket failure.
    virtual std::string readLine(std::size_t maxLength) = 0;

    /// Upgrades the open connection to TLS (STARTTLS) and verifies the server's certificate
    /// against the trusted authorities and the host name. Throws Error when it does not verify
    /// or the handshake fails; the connection is then unusable.
    virtual void startTls(const std::string& host) = 0;

    /// True when bytes from the server have arrived that no readLine has consumed yet.
    virtual bool hasBufferedInput() = 0;

    /// True once the connection is protected by TLS.
    virtual bool isEncrypted() const = 0;

    /// Closes the connection after flushing what was written. Never throws; safe to call twice.
    virtual void close() noexcept = 0;
};

/// Makes one transport per connection.
using MailTransportFactory = std::function<std::unique_ptr<MailTransport>()>;

/// The program's transport: Qt Network, certificates checked against the system's trust store.
MailTransportFactory DefaultMailTransportFactory();

/// Like DefaultMailTransportFactory, but also trusts the given authorities (PEM text, one or more
/// certificates each). Meant for tests that run their own certificate authority.
MailTransportFactory MailTransportFactoryTrusting(std::vector<std::string> extraCaCertificatesPem);

} // namespace corvane
