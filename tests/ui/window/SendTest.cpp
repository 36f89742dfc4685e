// SPDX-License-Identifier: GPL-3.0-or-later
// Send through the window to a real SMTP server on loopback: the labels move only once mailed.
#include "DateTimeText.h"
#include "LoopbackSmtp.h"
#include "WindowControls.h"
#include "WindowRecorders.h"
#include "WindowTest.h"

#include <filesystem>
#include <gmock/gmock.h>

using namespace windowtest;

namespace {

using corvane::test::LoopbackSmtp;
using ::testing::HasSubstr;

// The newer event is pasted first and Last Event starts out older than both, so the label check
// passes only if the send picks the newest time: with 09:05:02.250 above 09:05:01.750, taking the
// last line pasted would give the wrong one.
TEST_F(WindowTest, SuccessfulSendMovesBothLabels)
{
    LoopbackSmtp server;
    ASSERT_GT(server.port(), 0) << "the SMTP server did not start";

    setClipboardText(utcLine(5, 2, 250) + "\n" + utcLine(5, 1, 750));
    // The paste action is disabled when the window opens. The menu's handler has to look at the
    // clipboard text before the action can be triggered.
    form->onMenuAboutToShow();
    Control<QAction>(*form, "mnuPasteEvents")->trigger();
    ASSERT_EQ(model().rowCount(), 2);
    Control<QLineEdit>(*form, "txtHost")->setText(server.host());
    Control<QLineEdit>(*form, "txtTo")->setText(QStringLiteral("reports@dshield.example"));
    Control<QLineEdit>(*form, "txtFrom")->setText(QStringLiteral("me@example.org"));
    Control<QLineEdit>(*form, "txtAuthorID")->setText(QStringLiteral("4711"));
    Control<QLabel>(*form, "lblLastEvent")->setText(QStringLiteral("3/14/2006 08:00:00.000"));

    // Taken before the click, this is the lower bound for Last Upload; the clock read after the
    // send gives the upper one.
    const corvane::TDateTime before = corvane::NowLocal();
    StatusRecorder status(Control<StatusPanels>(*form, "StatusBar"));
    Control<QPushButton>(*form, "btnSend")->click();
    EXPECT_TRUE(windowtest::WaitForSendEnd(*form));

    EXPECT_EQ(Control<StatusPanels>(*form, "StatusBar")->statusText(), QStringLiteral("2 Events Sent"));
    EXPECT_EQ(status.events.back(), "hide");
    // An override cursor still set here would keep covering the whole application after the send
    // has ended.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Control<QLabel>(*form, "lblLastEvent")->text().toStdString(), utcDisplay(5, 2, 250));
    // Last Upload is the moment Send was pressed.
    const corvane::TDateTime upload = corvane::ReadDisplayDateTime(
        Control<QLabel>(*form, "lblLastUpload")->text().toStdString(), form->regionalSettings());
    // A TDateTime counts days, so 1/86,400,000 is one millisecond. The label shows no finer step:
    // a click at 10:00:00.0007 may read back as 10:00:00.000, a little before the time noted
    // above.
    EXPECT_GE(upload, before - 1.0 / 86'400'000.0);
    EXPECT_LE(upload, corvane::NowLocal());
    const std::optional<std::string> mail = server.nextMail();
    ASSERT_TRUE(mail.has_value());
    EXPECT_THAT(*mail, HasSubstr("FORMAT DSHIELD USERID 4711 TZ + 00:00"));
}

// The send's result and the failed save are shown in separate places, the status text and the
// notice. The test takes the save through failure, repeated failure, success and failure again,
// and counts the notices after each.
TEST_F(WindowTest, ASaveThatFailsAfterASendLeavesTheSendsResultAndIsShownOncePerFailure)
{
    LoopbackSmtp server;
    ASSERT_GT(server.port(), 0) << "the SMTP server did not start";
    setClipboardText(utcLine(5, 2, 250) + "\n" + utcLine(5, 1, 750));
    form->onMenuAboutToShow();
    Control<QAction>(*form, "mnuPasteEvents")->trigger();
    Control<QLineEdit>(*form, "txtHost")->setText(server.host());
    Control<QLineEdit>(*form, "txtTo")->setText(QStringLiteral("reports@dshield.example"));
    Control<QLineEdit>(*form, "txtFrom")->setText(QStringLiteral("me@example.org"));

    // A folder where the settings' lock file goes: every save fails, also for root.
    const std::filesystem::path lock = home().settingsFile().string() + ".lock";
    // create_directory returns false when something already has that name, so a lock left by an
    // earlier save has to go first.
    std::filesystem::remove(lock);
    ASSERT_TRUE(std::filesystem::create_directory(lock));
    StatusRecorder status(Control<StatusPanels>(*form, "StatusBar"));
    Control<QPushButton>(*form, "btnSend")->click();
    EXPECT_TRUE(windowtest::WaitForSendEnd(*form));
    ASSERT_TRUE(server.nextMail().has_value());

    auto* bar = Control<StatusPanels>(*form, "StatusBar");
    EXPECT_EQ(bar->statusText(), QStringLiteral("2 Events Sent"));
    EXPECT_EQ(status.texts.back(), "2 Events Sent");
    // Exactly one notice up to here. The counts below build on it: still 1 after the repeated
    // failure, 2 after the success, 3 after the next failure.
    ASSERT_EQ(status.notices.size(), 1U);
    EXPECT_TRUE(bar->noticeText().startsWith(QStringLiteral("Settings not saved - "))) << status.notices[0];

    // An edit saves again, and fails again: the notice stands as it is and panel 0 is untouched.
    auto* timer = form->findChild<QTimer*>(QStringLiteral("SettingsSaveTimer"));
    ASSERT_NE(timer, nullptr);
    // Types into Author ID and waits until the save timer has fired, with ten seconds to spare for
    // a slow machine. An ASSERT that fails in here leaves only the lambda, and the test goes on.
    const auto editAndSave = [&](const QString& text) {
        QTest::keyClicks(Control<QLineEdit>(*form, "txtAuthorID"), text);
        ASSERT_TRUE(timer->isActive());
        QSignalSpy saved(timer, &QTimer::timeout);
        ASSERT_TRUE(saved.wait(MainWindow::kSettingsSaveDelayMs + 10000));
    };
    editAndSave(QStringLiteral("47"));
    EXPECT_EQ(status.notices.size(), 1U);
    EXPECT_EQ(bar->statusText(), QStringLiteral("2 Events Sent"));

    // A save that succeeds clears it; the next failure shows again.
    std::filesystem::remove(lock);
    editAndSave(QStringLiteral("11"));
    // The field held "47" from the failed save and "11" was typed after it. The store now has both
    // parts, so the failure lost nothing of what was typed.
    EXPECT_EQ(home().storedFields().authorId, "4711");
    ASSERT_EQ(status.notices.size(), 2U);
    EXPECT_EQ(status.notices[1], "");
    // The save that succeeded may have left a lock file, which would keep the folder from being
    // made.
    std::filesystem::remove(lock);
    ASSERT_TRUE(std::filesystem::create_directory(lock));
    editAndSave(QStringLiteral("0"));
    ASSERT_EQ(status.notices.size(), 3U);
    EXPECT_TRUE(status.notices[2].starts_with("Settings not saved - ")) << status.notices[2];
    EXPECT_EQ(bar->statusText(), QStringLiteral("2 Events Sent"));
    // The save at close may write again.
    std::filesystem::remove(lock);
}

// Both labels start empty, so any text in them afterwards means that a failed send moved them. The
// gauge and the override cursor must be gone after a failure just as after a success.
TEST_F(WindowTest, RefusedSendLeavesTheLabels)
{
    LoopbackSmtp server;
    ASSERT_GT(server.port(), 0) << "the SMTP server did not start";
    setClipboardText(utcLine(5, 2));
    form->onMenuAboutToShow();
    Control<QAction>(*form, "mnuPasteEvents")->trigger();
    // No recipient: the server refuses the message.
    Control<QLineEdit>(*form, "txtHost")->setText(server.host());
    Control<QLineEdit>(*form, "txtFrom")->setText(QStringLiteral("me@example.org"));
    Control<QPushButton>(*form, "btnSend")->click();
    EXPECT_TRUE(windowtest::WaitForSendEnd(*form));
    EXPECT_TRUE(
        Control<StatusPanels>(*form, "StatusBar")->statusText().startsWith(QStringLiteral("Error - ")))
        << Control<StatusPanels>(*form, "StatusBar")->statusText().toStdString();
    EXPECT_FALSE(Control<StatusPanels>(*form, "StatusBar")->isGaugeVisible());
    EXPECT_TRUE(Control<QLabel>(*form, "lblLastEvent")->text().isEmpty());
    EXPECT_TRUE(Control<QLabel>(*form, "lblLastUpload")->text().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
