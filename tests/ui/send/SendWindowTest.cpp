// SPDX-License-Identifier: GPL-3.0-or-later
// Send as the user presses it: the window's controls in, its status bar and labels out.
#include "DateTimeText.h"
#include "EventListModel.h"
#include "LoopbackSmtp.h"
#include "MainWindow.h"
#include "ReportOptionsInput.h"
#include "StatusPanels.h"
#include "TestHome.h"
#include "WindowControls.h"
#include "WindowRecorders.h"
#include "WindowTest.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane {
namespace {

using test::FakePeer;
using test::MakeRow;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Fixture for pressing Send on a filled-in window with ten checked rows. A test changes one
// control, row or peer reply, clicks btnSend, waits with WaitForSendEnd, and then compares three
// views of the run: log->calls for the status bar in order, the labels and list on the form, and
// peer.trace and peer.data for what reached the mail side.
class SendWindow : public windowtest::WindowTest
{
protected:
    /// Send goes to the in-process peer. One test here appends thirty thousand rows one by one, which
    /// Qt's model tester would walk in full at every one.
    SendWindow()
    {
        transport = peer.factory();
        checkModel = false;
    }

    void SetUp() override
    {
        WindowTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the lines below would go on to use a form that may not be there.
        if (HasFatalFailure()) {
            return;
        }
        Control<QLineEdit>(*form, "txtHost")->setText(QStringLiteral("127.0.0.1"));
        Control<QLineEdit>(*form, "txtTo")->setText(QStringLiteral("reports@dshield.example"));
        Control<QLineEdit>(*form, "txtFrom")->setText(QStringLiteral("Reporter <reporter@example.org>"));
        Control<QLineEdit>(*form, "txtAuthorID")->setText(QStringLiteral("4711"));
        Control<QCheckBox>(*form, "chkCC")->setChecked(false);
        Control<QLineEdit>(*form, "txtUser")->clear();
        Control<QLineEdit>(*form, "txtPassword")->clear();
        // This time lies among the rows added below: the first two, at 10.500 and 11.500 seconds,
        // are older than it. The tests still expect all ten to be sent, so the tick on a row
        // decides, not this label.
        Control<QLabel>(*form, "lblLastEvent")->setText(QStringLiteral("3/14/2006 09:05:12.000"));
        Control<QLabel>(*form, "lblLastUpload")->setText(QStringLiteral("3/14/2006 10:00:00.000"));
        // Row i gets second 10 + i and address 192.0.2.(i + 1), so the rows run from 09:05:10.500
        // to 09:05:19.500 in time order. Starting at 10 keeps the seconds at two digits.
        for (int i = 0; i < 10; ++i) {
            form->model()->AppendRow(MakeRow(true, "3/14/2006 09:05:" + std::to_string(10 + i) + ".500",
                                             "TCP", "192.0.2." + std::to_string(i + 1), " 80",
                                             "198.51.100.20", "445"));
        }
        // Attached last, so that nothing the setup does to the status bar gets into log->calls,
        // which some tests match in full.
        log = std::make_unique<windowtest::StatusRecorder>(Control<StatusPanels>(*form, "StatusBar"));
    }

    FakePeer peer;
    std::unique_ptr<windowtest::StatusRecorder> log;
};

TEST_F(SendWindow, TenRowsGaugeStatusAndLabels)
{
    const TDateTime before = NowLocal();
    Control<QPushButton>(*form, "btnSend")->click();
    EXPECT_TRUE(windowtest::WaitForSendEnd(*form));
    const TDateTime after = NowLocal();
    // The first gauge:0 belongs to the opening. The ten values after the text fit i * 30 / 9 cut
    // to a whole number for rows 0 to 9: row 2 gives 60 / 9 = 6, row 3 gives 10 and row 9 gives
    // 30. The jump to 100 comes only at the end.
    EXPECT_THAT(log->calls, ElementsAre("show", "gauge:0", "text:Sending Events", "gauge:0", "gauge:3",
                                        "gauge:6", "gauge:10", "gauge:13", "gauge:16", "gauge:20", "gauge:23",
                                        "gauge:26", "gauge:30", "gauge:100", "text:10 Events Sent", "hide"));
    EXPECT_EQ(Control<QLabel>(*form, "lblLastEvent")->text().toStdString(), "3/14/2006 09:05:19.500");
    const TDateTime upload =
        ReadDisplayDateTime(Control<QLabel>(*form, "lblLastUpload")->text().toStdString(),
                            RegionalSettings::EnglishUnitedStates());
    // The label holds whole milliseconds while the clock readings may be finer. A TDateTime counts
    // days, so 1.0 / 86400000 is one millisecond of slack on either side.
    EXPECT_GE(upload, before - 1.0 / 86400000);
    EXPECT_LE(upload, after + 1.0 / 86400000);
    EXPECT_THAT(peer.data, HasSubstr("\r\nSubject: FORMAT DSHIELD USERID 4711 TZ + 00:00\r\n"));
    EXPECT_FALSE(Control<StatusPanels>(*form, "StatusBar")->isGaugeVisible());
}

TEST_F(SendWindow, FailureShowsTheServerTextAndKeepsTheLabels)
{
    peer.replies["RCPT"] = {"550 5.1.1 Recipient address rejected"};
    Control<QPushButton>(*form, "btnSend")->click();
    EXPECT_TRUE(windowtest::WaitForSendEnd(*form));
    EXPECT_EQ(Control<StatusPanels>(*form, "StatusBar")->statusText().toStdString(),
              "Error - 5.1.1 Recipient address rejected");
    // Only the tail is compared, as the steps before it depend on how far Send got. On failure the
    // gauge is reset and hidden before the text appears; on success the text comes first and
    // "hide" last.
    EXPECT_THAT(std::vector<std::string>(log->calls.end() - 3, log->calls.end()),
                ElementsAre("gauge:0", "hide", "text:Error - 5.1.1 Recipient address rejected"));
    EXPECT_EQ(Control<QLabel>(*form, "lblLastEvent")->text().toStdString(), "3/14/2006 09:05:12.000");
    EXPECT_EQ(Control<QLabel>(*form, "lblLastUpload")->text().toStdString(), "3/14/2006 10:00:00.000");
    EXPECT_EQ(form->model()->rows().size(), 10u); // Send changes nothing in the list
}

TEST_F(SendWindow, InvalidPortTexts)
{
    for (const char* host : {"mail.example.org:", "mail.example.org:25:26", "mail.example.org:25 ",
                             "mail.example.org:0x", "mail.example.org:+"}) {
        // Emptied for each host, so that the last three calls can't be left over from the one
        // before.
        log->calls.clear();
        Control<QLineEdit>(*form, "txtHost")->setText(QString::fromUtf8(host));
        Control<QPushButton>(*form, "btnSend")->click();
        EXPECT_TRUE(windowtest::WaitForSendEnd(*form));
        EXPECT_EQ(Control<StatusPanels>(*form, "StatusBar")->statusText().toStdString(),
                  std::string("Invalid SMTP port assignment: ") + host);
        EXPECT_THAT(
            std::vector<std::string>(log->calls.end() - 3, log->calls.end()),
            ElementsAre("gauge:0", "hide", std::string("text:Invalid SMTP port assignment: ") + host));
        EXPECT_EQ(Control<QLabel>(*form, "lblLastEvent")->text().toStdString(), "3/14/2006 09:05:12.000");
    }
    // The trace gathers over all five hosts, so this one check shows that none of them led to any
    // traffic.
    EXPECT_TRUE(peer.trace.empty());
}

TEST_F(SendWindow, NothingCheckedSendsNothing)
{
    form->model()->Clear();
    // Emptied after Clear, because the whole call list is matched below and must start with the
    // click.
    log->calls.clear();
    form->model()->AppendRow(
        MakeRow(false, "3/14/2006 09:05:31.750", "TCP", "192.0.2.7", " 80", "198.51.100.20", "445"));
    Control<QPushButton>(*form, "btnSend")->click();
    EXPECT_TRUE(windowtest::WaitForSendEnd(*form));
    EXPECT_THAT(log->calls, ElementsAre("show", "gauge:0", "text:Sending Events", "gauge:100",
                                        "text:0 Events Sent", "hide"));
    EXPECT_TRUE(peer.trace.empty());
    EXPECT_EQ(Control<QLabel>(*form, "lblLastUpload")->text().toStdString(), "3/14/2006 10:00:00.000");
}

TEST_F(SendWindow, LaterMailRefusedUnticksTheAcceptedRowsAndTheNextSendMailsTheRest)
{
    // 400 rows in mails of some hundred records; the server refuses the second mail.
    for (int i = 0; i < 390; ++i) {
        // Minutes run from 10 to 19 and seconds from 10 to 49, so list order is also time order:
        // row 389 gets 10:19:39. The last address part goes up to 390, which is no real address
        // but gives each row a text of its own to search for.
        form->model()->AppendRow(MakeRow(
            true, "3/14/2006 10:" + std::to_string(10 + i / 40) + ":" + std::to_string(10 + i % 40) + ".000",
            "UDP", "203.0.113." + std::to_string(i + 1), " 53", "198.51.100.20", "53"));
    }
    peer.ehlo = {"250-fake.example", "250 SIZE 10000"};
    int mailsBegun = 0;
    // The refusal is put in place only when the second MAIL FROM arrives, so the first mail still
    // gets the normal reply to its closing dot. The count rises only on MAIL FROM writes, since &&
    // skips it for others.
    peer.onWrite = [&](std::string_view bytes) {
        if (bytes.starts_with("MAIL FROM:") && ++mailsBegun == 2) {
            peer.replies["."] = {"552 5.3.4 Message too big for system"};
        }
    };
    Control<QPushButton>(*form, "btnSend")->click();
    EXPECT_TRUE(windowtest::WaitForSendEnd(*form));

    const std::span<const EventRow> rows = form->model()->rows();
    const auto unticked = static_cast<std::size_t>(
        std::count_if(rows.begin(), rows.end(), [](const EventRow& row) { return !row.send(); }));
    // Both bounds matter: above zero makes rows[unticked - 1] valid further down, and below the
    // size shows that some rows were left for the second Send.
    ASSERT_GT(unticked, 0u);
    ASSERT_LT(unticked, rows.size());
    // The accepted rows are the first ones, in list order, and only they.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].send(), i >= unticked) << i;
    }
    EXPECT_EQ(Control<StatusPanels>(*form, "StatusBar")->statusText().toStdString(),
              "Error - 5.3.4 Message too big for system (" + std::to_string(unticked) +
                  " of 400 events sent)");
    // Unlike a failure on the first mail, a partial one moves this label, to the last accepted
    // row. If 150 rows were accepted, that is rows[149], and the next Send reports 250.
    EXPECT_EQ(Control<QLabel>(*form, "lblLastEvent")->text().toStdString(),
              std::string(rows[unticked - 1].text(Field::DateTime)));
    // A second Send delivers exactly the rest.
    FakePeer second;
    // The first peer would go on refusing at the closing dot, so the second Send needs a fresh
    // one. Its data then holds the second Send alone.
    transport = second.factory();
    Control<QPushButton>(*form, "btnSend")->click();
    EXPECT_TRUE(windowtest::WaitForSendEnd(*form));
    EXPECT_EQ(Control<StatusPanels>(*form, "StatusBar")->statusText().toStdString(),
              std::to_string(400 - unticked) + " Events Sent");
    EXPECT_THAT(second.data, ::testing::Not(HasSubstr("\t192.0.2.1\t")));
    EXPECT_THAT(second.data, HasSubstr("\t203.0.113.390\t"));
}

TEST_F(SendWindow, ReportOptionsMaskTheDestinationAndCutAtTheLargestMail)
{
    // Some 2.5 MiB of records, in mails of at most 1 MiB.
    for (int i = 0; i < 30'000; ++i) {
        // The destination is the same as in the ten rows from SetUp, so one masked text can be
        // counted for all 30,010 records.
        form->model()->AppendRow(MakeRow(
            true,
            "3/14/2006 11:" + std::to_string(10 + i / 1000) + ":" + std::to_string(10 + i % 40) + ".000",
            "UDP", "203.0.113." + std::to_string(i % 250 + 1), " 53", "198.51.100.20", "53"));
    }
    windowtest::SetReportOptions(*form, {"", "", true, 1});
    Control<QPushButton>(*form, "btnSend")->click();
    EXPECT_TRUE(windowtest::WaitForSendEnd(*form));

    EXPECT_EQ(Control<StatusPanels>(*form, "StatusBar")->statusText().toStdString(), "30010 Events Sent");
    const auto mails = std::count_if(peer.trace.begin(), peer.trace.end(),
                                     [](const std::string& line) { return line.starts_with("MAIL FROM:"); });
    // Two mails of 1 MiB can't hold some 2.5 MiB, and three can.
    EXPECT_EQ(mails, 3);
    // Every record's Dest IP masked; the list still shows the real address.
    EXPECT_THAT(peer.data, ::testing::Not(HasSubstr("198.51.100.20")));
    std::size_t masked = 0;
    for (std::size_t at = peer.data.find("\t10.51.100.20\t"); at != std::string::npos;
         at = peer.data.find("\t10.51.100.20\t", at + 1)) {
        ++masked;
    }
    // peer.data spans all three mails, so the count also shows that no record was lost or doubled
    // where one mail ends and the next begins.
    EXPECT_EQ(masked, 30'010u);
    EXPECT_EQ(form->model()->rows().front().text(Field::DestIp), "198.51.100.20");
}

TEST_F(SendWindow, MailsThroughARealServer)
{
    test::LoopbackSmtp server;
    // Replaces the scripted peer from the constructor, so this Send goes over a real socket.
    transport = DefaultMailTransportFactory();
    Control<QLineEdit>(*form, "txtHost")->setText(server.host());
    Control<QCheckBox>(*form, "chkCC")->setChecked(true);
    Control<QPushButton>(*form, "btnSend")->click();
    EXPECT_TRUE(windowtest::WaitForSendEnd(*form));
    EXPECT_EQ(Control<StatusPanels>(*form, "StatusBar")->statusText().toStdString(), "10 Events Sent");
    const auto message = server.nextMail();
    ASSERT_TRUE(message);
    EXPECT_THAT(*message, HasSubstr("\"rcpt_tos\": [\"reports@dshield.example\", \"reporter@example.org\"]"));
    // This is the last row, i = 9. Its 19.500 seconds appear as 19, and the space before 80 is
    // kept. The doubled backslash matches a literal \t, as the server's report shows tabs in
    // escaped form.
    EXPECT_THAT(
        *message,
        HasSubstr("2006-03-14 09:05:19 +00:00\\t4711\\t1\\t192.0.2.10\\t 80\\t198.51.100.20\\t445\\tTCP"));
}

} // namespace
} // namespace corvane
