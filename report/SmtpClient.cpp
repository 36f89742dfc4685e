// SPDX-License-Identifier: GPL-3.0-or-later
#include "SmtpClient.h"

#include "Error.h"
#include "MimeEncoding.h"
#include "SecretText.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace corvane {

namespace {

constexpr int kImplicitTlsPort = 465;

std::string Upper(std::string_view text)
{
    std::string result(text);
    for (char& c : result) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return result;
}

/// Server text shown to the user: control characters would garble the status bar.
std::string Printable(std::string_view text, std::size_t limit = 200)
{
    std::string result;
    for (const char c : text.substr(0, limit)) {
        const auto u = static_cast<unsigned char>(c);
        result += u < 0x20 || u == 0x7F ? '?' : c;
    }
    if (text.size() > limit) {
        result += "...";
    }
    return result;
}

/// A step the exchange refused while the connection itself is still sound, so a QUIT can go out.
class Refusal : public Error
{
public:
    using Error::Error;
};

} // namespace

std::string SmtpClient::Reply::text() const
{
    std::string joined;
    for (const std::string& line : lines) {
        if (line.empty()) {
            continue;
        }
        if (!joined.empty()) {
            joined += ' ';
        }
        joined += line;
    }
    return joined;
}

SmtpClient::SmtpClient(MailTransport& transport) : m_transport(transport) {}

SmtpClient::Reply SmtpClient::readReply(ReplyWait wait)
{
    Reply reply;
    while (true) {
        const std::string line = m_transport.readLine(kMaxReplyLineLength, wait);
        int code = 0;
        const bool digits = line.size() >= 3 && std::all_of(line.begin(), line.begin() + 3,
                                                            [](char c) { return c >= '0' && c <= '9'; });
        if (digits) {
            std::from_chars(line.data(), line.data() + 3, code);
        }
        const char separator = line.size() > 3 ? line[3] : ' ';
        if (!digits || code < 200 || (separator != ' ' && separator != '-') ||
            (!reply.lines.empty() && code != reply.code)) {
            throw Error("The SMTP server sent a malformed reply: " + Printable(line));
        }
        reply.code = code;
        reply.lines.push_back(line.size() > 4 ? line.substr(4) : std::string());
        if (separator == ' ') {
            return reply;
        }
        if (reply.lines.size() >= kMaxReplyLines) {
            throw Error("The SMTP server sent a reply of more than " + std::to_string(kMaxReplyLines) +
                        " lines");
        }
    }
}

void SmtpClient::refuseUnreadInput()
{
    // Without PIPELINING the server speaks only when spoken to: a line already waiting would be
    // taken for the reply to what goes out next (a "250" before the message is even sent).
    if (m_transport.hasBufferedInput()) {
        throw Error(std::string(kDataOutOfTurn));
    }
}

SmtpClient::Reply SmtpClient::command(std::string_view line)
{
    refuseUnreadInput();
    std::string bytes(line);
    bytes += "\r\n";
    m_transport.write(bytes);
    return readReply();
}

void SmtpClient::expect(const Reply& reply, int code, int alternative)
{
    if (reply.code != code && (alternative == 0 || reply.code != alternative)) {
        const std::string text = reply.text();
        // A bare code still tells the user more than an empty message would.
        throw Refusal(text.empty() ? "The SMTP server replied " + std::to_string(reply.code)
                                   : Printable(text, 1000));
    }
}

void SmtpClient::hello(const std::string& heloName)
{
    m_capabilities = {};
    const Reply ehlo = command("EHLO " + heloName);
    if (ehlo.code != 250) {
        expect(command("HELO " + heloName), 250);
        return;
    }
    // The first line greets; each further line names one extension.
    for (std::size_t i = 1; i < ehlo.lines.size(); ++i) {
        const std::string line = Upper(ehlo.lines[i]);
        if (line == "STARTTLS" || line.starts_with("STARTTLS ")) {
            m_capabilities.startTls = true;
        } else if (line == "SIZE" || line.starts_with("SIZE ")) {
            // RFC 1870 §4: "SIZE", optionally followed by the fixed limit in octets; a limit of 0
            // (or one that does not read as a number) sets no fixed limit.
            m_capabilities.size = true;
            const std::string_view number =
                std::string_view(line).substr(std::min<std::size_t>(5, line.size()));
            std::uint64_t limit = 0;
            const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), limit);
            m_capabilities.maxSize = error == std::errc() && end == number.data() + number.size() ? limit : 0;
        } else if (line.starts_with("AUTH ") || line.starts_with("AUTH=")) {
            std::size_t start = 5;
            while (start < line.size()) {
                std::size_t end = line.find(' ', start);
                if (end == std::string::npos) {
                    end = line.size();
                }
                if (end > start) {
                    m_capabilities.authMechanisms.insert(line.substr(start, end - start));
                }
                start = end + 1;
            }
        }
    }
}

void SmtpClient::login(const SmtpSettings& settings)
{
    // The password goes in the clear only where it never leaves the machine: to a host named as
    // loopback that was also reached at a loopback address ("localhost" may resolve elsewhere).
    // A server that offers neither STARTTLS nor login may be someone in the middle who took them
    // out: the report is not sent in the clear and unauthenticated in their place.
    const bool loopback = IsLoopbackHost(settings.host) && m_transport.isLoopbackPeer();
    if (!m_transport.isEncrypted() && !loopback) {
        throw Refusal(std::string(kNoEncryption));
    }
    if (!m_capabilities.authMechanisms.contains("LOGIN")) {
        throw Refusal(std::string(kNoLogin));
    }
    expect(command("AUTH LOGIN"), 334);
    expect(command(Base64Encode(settings.user)), 334);

    // The password is encoded straight into the one buffer that is written and wiped, sized
    // beforehand so that it never moves: no other copy of it is left behind.
    WipedString line;
    line.value().reserve((settings.password.size() + 2) / 3 * 4 + 2);
    AppendBase64(line.value(), settings.password);
    line.value() += "\r\n";
    refuseUnreadInput();
    m_transport.write(line.value());
    expect(readReply(), 235);
}

template <typename Step> void SmtpClient::guarded(Step&& step)
{
    try {
        step();
    } catch (const Refusal&) {
        // The line still works: say goodbye politely; the refusal is what the user sees.
        try {
            m_transport.write("QUIT\r\n");
        } catch (...) {
        }
        m_transport.close();
        throw;
    } catch (...) {
        m_transport.close();
        throw;
    }
}

void SmtpClient::Send(const SmtpSettings& settings, const SmtpEnvelope& envelope, std::string_view message)
{
    Open(settings);
    SendMail(envelope, message);
    Close();
}

void SmtpClient::Open(const SmtpSettings& settings)
{
    m_capabilities = {};
    guarded([&] {
        m_transport.connect(settings.host, settings.port, settings.port == kImplicitTlsPort);
        expect(readReply(), 220);
        hello(settings.heloName);

        if (m_capabilities.startTls && !m_transport.isEncrypted()) {
            expect(command("STARTTLS"), 220);
            // Anything already waiting was sent in the clear and could be taken for a reply
            // after the handshake (a command injection), so such a peer is not trusted.
            if (m_transport.hasBufferedInput()) {
                throw Error("The SMTP server sent data ahead of the TLS handshake; the connection was "
                            "closed");
            }
            m_transport.startTls(settings.host);
            // Only what the server says under encryption counts.
            hello(settings.heloName);
        }

        command("RSET");

        if (!settings.user.empty()) {
            login(settings);
        }
    });
}

void SmtpClient::SendMail(const SmtpEnvelope& envelope, std::string_view message)
{
    guarded([&] {
        std::string mailFrom = "MAIL FROM:<" + envelope.from + ">";
        if (m_capabilities.size) {
            // RFC 1870 §3: the message's octets with their CRLFs, as DATA carries it before
            // transparency dots; DotStuff ends an unterminated last line with CRLF.
            const std::size_t octets =
                message.size() + (!message.empty() && !message.ends_with("\r\n") ? 2 : 0);
            mailFrom += " SIZE=" + std::to_string(octets);
        }
        expect(command(mailFrom), 250);
        for (const std::string& recipient : envelope.recipients) {
            expect(command("RCPT TO:<" + recipient + ">"), 250, 251);
        }
        expect(command("DATA"), 354);
        refuseUnreadInput();
        m_transport.write(DotStuff(message));
        // RFC 5321 §4.5.3.2.6: the server may take 10 minutes over the final "."; a client that
        // gives up sooner cannot tell whether the mail went.
        expect(readReply(ReplyWait::FinalReply), 250);
    });
}

void SmtpClient::Close() noexcept
{
    // The server has taken every message: whatever happens while saying goodbye changes nothing.
    try {
        m_transport.write("QUIT\r\n");
    } catch (...) {
    }
    m_transport.close();
}

void SmtpClient::Abort() noexcept
{
    m_transport.close();
}

bool IsLoopbackHost(std::string_view host)
{
    if (Upper(host) == "LOCALHOST" || host == "::1" || host == "[::1]") {
        return true;
    }
    // Four decimal octets, the first one 127.
    int octets[4] = {};
    const char* p = host.data();
    const char* end = host.data() + host.size();
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (p == end || *p != '.') {
                return false;
            }
            ++p;
        }
        const auto [next, ec] = std::from_chars(p, end, octets[i]);
        if (ec != std::errc() || next == p || next - p > 3 || octets[i] > 255) {
            return false;
        }
        p = next;
    }
    return p == end && octets[0] == 127;
}

std::size_t DotStuffedSize(std::string_view message)
{
    std::size_t size = message.size() + (message.starts_with('.') ? 1 : 0);
    for (std::size_t dot = message.find("\n."); dot != std::string_view::npos;
         dot = message.find("\n.", dot + 2)) {
        ++size;
    }
    if (!message.empty() && !message.ends_with("\r\n")) {
        size += 2;
    }
    return size + 3;
}

std::string DotStuff(std::string_view message)
{
    std::string out;
    out.reserve(message.size() + message.size() / 64 + 8);
    // Whole runs between line-leading dots are copied at once: a report has next to none.
    std::size_t begin = 0;
    if (message.starts_with('.')) {
        out += '.';
    }
    for (std::size_t dot = message.find("\n.", begin); dot != std::string_view::npos;
         dot = message.find("\n.", begin)) {
        out.append(message.substr(begin, dot + 1 - begin));
        out += '.';
        begin = dot + 1;
    }
    out.append(message.substr(begin));
    if (!out.empty() && !out.ends_with("\r\n")) {
        out += "\r\n";
    }
    out += ".\r\n";
    return out;
}

} // namespace corvane
