#pragma once

#include "EventRow.h"
#include "MailTransport.h"
#include "StatusSink.h"

#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::test {

/// A row from its texts in column order.
EventRow MakeRow(bool send, std::string_view dateTime, std::string_view proto, std::string_view srcIp,
                 std::string_view srcPort, std::string_view destIp, std::string_view destPort);

/// Records every status operation as one text: "text:...", "show", "gauge:N", "hide".
class RecordingStatus : public StatusSink
{
public:
    void SetStatusText(std::string_view text) override { calls.push_back("text:" + std::string(text)); }
    void ShowGauge() override { calls.push_back("show"); }
    void SetGaugePosition(unsigned position) override
    {
        calls.push_back("gauge:" + std::to_string(position));
    }
    void HideGauge() override { calls.push_back("hide"); }

    std::vector<std::string> calls;
};

/// A helper process (Python) that prints "PORT <n>" when ready. Killed when the object goes.
class HelperProcess
{
public:
    HelperProcess(const std::string& script, const std::vector<std::string>& arguments);
    ~HelperProcess();

    int port() const { return m_port; }
    /// Waits (bounded) for the next stdout line that starts with prefix; returns it without the prefix.
    std::optional<std::string> waitForLine(const std::string& prefix,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(10));
    /// Every line printed so far (after a short bounded wait for output in flight).
    std::vector<std::string> linesSoFar(std::chrono::milliseconds settle = std::chrono::milliseconds(200));

private:
    void pump(int waitMs);

    QProcess m_process;
    std::string m_pending;
    std::deque<std::string> m_lines;
    std::vector<std::string> m_seen;
    int m_port = 0;
};

/// Where the tests keep their helper scripts.
std::string ScriptPath(const std::string& name);

/// A test certificate authority and server certificates made with the openssl tool, once per run.
struct TestCertificates
{
    std::string caPem;      ///< the authority the tests trust
    std::string serverCert; ///< file: localhost / 127.0.0.1, signed by the authority
    std::string serverKey;
    std::string rogueCert; ///< file: self-signed localhost certificate nobody trusts
    std::string rogueKey;
    std::string otherNameCert; ///< file: signed by the authority, but for another host name
    std::string otherNameKey;

    static const TestCertificates& Get();
};

/// A transport that sends port 465 to another port, so that the implicit-TLS rule can be tried
/// against a server on a free port.
MailTransportFactory RedirectPort465(MailTransportFactory inner, int actualPort);

/// An in-process SMTP peer behind the transport interface: answers each command by its verb,
/// records what the client does, and can be told to misbehave.
struct FakePeer
{
    std::vector<std::string> ehlo = {"250-fake.example", "250-AUTH LOGIN PLAIN", "250 8BITMIME"};
    std::vector<std::string> ehloAfterTls = {"250-fake.example", "250 AUTH LOGIN"};
    /// Replies by verb ("EHLO", "HELO", "STARTTLS", "RSET", "AUTH", "USER", "PASS", "MAIL", "RCPT",
    /// "DATA", ".", "QUIT", and "GREETING"), overriding the defaults.
    std::map<std::string, std::vector<std::string>> replies;
    bool failQuit = false; ///< writing QUIT and closing fail, as a broken line would

    /// What happened, in order: "connect host:port[ tls]", every command line, "<data>", "<tls>",
    /// "close".
    std::vector<std::string> trace;
    std::string data; ///< the DATA content as received (still dot-stuffed), ending with ".\r\n"
    std::vector<std::string> unread; ///< replies the client never read when the connection closed

    MailTransportFactory factory();
};

} // namespace corvane::test
