// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakePeer.h"

#include "Error.h"
#include "SmtpClient.h"

#include <algorithm>
#include <deque>
#include <string>

namespace corvane {

// Plays an SMTP server in memory behind the MailTransport interface, with small helpers for
// printing addresses and building event rows. The factory binds each new transport to one
// FakePeer, which holds the scripted replies and collects what happened. Written bytes are cut
// into lines, each line outside the message body queues its replies at once, and readLine takes
// them from the queue. Connection state lives in the transport, while the records in the peer
// outlast it.
void PrintTo(const MailAddress& mailbox, std::ostream* out)
{
    *out << "{" << mailbox.name << "|" << mailbox.address << "}";
}

} // namespace corvane

namespace corvane::test {

EventRow MakeRow(bool send, std::string_view dateTime, std::string_view proto, std::string_view srcIp,
                 std::string_view srcPort, std::string_view destIp, std::string_view destPort)
{
    return EventRow(send, {dateTime, proto, srcIp, srcPort, destIp, destPort});
}

namespace {

// Holds the peer by reference and records the close from its destructor, so the peer must outlive
// each transport.
class FakeTransport : public MailTransport
{
public:
    explicit FakeTransport(FakePeer& peer) : m_peer(peer) {}
    ~FakeTransport() override { close(); }

    void connect(const std::string& host, int port, bool implicitTls) override
    {
        m_peer.trace.push_back("connect " + host + ":" + std::to_string(port) + (implicitTls ? " tls" : ""));
        // A peerAddress set by the test takes the place of the host, so a remote name can count as
        // loopback or the other way round.
        m_loopback = IsLoopbackHost(m_peer.peerAddress.empty() ? host : m_peer.peerAddress);
        m_open = true;
        m_encrypted = implicitTls;
        queue("GREETING", {"220 fake.example ESMTP"});
    }

    void write(std::string_view bytes) override
    {
        if (!m_open) {
            throw Error("Cannot send to the SMTP server: the connection is closed");
        }
        // Runs once for each write, before its bytes are handled, and not once for each line.
        if (m_peer.onWrite) {
            m_peer.onWrite(bytes);
        }
        // Lines need not match writes: after "RSET\r\nMA" the RSET is answered and "MA" waits for
        // the rest.
        m_partial += bytes;
        std::size_t end;
        while ((end = m_partial.find("\r\n")) != std::string::npos) {
            const std::string line = m_partial.substr(0, end);
            m_partial.erase(0, end + 2);
            receive(line);
        }
    }

    std::string readLine(std::size_t maxLength, ReplyWait wait) override
    {
        // Only the first read after the body's closing dot counts, so a reply of several lines
        // adds one. It counts even if no reply is there and the read then throws.
        if (wait == ReplyWait::FinalReply && m_awaitingFinal) {
            m_awaitingFinal = false;
            ++m_peer.finalReplies;
        }
        if (m_replies.empty()) {
            throw Error("No reply from the SMTP server: the server closed the connection");
        }
        std::string line = m_replies.front();
        m_replies.pop_front();
        if (line.size() > maxLength) {
            throw Error("The SMTP server sent a reply line longer than " + std::to_string(maxLength) +
                        " characters");
        }
        return line;
    }

    void startTls(const std::string& host) override
    {
        // No handshake takes place. Replies already queued stay there, so hasBufferedInput still
        // reports them.
        m_peer.trace.push_back("<tls " + host + ">");
        m_encrypted = true;
    }
    bool hasBufferedInput() override { return !m_replies.empty(); }
    bool isEncrypted() const override { return m_encrypted; }
    bool isLoopbackPeer() const override { return m_open && m_loopback; }
    void close() noexcept override
    {
        // A second close does nothing, so the destructor neither repeats the trace entry nor
        // replaces the unread replies.
        if (m_open) {
            m_open = false;
            m_peer.trace.push_back("close");
            m_peer.unread.assign(m_replies.begin(), m_replies.end());
        }
    }

private:
    void queue(const std::string& verb, std::vector<std::string> defaults)
    {
        // A scripted entry replaces the defaults entirely. An empty one queues nothing, so with no
        // other reply waiting the next readLine reports a closed connection.
        const auto it = m_peer.replies.find(verb);
        for (const std::string& line : it != m_peer.replies.end() ? it->second : defaults) {
            m_replies.push_back(line);
        }
    }

    void receive(const std::string& line)
    {
        // Body lines come first, so text such as "QUIT" inside a message is not taken as a
        // command. They go to data instead of the trace, with the closing dot included.
        if (m_inData) {
            m_peer.data += line + "\r\n";
            if (line == ".") {
                m_inData = false;
                m_awaitingFinal = true;
                queue(".", {"250 2.0.0 Ok: queued"});
            }
            return;
        }
        m_peer.trace.push_back(line);
        // The two lines after AUTH are the user name and password, so they must be handled before
        // the search for a verb.
        if (m_authStep == 1) {
            m_authStep = 2;
            queue("USER", {"334 UGFzc3dvcmQ6"});
            return;
        }
        if (m_authStep == 2) {
            m_authStep = 0;
            queue("PASS", {"235 2.7.0 Authentication successful"});
            return;
        }
        const std::string verb = line.substr(0, line.find_first_of(" :"));
        if (verb == "EHLO") {
            // The second list needs a STARTTLS as well; a connection encrypted from the start gets
            // the ordinary one.
            queue("EHLO", m_encrypted && m_startedTls ? m_peer.ehloAfterTls : m_peer.ehlo);
        } else if (verb == "HELO") {
            queue("HELO", {"250 fake.example"});
        } else if (verb == "STARTTLS") {
            m_startedTls = true;
            queue("STARTTLS", {"220 2.0.0 Ready to start TLS"});
        } else if (verb == "RSET") {
            queue("RSET", {"250 2.0.0 Ok"});
        } else if (verb == "AUTH") {
            m_authStep = 1;
            queue("AUTH", {"334 VXNlcm5hbWU6"});
        } else if (verb == "MAIL") {
            queue("MAIL", {"250 2.1.0 Ok"});
        } else if (verb == "RCPT") {
            queue("RCPT", {"250 2.1.5 Ok"});
        } else if (verb == "DATA") {
            queue("DATA", {"354 End data with <CR><LF>.<CR><LF>"});
            // The body begins only if the last reply line is a 354. After a scripted refusal the
            // next lines are still commands.
            m_inData = m_replies.back().starts_with("354");
        } else if (verb == "QUIT") {
            // Clearing m_open first means that the later close adds no "close" after "<broken>".
            if (m_peer.failQuit) {
                m_open = false;
                m_peer.trace.push_back("<broken>");
                throw Error("Cannot send to the SMTP server: Broken pipe");
            }
            queue("QUIT", {"221 2.0.0 Bye"});
        } else {
            queue("OTHER", {"502 5.5.2 Error: command not recognized"});
        }
    }

    FakePeer& m_peer;
    std::deque<std::string> m_replies;
    std::string m_partial;
    bool m_open = false;
    bool m_encrypted = false;
    bool m_startedTls = false;
    bool m_inData = false;
    bool m_loopback = false;
    bool m_awaitingFinal = false;
    // 0 is no login under way, 1 waits for the user name and 2 for the password.
    int m_authStep = 0;
};

} // namespace

MailTransportFactory FakePeer::factory()
{
    // The lambda keeps a pointer to this peer, which must stay in place while the factory is in
    // use. Repeated connections add to the same trace.
    return [this] { return std::make_unique<FakeTransport>(*this); };
}

} // namespace corvane::test
