// SPDX-License-Identifier: GPL-3.0-or-later
// Settings reach the store while the window is open, not only at its close: a few seconds after
// the user last changed a field.
#include "SettingsKeeper.h"
#include "WindowControls.h"
#include "WindowTest.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QLoggingCategory>
#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace windowtest;

namespace {

TEST_F(WindowTest, EditsReachTheStoreAFewSecondsAfterTheLastChange)
{
    QTimer* timer = form->findChild<QTimer*>(QStringLiteral("SettingsSaveTimer"));
    ASSERT_NE(timer, nullptr);
    // Loading the settings set the fields without counting as an edit.
    EXPECT_FALSE(timer->isActive());

    Control<QLineEdit>(*form, "txtHost")->setFocus();
    QTest::keyClicks(Control<QLineEdit>(*form, "txtHost"), QStringLiteral("mail.example.org"));
    QTest::keyClicks(Control<QLineEdit>(*form, "txtAuthorID"), QStringLiteral("4711"));
    QTest::mouseClick(Control<QCheckBox>(*form, "chkCC"), Qt::LeftButton);
    ASSERT_TRUE(Control<QCheckBox>(*form, "chkCC")->isChecked());
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), MainWindow::kSettingsSaveDelayMs);
    // Nothing yet: the save waits for the typing to pause.
    EXPECT_EQ(home().storedFields().emailServer, "");

    QElapsedTimer clock;
    clock.start();
    corvane::SettingsFields stored;
    while (clock.elapsed() < MainWindow::kSettingsSaveDelayMs + 10000) {
        QTest::qWait(100);
        stored = home().storedFields();
        if (stored.emailServer == "mail.example.org") {
            break;
        }
    }
    EXPECT_GE(clock.elapsed(), MainWindow::kSettingsSaveDelayMs - 500);
    EXPECT_EQ(stored.emailServer, "mail.example.org");
    EXPECT_EQ(stored.authorId, "4711");
    EXPECT_TRUE(stored.cc);
    EXPECT_FALSE(timer->isActive());
    // The window is still open: this was not the save at close.
    EXPECT_TRUE(form->isVisible());
}

/// What reached Qt's message handler: category and text of each message.
std::vector<std::pair<std::string, std::string>>& LoggedMessages()
{
    static std::vector<std::pair<std::string, std::string>> messages;
    return messages;
}

void RecordMessage(QtMsgType, const QMessageLogContext& context, const QString& text)
{
    LoggedMessages().emplace_back(context.category != nullptr ? context.category : "", text.toStdString());
}

// As the session ends nobody is there to answer a box: a save that fails then is told to the
// window's logging category (standard error by default), where the user's logs keep it.
TEST_F(WindowTest, ASaveThatFailsAsTheSessionEndsGoesToTheWindowsLog)
{
    // A folder where the settings' lock file goes: the save cannot take place, also for root.
    const std::filesystem::path lock = home().settingsFile().string() + ".lock";
    std::filesystem::remove(lock);
    ASSERT_TRUE(std::filesystem::create_directory(lock));
    LoggedMessages().clear();
    const QtMessageHandler previous = qInstallMessageHandler(RecordMessage);
    form->requestEnd();
    qInstallMessageHandler(previous);

    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    const bool logged =
        std::any_of(LoggedMessages().begin(), LoggedMessages().end(), [](const auto& message) {
            return message.first == "corvane.window" && message.second.find(".lock") != std::string::npos;
        });
    EXPECT_TRUE(logged) << LoggedMessages().size() << " messages logged";
}

} // namespace
