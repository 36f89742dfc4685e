#include "SendReport.h"

#include "DateTimeText.h"
#include "Error.h"
#include "FakePeer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane {
namespace {

using test::FakePeer;
using test::MakeRow;
using test::RecordingStatus;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

const RegionalSettings kUs = RegionalSettings::EnglishUnitedStates();

std::vector<EventRow> TenRows()
{
    std::vector<EventRow> rows;
    for (int i = 0; i < 10; ++i) {
        const std::string time = "3/14/2006 09:05:" + std::to_string(10 + i) + ".500";
        rows.push_back(
            MakeRow(true, time, "TCP", "192.0.2." + std::to_string(i + 1), " 80", "198.51.100.20", "445"));
    }
    return rows;
}

class SendReportFake : public ::testing::Test
{
protected:
    SendReportFake()
    {
        form.host = "127.0.0.1";
        form.to = "reports@dshield.example";
        form.from = "Reporter <reporter@example.org>";
        form.authorId = "4711";
        form.lastEventText = "3/14/2006 09:05:12.000";
        form.subjectZone = " TZ + 00:00";
        form.recordZone = " +00:00";
    }

    SendOutcome send(const std::vector<EventRow>& rows)
    {
        return SendReport(rows, form, start, status, peer.factory(), kUs);
    }

    SendForm form;
    TDateTime start = EncodeDate(2006, 3, 15) + EncodeTime(8, 0, 0, 0);
    RecordingStatus status;
    FakePeer peer;
};

TEST_F(SendReportFake, TenRowsGaugeStatusAndLabels)
{
    const SendOutcome outcome = send(TenRows());
    EXPECT_THAT(status.calls,
                ElementsAre("show", "gauge:0", "text:Sending Events", "gauge:0", "gauge:3", "gauge:6",
                            "gauge:10", "gauge:13", "gauge:16", "gauge:20", "gauge:23", "gauge:26",
                            "gauge:30", "gauge:100", "text:10 Events Sent", "hide"));
    EXPECT_TRUE(outcome.mailed);
    EXPECT_EQ(outcome.lastUploadText, "3/15/2006 08:00:00.000");
    EXPECT_EQ(outcome.lastEventText, "3/14/2006 09:05:19.500");
    EXPECT_EQ(std::count(peer.data.begin(), peer.data.end(), '\t'), 70);
}

TEST_F(SendReportFake, OlderRowsRewriteTheSameLastEvent)
{
    form.lastEventText = "3/20/2006 00:00:00.000";
    const SendOutcome outcome = send(TenRows());
    EXPECT_TRUE(outcome.mailed);
    EXPECT_EQ(outcome.lastEventText, "3/20/2006 00:00:00.000");
}

TEST_F(SendReportFake, NothingFlaggedConnectsNowhere)
{
    std::vector<EventRow> rows = TenRows();
    for (EventRow& row : rows) {
        row.setSend(false);
    }
    form.host = "mail.example.org:"; // would be refused, but nothing gets that far
    const SendOutcome outcome = send(rows);
    EXPECT_THAT(status.calls, ElementsAre("show", "gauge:0", "text:Sending Events", "gauge:100",
                                          "text:0 Events Sent", "hide"));
    EXPECT_FALSE(outcome.mailed);
    EXPECT_TRUE(peer.trace.empty());
}

class InvalidPort : public SendReportFake, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(InvalidPort, ShowsTheServerTextAndSendsNothing)
{
    form.host = GetParam();
    const std::vector<EventRow> rows = {
        MakeRow(true, "3/14/2006 09:05:31.750", "TCP", "192.0.2.7", " 80", "198.51.100.20", "445")};
    const SendOutcome outcome = send(rows);
    EXPECT_THAT(status.calls,
                ElementsAre("show", "gauge:0", "text:Sending Events", "gauge:0", "gauge:0", "hide",
                            "text:Invalid SMTP port assignment: " + std::string(GetParam())));
    EXPECT_FALSE(outcome.mailed);
    EXPECT_TRUE(peer.trace.empty());
}

INSTANTIATE_TEST_SUITE_P(Texts, InvalidPort,
                         ::testing::Values("mail.example.org:", "mail.example.org:25:26",
                                           "mail.example.org:25 ", "mail.example.org:smtp", ":",
                                           "mail.example.org:-", "mail.example.org:2147483648",
                                           " mail.example.org:$"));

struct PortCase
{
    const char* hostText;
    const char* connect;
};

class ValidPort : public SendReportFake, public ::testing::WithParamInterface<PortCase>
{
};

TEST_P(ValidPort, ReachesTheTransport)
{
    form.host = GetParam().hostText;
    form.user.clear();
    send(TenRows());
    ASSERT_FALSE(peer.trace.empty());
    EXPECT_EQ(peer.trace.front(), GetParam().connect);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ValidPort,
    ::testing::Values(PortCase{"mail.example.org", "connect mail.example.org:25"},
                      PortCase{"mail.example.org:587", "connect mail.example.org:587"},
                      PortCase{"mail.example.org: 2525", "connect mail.example.org:2525"},
                      PortCase{"mail.example.org:$19", "connect mail.example.org:25"},
                      PortCase{"mail.example.org:0x19", "connect mail.example.org:25"},
                      PortCase{"mail.example.org:465", "connect mail.example.org:465 tls"},
                      PortCase{":2525", "connect :2525"},
                      PortCase{" mail.example.org", "connect  mail.example.org:25"},
                      PortCase{"mail.example.org:-1", "connect mail.example.org:-1"}));

TEST_F(SendReportFake, ServerRefusalShowsErrorAndKeepsLabels)
{
    peer.replies["RCPT"] = {"550 5.1.1 <reports@dshield.example>: Recipient address rejected"};
    const SendOutcome outcome = send(TenRows());
    std::vector<std::string> expected = {"show", "gauge:0", "text:Sending Events"};
    for (const char* gauge : {"0", "3", "6", "10", "13", "16", "20", "23", "26", "30"}) {
        expected.push_back(std::string("gauge:") + gauge);
    }
    expected.insert(
        expected.end(),
        {"gauge:0", "hide", "text:Error - 5.1.1 <reports@dshield.example>: Recipient address rejected"});
    EXPECT_THAT(status.calls, ElementsAreArray(expected));
    EXPECT_FALSE(outcome.mailed);
    EXPECT_TRUE(outcome.lastEventText.empty());
    EXPECT_EQ(peer.trace.back(), "close");
}

TEST_F(SendReportFake, EmptyToWithoutCcFailsAtTheServersRefusal)
{
    form.to = "  ";
    peer.replies["DATA"] = {"503 5.5.1 Error: need RCPT command"};
    const SendOutcome outcome = send(TenRows());
    EXPECT_EQ(status.calls.back(), "text:Error - 5.5.1 Error: need RCPT command");
    EXPECT_FALSE(outcome.mailed);
    EXPECT_THAT(peer.trace, ::testing::Not(::testing::Contains(HasSubstr("RCPT"))));
}

TEST_F(SendReportFake, EnvelopeAndCcFollowTheForm)
{
    form.to = "DShield <reports@dshield.example>, second@example.net";
    form.from = "\"Doe, Jane\" <jane@example.org>, ops@example.org";
    form.cc = true;
    send(TenRows());
    EXPECT_THAT(std::vector<std::string>(peer.trace.begin() + 3, peer.trace.begin() + 8),
                ElementsAre("MAIL FROM:<jane@example.org>", "RCPT TO:<reports@dshield.example>",
                            "RCPT TO:<second@example.net>", "RCPT TO:<jane@example.org>",
                            "RCPT TO:<ops@example.org>"));
    EXPECT_THAT(peer.data, HasSubstr("\r\nCc: \"Doe, Jane\" <jane@example.org>, ops@example.org\r\n"));
    EXPECT_THAT(peer.data, HasSubstr("\r\nFrom: \"Doe, Jane\" <jane@example.org>\r\n"));

    FakePeer noCc;
    form.cc = true;
    form.from = "";
    SendReport(TenRows(), form, start, status, noCc.factory(), kUs);
    EXPECT_THAT(noCc.trace, ::testing::Contains("MAIL FROM:<>"));
    EXPECT_THAT(noCc.data, ::testing::Not(HasSubstr("Cc:")));
    EXPECT_THAT(noCc.data, ::testing::Not(HasSubstr("From:")));
    EXPECT_THAT(noCc.data, ::testing::Not(HasSubstr("Reply-To:")));
}

TEST_F(SendReportFake, BlankUserSelectsLogin)
{
    form.user = " ";
    form.password = "pw";
    send(TenRows());
    EXPECT_THAT(peer.trace, ::testing::Contains("AUTH LOGIN"));
    EXPECT_THAT(peer.trace, ::testing::Contains("IA==")); // base64 of one blank
}

struct InjectionCase
{
    const char* field;
    std::string SendForm::*member;
};

class LineBreakInjection : public SendReportFake, public ::testing::WithParamInterface<InjectionCase>
{
};

TEST_P(LineBreakInjection, IsRefusedBeforeAnythingIsSent)
{
    for (const char* breakText : {"\r\n", "\n", "\r"}) {
        FakePeer fresh;
        SendForm hostile = form;
        hostile.*(GetParam().member) += std::string(breakText) + "Bcc victim@example.net";
        RecordingStatus seen;
        const SendOutcome outcome = SendReport(TenRows(), hostile, start, seen, fresh.factory(), kUs);
        EXPECT_FALSE(outcome.mailed);
        EXPECT_TRUE(fresh.trace.empty()) << GetParam().field;
        EXPECT_THAT(seen.calls.back(), HasSubstr("text:Error - "));
        EXPECT_THAT(seen.calls.back(), HasSubstr("line break"));
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, LineBreakInjection,
                         ::testing::Values(InjectionCase{"host", &SendForm::host},
                                           InjectionCase{"to", &SendForm::to},
                                           InjectionCase{"from", &SendForm::from},
                                           InjectionCase{"authorId", &SendForm::authorId},
                                           InjectionCase{"user", &SendForm::user},
                                           InjectionCase{"subjectZone", &SendForm::subjectZone}),
                         [](const auto& info) { return std::string(info.param.field); });

TEST_F(SendReportFake, BrokenGoodbyeAfterAcceptanceStillCounts)
{
    peer.failQuit = true;
    const SendOutcome outcome = send(TenRows());
    EXPECT_TRUE(outcome.mailed);
    EXPECT_EQ(status.calls.back(), "hide");
    EXPECT_EQ(status.calls[status.calls.size() - 2], "text:10 Events Sent");
}

TEST_F(SendReportFake, ReadBackFailureThrowsAndLeavesTheGaugeUp)
{
    form.lastEventText = "14.03.2006 09:05:31,750";
    EXPECT_THROW(send(TenRows()), Error);
    EXPECT_THAT(status.calls, ElementsAre("show", "gauge:0"));

    RecordingStatus second;
    form.lastEventText = "";
    std::vector<EventRow> rows = TenRows();
    rows.insert(rows.begin() + 2,
                MakeRow(true, "garbage", "TCP", "192.0.2.7", " 80", "198.51.100.20", "445"));
    try {
        SendReport(rows, form, start, second, peer.factory(), kUs);
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "'garbage' is not a valid date and time");
    }
    EXPECT_THAT(second.calls, ElementsAre("show", "gauge:0", "text:Sending Events", "gauge:0", "gauge:3"));
    EXPECT_TRUE(peer.trace.empty());
}

TEST_F(SendReportFake, MissingTransportIsAnError)
{
    const SendOutcome outcome = SendReport(TenRows(), form, start, status, MailTransportFactory{}, kUs);
    EXPECT_FALSE(outcome.mailed);
    EXPECT_THAT(status.calls.back(), HasSubstr("text:Error - "));
}

} // namespace
} // namespace corvane
