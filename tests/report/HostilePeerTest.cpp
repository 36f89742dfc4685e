// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the real transport against a scripted peer that misbehaves on purpose.
#include "HelperProcess.h"
#include "ReportForm.h"
#include "SendReport.h"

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
            // ["flood", n] takes a number.
            if (step[0] == "flood" && i == 1) {
                item.append(std::stoi(step[i]));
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
    {"send", "250-peer.example\r\n250 SIZE 1000\r\n"},
    {"read"},
    {"send", "250 Ok\r\n"}, // RSET
    {"read"},
    {"send", "250 Ok\r\n"}, // MAIL
    {"read"},
    {"send", "250 Ok\r\n"}, // RCPT
    {"read"},
    {"send", "354 Go ahead\r\n"}, // DATA
};

struct HostileCase
{
    const char* name;
    std::vector<Step> steps;
    const char* statusStart; ///< what the status must start with
};

class HostilePeer : public ::testing::TestWithParam<HostileCase>
{
};

TEST_P(HostilePeer, EndsWithAnErrorAndNoCount)
{
    HelperProcess peer("scripted_peer.py", {ScriptJson(GetParam().steps)});
    const SendForm form = test::ReportForm("127.0.0.1:" + std::to_string(peer.port()));
    const std::vector<EventRow> rows = {
        MakeRow(true, "3/14/2006 09:05:31.750", "TCP", "192.0.2.7", " 80", "198.51.100.20", "445")};
    RecordingStatus status;
    const SendOutcome outcome = SendReport(rows, form, 0, status, DefaultMailTransportFactory(),
                                           RegionalSettings::EnglishUnitedStates());
    EXPECT_FALSE(outcome.mailed);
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
                    "The TLS handshake with 127.0.0.1 failed"}),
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

} // namespace
} // namespace corvane
