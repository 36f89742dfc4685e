// SPDX-License-Identifier: GPL-3.0-or-later
// The loading pass's question about events not newer than the last one sent.
#include "WindowControls.h"
#include "WindowTest.h"

#include <QAction>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <algorithm>

using namespace windowtest;
using corvane::OlderEventAnswer;

namespace {

// Checks the question a paste asks about events not newer than the last one sent. Some tests
// assign answerQuestion a lambda that gives scripted answers or records the placement; those that
// leave it alone meet the real message box, which a ModalAnswer handler answers while the paste is
// still running. Tests that paste repeatedly clear the list before each round, so row counts start
// from nothing. The last test needs no window and checks the placement arithmetic alone.
class PromptTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Everything at 09:05 is older than the last event sent; 09:30 is newer.
        Control<QLabel>(*form, "lblLastEvent")->setText(QStringLiteral("3/14/2006 09:10:00.000"));
    }

    void paste(const QString& text)
    {
        setClipboardText(text);
        // Comes after the clipboard is filled and before the trigger: the Paste item follows the
        // clipboard, and a disabled QAction ignores trigger().
        form->onMenuAboutToShow();
        Control<QAction>(*form, "mnuPasteEvents")->trigger();
    }
};

struct AnswerCase
{
    const char* name;
    std::vector<OlderEventAnswer> answers;
    std::size_t prompts;
    std::vector<std::string> rows;
};

TEST_F(PromptTest, AnswersDecideWhichOlderEventsStay)
{
    // Three 09:05 events are asked about; the 09:30 one is newer and stays without a question. In
    // the first case No drops the first, OK keeps the second and No drops the third: three
    // prompts, two rows.
    const QString block = utcLine(5, 1) + "\n" + utcLine(30, 0) + "\n" + utcLine(5, 2) + "\n" + utcLine(5, 3);
    const std::vector<AnswerCase> cases = {
        {"No removes, OK keeps and asks again",
         {OlderEventAnswer::No, OlderEventAnswer::Ok, OlderEventAnswer::No},
         3,
         {utcDisplay(30, 0), utcDisplay(5, 2)}},
        {"No to All drops the rest without asking",
         {OlderEventAnswer::Ok, OlderEventAnswer::NoToAll},
         2,
         {utcDisplay(5, 1), utcDisplay(30, 0)}},
        {"Yes to All keeps the rest without asking",
         {OlderEventAnswer::YesToAll},
         1,
         {utcDisplay(5, 1), utcDisplay(30, 0), utcDisplay(5, 2), utcDisplay(5, 3)}},
    };
    for (const AnswerCase& c : cases) {
        form->onClearClicked();
        std::size_t asked = 0;
        answerQuestion = [&](const corvane::PromptPlacement&) {
            // The index moves on with each scripted answer, so asked ends as the number of answers
            // used up.
            return asked < c.answers.size() ? c.answers[asked++] : OlderEventAnswer::Ok;
        };
        paste(block);
        EXPECT_EQ(asked, c.prompts) << c.name;
        std::vector<std::string> rows = dateTimes();
        std::vector<std::string> expected = c.rows;
        // Both sides are sorted because the test is about which rows stay, not the order the list
        // shows them in.
        std::sort(rows.begin(), rows.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(rows, expected) << c.name;
        // The status counts the rows kept, not the lines pasted: 2 in the first case, although
        // four events were read.
        EXPECT_EQ(Control<StatusPanels>(*form, "StatusBar")->statusText().toStdString(),
                  std::to_string(c.rows.size()) + " Events Loaded")
            << c.name;
    }
}

TEST_F(PromptTest, PromptIsPlacedAtTheWindowCentre)
{
    // Empty until the question is asked, which tells "never asked" apart from a placement at zero.
    std::optional<corvane::PromptPlacement> placement;
    answerQuestion = [&](const corvane::PromptPlacement& asked) {
        placement = asked;
        return OlderEventAnswer::Ok;
    };
    paste(utcLine(5, 1));
    ASSERT_TRUE(placement.has_value());
    const QRect frame = form->frameGeometry();
    EXPECT_EQ(placement->left, frame.left() + frame.width() / 2);
    EXPECT_EQ(placement->top, frame.top() + frame.height() / 2);
}

/// The access keys are shortcuts of the box's window, so the box must be the active window.
void pressAlt(QMessageBox* box, Qt::Key key)
{
    box->activateWindow();
    // Activation comes from the window system some time after the request. If it fails, no key is
    // sent, and the caller finds the box still open and closes it.
    if (!QTest::qWaitForWindowActive(box)) {
        ADD_FAILURE() << "the question box did not become active";
        return;
    }
    QTest::keyClick(box, key, Qt::AltModifier);
    // An access key clicks its button the animated way, a moment later.
    EXPECT_TRUE(QTest::qWaitFor([box] { return !box->isVisible(); }, 2000));
}

struct RealBoxCase
{
    const char* name;
    std::function<void(QMessageBox*)> answer;
    // One older event is pasted per case, so this decides between one row and none.
    bool rowKept;
};

/// Buttons left to right as they stand on screen.
QStringList buttonsLeftToRight(QMessageBox* box)
{
    QList<QAbstractButton*> buttons = box->buttons();
    std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
        // Global coordinates make the positions comparable whatever parent each button has.
        return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
    });
    QStringList texts;
    for (QAbstractButton* button : buttons) {
        texts << button->text();
    }
    return texts;
}

TEST_F(PromptTest, ButtonOrderHoldsInEveryStyle)
{
    // Kept by name because QApplication deletes the old style object when a new one is set.
    const QString original = QApplication::style()->name();
    for (const QString& style : QStyleFactory::keys()) {
        // Set before the paste, so the box is built under this style. Qt styles arrange dialog
        // buttons differently, and the order must not follow them.
        QApplication::setStyle(style);
        form->onClearClicked();
        QStringList order;
        // Installed before paste(), which does not return until the question has been answered.
        ModalAnswer answer([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                order = buttonsLeftToRight(box);
                box->defaultButton()->click();
            }
            // Also reached for a modal that is no message box, so the paste is not left waiting on
            // it.
            modal->close();
        });
        paste(utcLine(5, 1));
        EXPECT_EQ(answer.seen(), 1) << style.toStdString();
        EXPECT_EQ(order, (QStringList{"&No", "OK", "N&o to All", "Yes to &All"})) << style.toStdString();
    }
    QApplication::setStyle(original);
}

/// The real modal box, answered as a person would: its look, its buttons, where it stands.
TEST_F(PromptTest, RealBoxAsksAndIsAnsweredByButtonKeyOrCloseBox)
{
    const auto buttonNamed = [](QMessageBox* box, const QString& text) -> QAbstractButton* {
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == text) {
                return button;
            }
        }
        return nullptr;
    };
    // Button texts include the ampersand that marks the access key: Alt+O belongs to "N&o to All",
    // since "OK" has none. Closing the box keeps the row while Escape drops it, so the two must
    // stay separate cases.
    const std::vector<RealBoxCase> cases = {
        {"No button", [&](QMessageBox* box) { buttonNamed(box, "&No")->click(); }, false},
        {"OK button", [&](QMessageBox* box) { buttonNamed(box, "OK")->click(); }, true},
        {"close box counts as OK", [](QMessageBox* box) { box->close(); }, true},
        {"Escape is No", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, false},
        {"Enter is OK", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, true},
        {"Alt+O is No to All", [](QMessageBox* box) { pressAlt(box, Qt::Key_O); }, false},
        {"Alt+A is Yes to All", [](QMessageBox* box) { pressAlt(box, Qt::Key_A); }, true},
    };
    form->move(100, 80);
    // Lets the move take effect before any geometry is read.
    QApplication::processEvents();
    for (const RealBoxCase& c : cases) {
        form->onClearClicked();
        // The handler copies what it sees into these locals, so the checks after the paste need
        // not touch the box.
        QMessageBox* seenBox = nullptr;
        QStringList leftToRight;
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString defaultButton;
        QString escapeButton;
        QPoint topLeft;
        ModalAnswer answer([&](QWidget* modal) {
            seenBox = qobject_cast<QMessageBox*>(modal);
            if (seenBox == nullptr) {
                modal->close();
                return;
            }
            leftToRight = buttonsLeftToRight(seenBox);
            title = seenBox->windowTitle();
            text = seenBox->text();
            icon = seenBox->icon();
            defaultButton = seenBox->defaultButton() ? seenBox->defaultButton()->text() : QString();
            escapeButton = seenBox->escapeButton() ? seenBox->escapeButton()->text() : QString();
            topLeft = seenBox->frameGeometry().topLeft();
            c.answer(seenBox);
            // An open box would keep paste() waiting, so the failure is recorded and the box
            // closed.
            if (seenBox->isVisible()) {
                ADD_FAILURE() << c.name << ": the answer left the box open";
                seenBox->close();
            }
        });
        paste(utcLine(5, 1));
        ASSERT_EQ(answer.seen(), 1) << c.name;
        EXPECT_EQ(title, QStringLiteral("Warning")) << c.name;
        EXPECT_EQ(text, QStringLiteral("Event is older then last sent event, keep it?")) << c.name;
        EXPECT_EQ(icon, QMessageBox::Warning) << c.name;
        EXPECT_EQ(leftToRight, (QStringList{"&No", "OK", "N&o to All", "Yes to &All"})) << c.name;
        EXPECT_EQ(defaultButton, QStringLiteral("OK")) << c.name;
        EXPECT_EQ(escapeButton, QStringLiteral("&No")) << c.name;
        const QRect frame = form->frameGeometry();
        // The box's top left corner stands at the window's centre; the box itself is not centred
        // there.
        EXPECT_EQ(topLeft, QPoint(frame.left() + frame.width() / 2, frame.top() + frame.height() / 2))
            << c.name;
        EXPECT_EQ(model().rowCount(), c.rowKept ? 1 : 0) << c.name;
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << c.name;
    }
}

TEST(PlacePrompt, CentreOfTheWindowOnScreenOnly)
{
    struct Case
    {
        corvane::WindowBounds window;
        // No value means that this axis gets no position; the other axis is judged on its own.
        std::optional<int> left;
        std::optional<int> top;
    };
    // Half the size is rounded down: 100 + 801 / 2 is 500. A centre of exactly 0 is kept, while
    // -51 + 101 / 2 is -1 and gives no value.
    const Case cases[] = {
        {{100, 50, 801, 601}, 500, 350},
        {{0, 0, 0, 0}, 0, 0},
        {{-300, 10, 200, 100}, std::nullopt, 60},
        {{-100, -51, 201, 101}, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        const corvane::PromptPlacement placement = corvane::PlacePrompt(c.window);
        EXPECT_EQ(placement.left, c.left) << c.window.left << "," << c.window.width;
        EXPECT_EQ(placement.top, c.top) << c.window.top << "," << c.window.height;
    }
}

} // namespace
