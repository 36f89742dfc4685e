// SPDX-License-Identifier: GPL-3.0-or-later
// The application's standard error box.
#include "ErrorBox.h"

#include "WindowControls.h"
#include "WindowTest.h"

#include <QMessageBox>
#include <QPushButton>

using namespace windowtest;

namespace {

// Covers the error box from its wording up to its use by a send. ErrorBoxText decides whether a
// message gets a full stop, and ShowErrorBox puts the result into a modal box. That call blocks
// until the box is closed, so a ModalAnswer has to be in place beforehand to look at the box and
// dismiss it. The last two tests press Send in a real window, once with a date that cannot be read
// and once with nothing to send, and check that cursor, gauge and labels end up as they should.
TEST(ErrorBoxText, AppendsAFullStopAfterCharactersSortingAfterIt)
{
    // Pairs of message and expected text. The last character decides: "/" comes directly after "."
    // in character order and gets a stop, while "'", "!" and the blank come before it and do not.
    // A message already ending in "." and an empty one stay as they are.
    const std::vector<std::pair<QString, QString>> cases = {
        {"Failed to set data for 'cc'", "Failed to set data for 'cc'"}, // "'" sorts before "."
        {"'x' is not a valid date and time", "'x' is not a valid date and time."},
        {"Port 25", "Port 25."}, // digits sort after "."
        {"Already done.", "Already done."},
        {"Oops!", "Oops!"},           // "!" sorts before "."
        {"Quoted 'x'", "Quoted 'x'"}, // so does "'"
        {"path/", "path/."},          // "/" sorts after "."
        {"trailing blank ", "trailing blank "},
        {"", ""},
        {QString::fromUtf8("Grüße"), QString::fromUtf8("Grüße.")},
    };
    for (const auto& [message, shown] : cases) {
        EXPECT_EQ(ErrorBoxText(message), shown) << message.toStdString();
    }
}

TEST(ErrorBox, IsAModalCriticalBoxHeadedCorvane)
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
    bool plainText = false;
    ModalAnswer answer([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // Another kind of modal is closed as well, so the test fails on its expectations instead
        // of hanging.
        if (box == nullptr) {
            modal->close();
            return;
        }
        EXPECT_EQ(box->objectName(), QStringLiteral("ErrorBox"));
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        // The message holds markup on purpose: as plain text, the tags are shown to the user
        // literally.
        plainText = box->textFormat() == Qt::PlainText;
        for (QAbstractButton* button : box->buttons()) {
            buttons << box->standardButton(button);
        }
        // Comes last, since the click ends the box and everything must have been copied out of it
        // by then.
        box->button(QMessageBox::Ok)->click();
    });
    ShowErrorBox(nullptr, QStringLiteral("Cannot read <b>settings</b>"));
    EXPECT_EQ(answer.seen(), 1);
    EXPECT_EQ(title, QStringLiteral("Corvane"));
    EXPECT_EQ(text, QStringLiteral("Cannot read <b>settings</b>."));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
    EXPECT_TRUE(plainText);
}

TEST_F(WindowTest, SendThatCannotReadLastEventShowsTheErrorBoxAndCleansUp)
{
    Control<QLabel>(*form, "lblLastEvent")->setText(QStringLiteral("yesterday"));
    QString shown;
    // Starts as true, so the test also fails if no box ever appears.
    bool hourglassBehindBox = true;
    ModalAnswer answer([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            shown = box->text();
        }
        // Sampled while the box is still open: the wait cursor must be gone before the user is
        // asked to answer.
        hourglassBehindBox = QApplication::overrideCursor() != nullptr;
        modal->close();
    });
    Control<QPushButton>(*form, "btnSend")->click();
    EXPECT_TRUE(windowtest::WaitForSendEnd(*form));
    EXPECT_EQ(answer.seen(), 1);
    EXPECT_EQ(shown, QStringLiteral("'yesterday' is not a valid date and time."));
    EXPECT_FALSE(hourglassBehindBox);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(Control<StatusPanels>(*form, "StatusBar")->isGaugeVisible());
    EXPECT_EQ(Control<QLabel>(*form, "lblLastEvent")->text(), QStringLiteral("yesterday"));
    EXPECT_TRUE(Control<QLabel>(*form, "lblLastUpload")->text().isEmpty());
    Control<QLabel>(*form, "lblLastEvent")->clear(); // else saving it at the end fails, rightly
}

TEST_F(WindowTest, SendWithNothingCheckedSendsNothing)
{
    Control<QLineEdit>(*form, "txtHost")
        ->setText(QStringLiteral("127.0.0.1:1")); // nothing listens there; nothing may connect
    // A readable date, as the send would otherwise end in the error box of the test above.
    Control<QLabel>(*form, "lblLastEvent")->setText(QStringLiteral("3/14/2006 10:00:00.000"));
    StatusRecorder status(Control<StatusPanels>(*form, "StatusBar"));
    Control<QPushButton>(*form, "btnSend")->click();
    EXPECT_TRUE(windowtest::WaitForSendEnd(*form));
    EXPECT_EQ(Control<StatusPanels>(*form, "StatusBar")->statusText(), QStringLiteral("0 Events Sent"));
    // The gauge runs to its end even when there is nothing to send.
    EXPECT_EQ(status.positions.back(), 100);
    EXPECT_FALSE(Control<StatusPanels>(*form, "StatusBar")->isGaugeVisible());
    EXPECT_EQ(Control<QLabel>(*form, "lblLastEvent")->text(), QStringLiteral("3/14/2006 10:00:00.000"));
    EXPECT_TRUE(Control<QLabel>(*form, "lblLastUpload")->text().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
