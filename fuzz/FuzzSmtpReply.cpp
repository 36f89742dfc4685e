// SPDX-License-Identifier: GPL-3.0-or-later
// A server that answers with arbitrary bytes: the exchange must end with an Error or a sent
// message, never a crash or a hang.
#include "Error.h"
#include "MailTransport.h"
#include "SmtpClient.h"

#include <cstdint>
#include <string>
#include <string_view>

using namespace corvane;

namespace {

// Plays the input back as the server's half of the exchange: each readLine takes the next line,
// and what the client writes is discarded, so it cannot change the replies.
class ScriptedServer final : public MailTransport
{
public:
    explicit ScriptedServer(std::string_view replies) : m_replies(replies) {}

    void connect(const std::string&, int, bool) override {}
    void write(std::string_view) override {}
    std::string readLine(std::size_t maxLength, ReplyWait) override
    {
        const auto end = m_replies.find('\n');
        // An unterminated tail is never returned: "220 a\r\n250" gives "220 a", then this throw.
        // Every successful read consumes at least the line feed, so a finite input always gets
        // here.
        if (end == std::string_view::npos)
            throw Error("Connection closed gracefully.");
        std::string_view line = m_replies.substr(0, end);
        m_replies.remove_prefix(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The limit counts the text without its line break.
        if (line.size() > maxLength)
            throw Error("Reply line too long");
        return std::string(line);
    }
    // No handshake takes place; later replies come from the same bytes.
    void startTls(const std::string&) override { m_encrypted = true; }
    bool hasBufferedInput() override { return false; }
    bool isEncrypted() const override { return m_encrypted; }
    bool isLoopbackPeer() const override { return true; }
    void close() noexcept override {}

private:
    // Not a copy: the fuzzer's buffer must outlive the server.
    std::string_view m_replies;
    bool m_encrypted = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ScriptedServer server(std::string_view(reinterpret_cast<const char*>(data), size));
    SmtpSettings settings;
    settings.host = "localhost";
    settings.heloName = "fuzz.invalid";
    settings.user = "user";
    settings.password = "secret";
    SmtpEnvelope envelope{"from@example.org", {"to@example.org", "cc@example.org"}};
    try {
        // Only Error is an accepted failure; any other exception escapes and the fuzzer reports
        // it.
        SmtpClient(server).Send(settings, envelope, "Subject: x\r\n\r\nrecord\r\n");
    } catch (const Error&) {
    }
    return 0;
}
