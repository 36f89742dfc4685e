// SPDX-License-Identifier: GPL-3.0-or-later
// A report larger than the server's SIZE limit, sent through the real transport to aiosmtpd on
// loopback: the server's own limit decides, and its own parser reads the mails back.
#include "DateTimeText.h"
#include "HelperProcess.h"
#include "ReportComposition.h"
#include "ReportForm.h"
#include "SendReport.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>

namespace corvane {
namespace {

using test::HelperProcess;
using test::MakeRow;
using test::RecordingStatus;

// Sends 2000 events to a server that accepts only small messages, so that SendReport has to spread
// them over several mails. The rows and the expected record lines are built side by side. The
// mails are then read back one at a time, each checked by itself, and their bodies joined into one
// list that must equal the expected one.
const RegionalSettings kUs = RegionalSettings::EnglishUnitedStates();

TEST(MailSplitServer, EveryMailStaysUnderTheServersLimitAndEachRecordArrivesOnce)
{
    constexpr int kLimit = 20000;
    HelperProcess server("smtp_server.py", {"--size-limit", std::to_string(kLimit), "--lifetime", "60"});

    std::vector<EventRow> rows;
    std::vector<std::string> expected;
    for (int i = 0; i < 2000; ++i) {
        // TDateTime counts days, so i / 86400.0 adds i seconds; the last row falls at 09:33:19.
        // Together with the running destination port this makes each record unique, so a lost,
        // doubled or moved one shows.
        const TDateTime instant = EncodeDate(2006, 3, 14) + EncodeTime(9, 0, 0, 0) + i / 86400.0;
        const std::string srcIp = "192.0.2." + std::to_string(i % 250);
        const std::string destPort = std::to_string(1024 + i);
        rows.push_back(MakeRow(true, FormatDisplayDateTime(instant, kUs), "TCP", srcIp, " 80",
                               "198.51.100.20", destPort));
        expected.push_back(FormatReportLine(rows.back(), instant, "4711", " +00:00"));
    }
    const SendForm form = test::ReportForm("127.0.0.1:" + std::to_string(server.port()));
    RecordingStatus status;
    const SendOutcome outcome = SendReport(rows, form, 0, status, DefaultMailTransportFactory(), kUs);
    ASSERT_TRUE(outcome.mailed) << status.calls.back();
    EXPECT_EQ(status.calls[status.calls.size() - 2], "text:2000 Events Sent");

    std::vector<std::string> received;
    std::set<std::string> messageIds;
    int mails = 0;
    // The number of mails is not known beforehand, so the loop ends when enough records have come
    // or nothing arrives for ten seconds; the comparison at the end then shows what is missing.
    while (received.size() < expected.size()) {
        const auto line = server.waitForLine("MESSAGE ", std::chrono::seconds(10));
        if (!line) {
            break;
        }
        ++mails;
        const QJsonObject mail = QJsonDocument::fromJson(QByteArray::fromStdString(*line)).object();
        const QByteArray raw = QByteArray::fromBase64(mail["data"].toString().toLatin1());
        EXPECT_LT(raw.size(), kLimit);
        // The size announced in the envelope must equal the octets received: a mail of 19000
        // octets needs SIZE=19000.
        EXPECT_THAT(mail["mail_options"].toArray().toVariantList(),
                    ::testing::ElementsAre(QVariant(QString("SIZE=%1").arg(raw.size()))));
        EXPECT_EQ(mail["headers"]["Subject"].toString().toStdString(),
                  "FORMAT DSHIELD USERID 4711 TZ + 00:00");
        messageIds.insert(mail["headers"]["Message-ID"].toString().toStdString());
        const std::string body = mail["body"].toString().toStdString();
        // Every record ends in a newline, so after the last one start equals the body's size and
        // the loop stops.
        for (std::size_t start = 0; start < body.size();) {
            const std::size_t end = body.find('\n', start);
            received.push_back(body.substr(start, end - start));
            start = end + 1;
        }
    }
    EXPECT_GE(mails, 6); // 2000 records of about 70 octets
    // A repeated Message-ID would make the set smaller than the number of mails.
    EXPECT_EQ(messageIds.size(), static_cast<std::size_t>(mails));
    EXPECT_EQ(received, expected);
}

} // namespace
} // namespace corvane
