// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the real transport against a scripted peer that misbehaves on purpose.
#include "Error.h"
#include "HelperProcess.h"
#include "MimeEncoding.h"
#include "QtMailTransport.h"
#include "ReportForm.h"
#include "SendReport.h"
#include "SmtpClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane {
namespace {

using test::HelperProcess;
using test::MakeRow;
using test::RecordingStatus;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using Step = std::vector<std::string>;

std::string ScriptJson(const std::vector<Step>& steps)
{
    QJsonArray array;
    for (const Step& step : steps) {
        QJsonArray item;
        for (std::size_t i = 0; i < step.size(); ++i) {
            // ["flood", n] and ["sleep", seconds] take a number.
            if (step[0] == "flood" && i == 1) {
                item.append(std::stoi(step[i]));
            } else if (step[0] == "sleep" && i == 1) {
                item.append(std::stod(step[i]));
            } else {
                item.append(QString::fromStdString(step[i]));
            }
        }
        array.append(item);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString();
}

const std::vector<Step> kUpToData = {
    {"send", "220 peer.example ESMTP\r\n"},
    {"read"},
    {"send", "250-peer.example\r\n250 SIZE 100000\r\n"},
    {"read"},
    {"send", "250 Ok\r\n"}, // RSET
    {"read"},
    {"send", "250 Ok\r\n"}, // MAIL
    {"read"},
    {"send", "250 Ok\r\n"}, // RCPT
    {"read"},
    {"send", "354 Go ahead\r\n"}, // DATA
};

/// kUpToData with DATA answered by the given text (in one write).
std::vector<Step> DataAnsweredWith(const std::string& reply)
{
    std::vector<Step> steps = kUpToData;
    steps.back() = {"send", reply};
    return steps;
}

/// The exchange up to the greeting and an EHLO reply of the given lines.
std::vector<Step> GreetedWith(const std::string& ehloReply)
{
    return {{"send", "220 peer.example ESMTP\r\n"}, {"read"}, {"send", ehloReply}};
}

struct HostileCase
{
    const char* name;
    std::vector<Step> steps;
    const char* statusStart; ///< what the status must start with
    const char* user = "";   ///< the form's SMTP user (with the password "pw")
};

class HostilePeer : public ::testing::TestWithParam<HostileCase>
{
};

TEST_P(HostilePeer, EndsWithAnErrorAndNoCount)
{
    HelperProcess peer("scripted_peer.py", {ScriptJson(GetParam().steps)});
    SendForm form = test::ReportForm("127.0.0.1:" + std::to_string(peer.port()));
    form.user = GetParam().user;
    form.password = "pw";
    const std::vector<EventRow> rows = {
        MakeRow(true, "3/14/2006 09:05:31.750", "TCP", "192.0.2.7", " 80", "198.51.100.20", "445")};
    RecordingStatus status;
    const SendOutcome outcome = SendReport(rows, form, 0, status, DefaultMailTransportFactory(),
                                           RegionalSettings::EnglishUnitedStates());
    EXPECT_FALSE(outcome.mailed);
    EXPECT_THAT(peer.linesSoFar(), ::testing::Not(::testing::Contains(HasSubstr(Base64Encode("pw")))));
    EXPECT_THAT(status.calls.back(), StartsWith(std::string("text:Error - ") + GetParam().statusStart));
    EXPECT_EQ(status.calls[status.calls.size() - 3], "gauge:0");
    EXPECT_EQ(status.calls[status.calls.size() - 2], "hide");
    EXPECT_TRUE(peer.waitForLine("DONE", std::chrono::seconds(10)))
        << "the peer saw no end of the connection";
}

std::vector<Step> Then(std::vector<Step> steps, const std::vector<Step>& more)
{
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

INSTANTIATE_TEST_SUITE_P(
    Peers, HostilePeer,
    ::testing::Values(
        HostileCase{"DropsMidData", Then(kUpToData, {{"read"}, {"drop"}}), "No reply from the SMTP server: "},
        HostileCase{"ReplyLineOverTheLimit",
                    {{"send", "220 " + std::string(16381, 'x') + "\r\n"}, {"wait_close"}},
                    "The SMTP server sent a reply line longer than 16384 characters"},
        HostileCase{"EndlessLineWithoutLineEnd",
                    {{"send", "220 "}, {"flood", "100000"}, {"wait_close"}},
                    "The SMTP server sent a reply line longer than 16384 characters"},
        HostileCase{"MalformedGreeting",
                    {{"send", "hello there\r\n"}, {"wait_close"}},
                    "The SMTP server sent a malformed reply: hello there"},
        HostileCase{"MalformedContinuation",
                    {{"send", "220 peer.example\r\n"},
                     {"read"},
                     {"send", "250-peer.example\r\n251 odd\r\n"},
                     {"wait_close"}},
                    "The SMTP server sent a malformed reply: 251 odd"},
        HostileCase{"BytesInjectedAfterStartTlsReply",
                    {{"send", "220 peer.example\r\n"},
                     {"read"},
                     {"send", "250-peer.example\r\n250 STARTTLS\r\n"},
                     {"read"},
                     {"send", "220 Ready to start TLS\r\n250-injected\r\n250 AUTH LOGIN\r\n"},
                     {"wait_close"}},
                    "The SMTP server sent data ahead of the TLS handshake"},
        HostileCase{"ClosesRightAfterConnecting", {{"drop"}}, "No reply from the SMTP server: "},
        HostileCase{"StartTlsAnsweredInClear",
                    {{"send", "220 peer.example\r\n"},
                     {"read"},
                     {"send", "250-peer.example\r\n250 STARTTLS\r\n"},
                     {"read"},
                     {"send", "220 Ready\r\n"},
                     {"drop"}},
                    "The TLS handshake with 127.0.0.1 failed"},
        // "250 queued" before the message has gone: taken as the reply to the final ".", it would
        // count a mail the server then refuses.
        HostileCase{"AcceptsBeforeTheMessage",
                    Then(DataAnsweredWith("354 Go ahead\r\n250 2.0.0 queued\r\n"),
                         {{"read_until", "."}, {"send", "554 5.7.1 No\r\n"}, {"wait_close"}}),
                    "The mail server sent data out of turn"},
        HostileCase{"ReplyLineAheadOfTheCommand",
                    Then(GreetedWith("250-peer.example\r\n250 SIZE 100000\r\n250 Ok\r\n"), {{"wait_close"}}),
                    "The mail server sent data out of turn"},
        // RFC 5321 has every server take 64K octets: a few thousand would make a mail of each
        // record.
        HostileCase{"TinySizeLimit",
                    Then(GreetedWith("250-peer.example\r\n250 SIZE 9999\r\n"),
                         {{"read"}, {"send", "250 Ok\r\n"}, {"wait_close"}}),
                    "The mail server accepts mails of at most 9999 octets"},
        HostileCase{"LoginNotOffered",
                    Then(GreetedWith("250-peer.example\r\n250 SIZE 100000\r\n"),
                         {{"read"}, {"send", "250 Ok\r\n"}, {"wait_close"}}),
                    "The mail server does not offer login; nothing was sent", "reporter"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostilePeerLimit, ReplyLineOfExactlyTheLimitIsAccepted)
{
    const std::string refusal = "554 5.7.1 " + std::string(16374, 'y') + "\r\n"; // 16384 without CRLF
    const std::vector<Step> steps = {{"send", "220 " + std::string(16380, 'x') + "\r\n"},
                                     {"read"},
                                     {"send", refusal}, // EHLO
                                     {"read"},
                                     {"send", refusal}, // HELO
                                     {"wait_close"}};
    HelperProcess peer("scripted_peer.py", {ScriptJson(steps)});
    SendForm form;
    form.host = "127.0.0.1:" + std::to_string(peer.port());
    form.to = "reports@dshield.example";
    const std::vector<EventRow> rows = {
        MakeRow(true, "3/14/2006 09:05:31.750", "TCP", "192.0.2.7", " 80", "198.51.100.20", "445")};
    RecordingStatus status;
    SendReport(rows, form, 0, status, DefaultMailTransportFactory(), RegionalSettings::EnglishUnitedStates());
    // Both lines of the limit's length got through: the refusal of HELO ends it with its own text.
    EXPECT_THAT(status.calls.back(), StartsWith("text:Error - 5.7.1 yyyy"));
    EXPECT_THAT(status.calls.back(), ::testing::Not(HasSubstr("longer than")));
}

/// A peer that takes nothing while the client writes and sends instead. Its bytes must not count as
/// the exchange moving on, and must not pile up without bound: the write ends either way.
TEST(HostileTransport, PeerThatTalksInsteadOfReadingEndsTheWrite)
{
    using namespace std::chrono_literals;
    struct Case
    {
        const char* name;
        Step talk;
        std::string message;
    };
    for (const Case& c : {Case{"flood", {"repeat", "250 2.0.0 Ok\r\n"}, std::string(kDataOutOfTurn)},
                          Case{"drip", {"drip", "250 2.0.0 Ok\r\n"}, NoAnswerMessage(1s)}}) {
        HelperProcess peer("scripted_peer.py", {ScriptJson({{"send", "220 peer.example\r\n"}, c.talk})});
        QtMailTransport transport({}, {.connect = 10s, .silence = 1s, .finalReply = 1s});
        transport.connect("127.0.0.1", peer.port(), false);
        EXPECT_EQ(transport.readLine(SmtpClient::kMaxReplyLineLength, ReplyWait::Reply), "220 peer.example")
            << c.name;
        // Far more than the system's buffers take while nobody reads.
        const std::string message(64u << 20, 'x');
        try {
            transport.write(message);
            ADD_FAILURE() << c.name << ": the write ended without an error";
        } catch (const Error& error) {
            EXPECT_EQ(error.what(), c.message) << c.name;
        }
        EXPECT_TRUE(peer.waitForLine("DONE").has_value()) << c.name;
    }
}

/// Builds the transport to the peer and reads its greeting.
std::unique_ptr<QtMailTransport> Greeted(HelperProcess& peer, const SendStop& stop)
{
    using namespace std::chrono_literals;
    auto transport = std::make_unique<QtMailTransport>(QList<QSslCertificate>{},
                                                       MailTimeLimits{.connect = 10s, .silence = 10s});
    transport->setStop(&stop);
    transport->connect("127.0.0.1", peer.port(), false);
    EXPECT_EQ(transport->readLine(SmtpClient::kMaxReplyLineLength, ReplyWait::Reply), "220 peer.example");
    return transport;
}

/// A stop that comes once the server's answer is already on its way counts the answer: the mail it
/// accepts is sent, whatever the user pressed meanwhile.
TEST(HostileTransport, StopThatCrossesTheAnswerTakesTheAnswer)
{
    HelperProcess peer("scripted_peer.py", {ScriptJson({{"send", "220 peer.example\r\n"},
                                                        {"read"},
                                                        {"send", "250 2.0.0 Ok: queued\r\n"},
                                                        {"note", "ANSWERED"},
                                                        {"wait_close"}})});
    SendStop stop;
    const auto transport = Greeted(peer, stop);
    transport->write(".\r\n");
    ASSERT_TRUE(peer.waitForLine("ANSWERED").has_value());
    stop.request();
    EXPECT_EQ(transport->readLine(SmtpClient::kMaxReplyLineLength, ReplyWait::Reply), "250 2.0.0 Ok: queued");
    // Nothing further goes out.
    EXPECT_THROW(transport->write("QUIT\r\n"), Error);
}

/// While the server works on a mail it has been sent whole, a first stop waits for its answer and
/// says so once; a second one ends the wait at once.
TEST(HostileTransport, FirstStopAwaitsTheAnswerToTheMailSecondEndsIt)
{
    for (const int stops : {1, 2}) {
        HelperProcess peer("scripted_peer.py", {ScriptJson({{"send", "220 peer.example\r\n"},
                                                            {"read"},
                                                            {"note", "WORKING"},
                                                            {"sleep", "1.5"},
                                                            {"send", "250 2.0.0 Ok: queued\r\n"},
                                                            {"wait_close"}})});
        SendStop stop;
        int notices = 0;
        stop.setOnHeldBack([&notices] { ++notices; });
        const auto transport = Greeted(peer, stop);
        transport->write(".\r\n");
        ASSERT_TRUE(peer.waitForLine("WORKING").has_value());
        for (int i = 0; i < stops; ++i) {
            stop.request();
        }
        if (stops == 1) {
            EXPECT_EQ(transport->readLine(SmtpClient::kMaxReplyLineLength, ReplyWait::FinalReply),
                      "250 2.0.0 Ok: queued");
            EXPECT_EQ(notices, 1);
        } else {
            try {
                transport->readLine(SmtpClient::kMaxReplyLineLength, ReplyWait::FinalReply);
                ADD_FAILURE() << "a second stop did not end the wait";
            } catch (const Error& error) {
                EXPECT_EQ(error.what(), kSendingStopped);
            }
        }
        // Any other wait ends on the stop at once.
        EXPECT_THROW(transport->readLine(SmtpClient::kMaxReplyLineLength, ReplyWait::Reply), Error);
    }
}

/// The answer to the final "." may take longer than any other reply (RFC 5321 §4.5.3.2.6): a
/// server that scans the mail before it answers gets the longer limit, and the mail counts.
TEST(HostilePeerLimit, TheAnswerToTheMailMayTakeLongerThanOtherReplies)
{
    using namespace std::chrono_literals;
    HelperProcess peer("scripted_peer.py", {ScriptJson(Then(kUpToData, {{"read_until", "."},
                                                                        {"sleep", "2"},
                                                                        {"send", "250 2.0.0 Ok: queued\r\n"},
                                                                        {"wait_close"}}))});
    const SendForm form = test::ReportForm("127.0.0.1:" + std::to_string(peer.port()));
    const std::vector<EventRow> rows = {
        MakeRow(true, "3/14/2006 09:05:31.750", "TCP", "192.0.2.7", " 80", "198.51.100.20", "445")};
    RecordingStatus status;
    const SendOutcome outcome =
        SendReport(rows, form, 0, status,
                   DefaultMailTransportFactory({.connect = 10s, .silence = 1s, .finalReply = 10s}),
                   RegionalSettings::EnglishUnitedStates());
    EXPECT_TRUE(outcome.mailed);
    EXPECT_EQ(status.calls[status.calls.size() - 2], "text:1 Events Sent");
}

TEST(HostileTransport, LoopbackPeerIsTheConnectedAddress)
{
    HelperProcess peer("scripted_peer.py", {ScriptJson({{"send", "220 peer.example\r\n"}, {"wait_close"}})});
    SendStop stop;
    const auto transport = Greeted(peer, stop);
    EXPECT_TRUE(transport->isLoopbackPeer());
    transport->close();
    EXPECT_FALSE(transport->isLoopbackPeer());
}

} // namespace
} // namespace corvane
