// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers of the report tests that need nothing but the standard library, so that the tests using
// them also run in the Windows build: rows from texts, a recording status bar, an in-process peer.

#include "AddressList.h"
#include "EventRow.h"
#include "MailTransport.h"
#include "StatusSink.h"

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {
/// Lets test failures show mailboxes instead of their bytes.
void PrintTo(const MailAddress& mailbox, std::ostream* out);
} // namespace corvane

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
    /// The address the connection reaches; empty: the host as the client names it (so
    /// "localhost" and 127.0.0.1 are on loopback, other names are not).
    std::string peerAddress;
    /// Sees every write of the client before the peer takes it (to change replies mid-session).
    std::function<void(std::string_view)> onWrite;

    /// What happened, in order: "connect host:port[ tls]", every command line, "<data>", "<tls>",
    /// "close".
    std::vector<std::string> trace;
    std::string data; ///< the DATA content as received (still dot-stuffed), ending with ".\r\n"
    std::vector<std::string> unread; ///< replies the client never read when the connection closed
    /// Replies to a mail's final "." that the client read as such (ReplyWait::FinalReply).
    int finalReplies = 0;

    MailTransportFactory factory();
};

} // namespace corvane::test
