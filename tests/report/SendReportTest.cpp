// SPDX-License-Identifier: GPL-3.0-or-later
#include "SendReport.h"

#include "DateTimeText.h"
#include "Error.h"
#include "FakePeer.h"
#include "ReportForm.h"
#include "SmtpClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>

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
    SendReportFake() : form(test::ReportForm("127.0.0.1", "Reporter <reporter@example.org>"))
    {
        form.lastEventText = "3/14/2006 09:05:12.000";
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

/// One mail as the peer received it.
struct ReceivedMail
{
    std::string wire;                 ///< as it came over DATA, dot-stuffed, with the final ".\r\n"
    std::string message;              ///< the message itself, transparency dots removed
    std::string header;               ///< fields and the empty line
    std::vector<std::string> records; ///< the body lines, quoted-printable decoded
};

std::string DecodeQuotedPrintable(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '=') {
            out += text[i];
        } else if (text.substr(i + 1, 2) == "\r\n") {
            i += 2;
        } else {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        }
    }
    return out;
}

/// The peer's DATA, one entry per mail.
std::vector<ReceivedMail> Mails(const FakePeer& peer)
{
    std::vector<ReceivedMail> mails;
    std::size_t begin = 0;
    for (std::size_t end = peer.data.find("\r\n.\r\n"); end != std::string::npos;
         end = peer.data.find("\r\n.\r\n", begin)) {
        ReceivedMail mail;
        mail.wire = peer.data.substr(begin, end + 5 - begin);
        begin = end + 5;
        std::size_t lineStart = 0;
        while (lineStart < mail.wire.size() - 3) {
            const std::size_t lineEnd = mail.wire.find("\r\n", lineStart) + 2;
            const std::string_view line = std::string_view(mail.wire).substr(lineStart, lineEnd - lineStart);
            mail.message += line.starts_with('.') ? line.substr(1) : line;
            lineStart = lineEnd;
        }
        const std::size_t blank = mail.message.find("\r\n\r\n") + 4;
        mail.header = mail.message.substr(0, blank);
        std::string body = mail.message.substr(blank);
        if (mail.header.find("quoted-printable") != std::string::npos) {
            body = DecodeQuotedPrintable(body);
        }
        for (std::size_t start = 0; start < body.size();) {
            const std::size_t end = body.find("\r\n", start);
            mail.records.push_back(body.substr(start, end - start));
            start = end + 2;
        }
        mails.push_back(std::move(mail));
    }
    return mails;
}

std::string HeaderField(const std::string& header, const std::string& name)
{
    const std::size_t start = header.find("\r\n" + name + ": ");
    if (start == std::string::npos) {
        return {};
    }
    const std::size_t value = start + name.size() + 4;
    return header.substr(value, header.find("\r\n", value) - value);
}

/// Rows i = 0..count-1 at 09:05 + i seconds, every seventh unflagged; wide rows carry a long,
/// non-ASCII Src IP text with dots that land at the starts of quoted-printable lines.
std::vector<EventRow> ManyRows(int count, bool wide = false)
{
    std::vector<EventRow> rows;
    for (int i = 0; i < count; ++i) {
        const TDateTime instant = EncodeDate(2006, 3, 14) + EncodeTime(9, 5, 0, 0) + i / 86400.0;
        std::string srcIp = "192.0.2." + std::to_string(i % 250);
        if (wide && i % 3 == 0) {
            srcIp = std::string(40 + i % 37, 'x') + "\xc3\xbc" + std::string(30, '.') + std::to_string(i);
        }
        EventRow row = MakeRow(i % 7 != 3, FormatDisplayDateTime(instant, kUs), "TCP", srcIp, " 80",
                               "198.51.100.20", std::to_string(1000 + i));
        rows.push_back(std::move(row));
    }
    return rows;
}

/// The records a report of the rows holds, in order, from one unlimited mail.
std::vector<std::string> AllRecords(const std::vector<EventRow>& rows, SendForm form)
{
    FakePeer peer;
    peer.ehlo = {"250-fake.example", "250-AUTH LOGIN", "250 8BITMIME"};
    form.largestMail = 1ULL << 40;
    RecordingStatus status;
    SendReport(rows, form, 0, status, peer.factory(), kUs);
    const std::vector<ReceivedMail> mails = Mails(peer);
    return mails.size() == 1 ? mails.front().records : std::vector<std::string>{};
}

/// The SIZE= of every MAIL FROM in the trace ("" where it has none).
std::vector<std::string> DeclaredSizes(const FakePeer& peer)
{
    std::vector<std::string> sizes;
    for (const std::string& line : peer.trace) {
        if (line.starts_with("MAIL FROM:")) {
            const std::size_t at = line.find(" SIZE=");
            sizes.push_back(at == std::string::npos ? std::string() : line.substr(at + 6));
        }
    }
    return sizes;
}

struct SplitCase
{
    const char* name;
    std::vector<std::string> ehlo;
    std::uint64_t largestMail; ///< the form's setting
    std::uint64_t limit;       ///< what the mails must stay within
    bool declaresSize;
    bool wide;
};

class SplitToFit : public SendReportFake, public ::testing::WithParamInterface<SplitCase>
{
};

TEST_P(SplitToFit, EveryMailFitsAndTheRecordsGoOnceInOrder)
{
    const SplitCase& param = GetParam();
    peer.ehlo = param.ehlo;
    form.largestMail = param.largestMail;
    form.user = "reporter";
    form.password = "pw";
    const std::vector<EventRow> rows = ManyRows(901, param.wide);
    const SendOutcome outcome = send(rows);

    const std::vector<ReceivedMail> mails = Mails(peer);
    ASSERT_GE(mails.size(), 3u);
    std::vector<std::string> records;
    std::set<std::string> messageIds;
    for (std::size_t i = 0; i < mails.size(); ++i) {
        const ReceivedMail& mail = mails[i];
        EXPECT_LE(mail.wire.size(), param.limit) << "mail " << i;
        EXPECT_EQ(HeaderField(mail.header, "Subject"), "FORMAT DSHIELD USERID 4711 TZ + 00:00");
        EXPECT_EQ(HeaderField(mail.header, "To"), "reports@dshield.example");
        EXPECT_EQ(HeaderField(mail.header, "From"), "Reporter <reporter@example.org>");
        messageIds.insert(HeaderField(mail.header, "Message-ID"));
        records.insert(records.end(), mail.records.begin(), mail.records.end());
        if (!param.wide && i + 1 < mails.size()) {
            // As full as it can be: the next mail's first record would not have fitted.
            EXPECT_GT(mail.wire.size() + mails[i + 1].records.front().size() + 2, param.limit)
                << "mail " << i;
        }
    }
    EXPECT_EQ(messageIds.size(), mails.size());
    EXPECT_EQ(records, AllRecords(rows, form));
    if (param.wide) {
        // Measured as quoted-printable, transparency dots included.
        EXPECT_TRUE(std::any_of(mails.begin(), mails.end(), [](const ReceivedMail& mail) {
            return mail.header.find("quoted-printable") != std::string::npos &&
                   mail.wire.find("\r\n..") != std::string::npos;
        }));
    }

    std::vector<std::string> expectedSizes;
    for (const ReceivedMail& mail : mails) {
        expectedSizes.push_back(param.declaresSize ? std::to_string(mail.message.size()) : std::string());
    }
    EXPECT_EQ(DeclaredSizes(peer), expectedSizes);
    // One session, one login.
    EXPECT_EQ(std::count(peer.trace.begin(), peer.trace.end(), "AUTH LOGIN"), 1);
    EXPECT_EQ(std::count_if(peer.trace.begin(), peer.trace.end(),
                            [](const std::string& line) { return line.starts_with("connect"); }),
              1);
    EXPECT_EQ(std::count(peer.trace.begin(), peer.trace.end(), "QUIT"), 1);

    EXPECT_TRUE(outcome.mailed);
    EXPECT_FALSE(outcome.partial);
    EXPECT_EQ(outcome.recordsSent, records.size());
    EXPECT_EQ(outcome.lastEventText, rows.back().text(Field::DateTime));
    EXPECT_THAT(outcome.acceptedRows, ElementsAre(RowRange{0, 901}));
    EXPECT_EQ(status.calls[status.calls.size() - 2],
              "text:" + std::to_string(records.size()) + " Events Sent");
    // The gauge never goes back and ends at 100.
    unsigned last = 0;
    for (const std::string& call : status.calls) {
        if (call.starts_with("gauge:") && call != "gauge:0") {
            const unsigned position = static_cast<unsigned>(std::stoul(call.substr(6)));
            EXPECT_GE(position, last);
            last = position;
        }
    }
    EXPECT_EQ(last, 100u);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, SplitToFit,
    ::testing::Values(
        SplitCase{"ServerSize",
                  {"250-fake.example", "250-SIZE 10000", "250 AUTH LOGIN"},
                  kDefaultLargestMail,
                  10000,
                  true,
                  false},
        SplitCase{"ServerSizeQuotedPrintable",
                  {"250-fake.example", "250-SIZE 12500", "250 AUTH LOGIN"},
                  kDefaultLargestMail,
                  12500,
                  true,
                  true},
        SplitCase{
            "SizeWithoutNumber", {"250-fake.example", "250-SIZE", "250 AUTH LOGIN"}, 3000, 3000, true, false},
        SplitCase{"SizeZero", {"250-fake.example", "250-SIZE 0", "250 AUTH LOGIN"}, 3000, 3000, true, false},
        SplitCase{"NoSize", {"250-fake.example", "250 AUTH LOGIN"}, 3000, 3000, false, false},
        SplitCase{"NoSizeQuotedPrintable", {"250-fake.example", "250 AUTH LOGIN"}, 4500, 4500, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SendReportFake, LaterMailRefusedNamesTheAcceptedRowsAndASecondSendMailsTheRest)
{
    peer.ehlo = {"250-fake.example", "250 SIZE 10000"};
    std::vector<EventRow> rows = ManyRows(400);
    int mailsBegun = 0;
    peer.onWrite = [&](std::string_view bytes) {
        if (bytes.starts_with("MAIL FROM:") && ++mailsBegun == 2) {
            peer.replies["."] = {"552 5.3.4 Message too big for system"};
        }
    };
    const SendOutcome outcome = SendReport(rows, form, start, status, peer.factory(), kUs);

    const std::vector<ReceivedMail> mails = Mails(peer);
    ASSERT_GE(mails.size(), 2u); // the second one arrived and was refused
    const std::vector<std::string> all = AllRecords(rows, form);
    ASSERT_GT(all.size(), 2 * mails.front().records.size()); // a third mail was due
    const std::size_t accepted = mails.front().records.size();
    EXPECT_TRUE(outcome.mailed);
    EXPECT_TRUE(outcome.partial);
    EXPECT_EQ(outcome.recordsSent, accepted);
    EXPECT_EQ(outcome.recordsTotal, all.size());
    EXPECT_THAT(status.calls, ::testing::IsSupersetOf({"gauge:0", "hide"}));
    EXPECT_EQ(status.calls.back(), "text:Error - 5.3.4 Message too big for system (" +
                                       std::to_string(accepted) + " of " + std::to_string(all.size()) +
                                       " events sent)");
    EXPECT_EQ(std::count(peer.trace.begin(), peer.trace.end(), "QUIT"), 1);

    // The accepted rows are the flagged rows of the first mail: the ranges cover them and no other
    // flagged row; Last Event is the newest of them.
    ASSERT_EQ(outcome.acceptedRows.size(), 1u);
    const RowRange range = outcome.acceptedRows.front();
    EXPECT_EQ(range.begin, 0u);
    EXPECT_TRUE(rows[range.end - 1].send());
    EXPECT_EQ(std::count_if(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(range.end),
                            [](const EventRow& row) { return row.send(); }),
              static_cast<std::ptrdiff_t>(accepted));
    EXPECT_EQ(outcome.lastEventText, rows[range.end - 1].text(Field::DateTime));
    EXPECT_EQ(outcome.lastUploadText, "3/15/2006 08:00:00.000");

    // What the window does: untick the accepted rows, then Send again. Nothing twice, nothing lost.
    for (std::size_t i = range.begin; i < range.end; ++i) {
        rows[i].setSend(false);
    }
    FakePeer second;
    second.ehlo = peer.ehlo;
    RecordingStatus again;
    const SendOutcome rest = SendReport(rows, form, start, again, second.factory(), kUs);
    EXPECT_TRUE(rest.mailed);
    std::vector<std::string> delivered = mails.front().records;
    for (const ReceivedMail& mail : Mails(second)) {
        delivered.insert(delivered.end(), mail.records.begin(), mail.records.end());
    }
    EXPECT_EQ(delivered, all);
}

TEST_F(SendReportFake, StopBetweenMailsEndsThereWithoutAGoodbye)
{
    peer.ehlo = {"250-fake.example", "250 SIZE 10000"};
    const std::vector<EventRow> rows = ManyRows(400);
    SendStop stop;
    peer.onWrite = [&](std::string_view bytes) {
        if (bytes.ends_with("\r\n.\r\n")) {
            stop.request(); // while the first mail's reply is on its way
        }
    };
    const SendOutcome outcome = SendReport(rows, form, start, status, peer.factory(), kUs, &stop);
    const std::vector<ReceivedMail> mails = Mails(peer);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_TRUE(outcome.partial);
    EXPECT_EQ(outcome.recordsSent, mails.front().records.size());
    EXPECT_EQ(status.calls.back(), "text:Error - Sending stopped (" + std::to_string(outcome.recordsSent) +
                                       " of " + std::to_string(outcome.recordsTotal) + " events sent)");
    EXPECT_THAT(peer.trace, ::testing::Not(::testing::Contains("QUIT")));
    EXPECT_EQ(peer.trace.back(), "close");
}

TEST_F(SendReportFake, RecordLargerThanAnyMailSendsNothing)
{
    std::vector<EventRow> rows = TenRows();
    rows.insert(rows.begin() + 4, MakeRow(true, "3/14/2006 09:06:00.000", "TCP", std::string(12000, 'x'),
                                          " 80", "198.51.100.20", "445"));
    peer.ehlo = {"250-fake.example", "250 SIZE 10000"};
    SendOutcome outcome = send(rows);
    EXPECT_FALSE(outcome.mailed);
    EXPECT_EQ(status.calls.back(),
              "text:Error - An event record is larger than the largest mail the server accepts");
    EXPECT_THAT(peer.trace, ::testing::Not(::testing::Contains(HasSubstr("MAIL FROM"))));
    EXPECT_EQ(peer.data, "");

    FakePeer noSize;
    noSize.ehlo = {"250-fake.example", "250 SIZE"};
    form.largestMail = 4000;
    RecordingStatus second;
    outcome = SendReport(rows, form, start, second, noSize.factory(), kUs);
    EXPECT_FALSE(outcome.mailed);
    EXPECT_EQ(second.calls.back(),
              "text:Error - An event record is larger than the largest mail set in the Report Options");
    EXPECT_EQ(noSize.data, "");
}

TEST_F(SendReportFake, OneMailKeepsTheGaugeAndDeclaresItsSize)
{
    peer.ehlo = {"250-fake.example", "250 SIZE 35882577"};
    const SendOutcome outcome = send(TenRows());
    EXPECT_THAT(status.calls,
                ElementsAre("show", "gauge:0", "text:Sending Events", "gauge:0", "gauge:3", "gauge:6",
                            "gauge:10", "gauge:13", "gauge:16", "gauge:20", "gauge:23", "gauge:26",
                            "gauge:30", "gauge:100", "text:10 Events Sent", "hide"));
    const std::vector<ReceivedMail> mails = Mails(peer);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_THAT(DeclaredSizes(peer), ElementsAre(std::to_string(mails.front().message.size())));
    EXPECT_FALSE(outcome.partial);
}

} // namespace
} // namespace corvane
