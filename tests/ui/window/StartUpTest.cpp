// SPDX-License-Identifier: GPL-3.0-or-later
// The window as it opens: controls, texts, layout, tab order.
#include "DropTextTarget.h"
#include "FontScale.h"
#include "TestHome.h"
#include "WindowControls.h"
#include "WindowTest.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

using namespace windowtest;

namespace {

// Checks the window before anything is loaded, pasted or typed. Other tests rely on these values,
// such as the empty result labels, the disabled paste action and the opening size.
TEST_F(WindowTest, StartsWithEmptyFieldsAndDefaults)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Fenwatch to Corvane"));
    // The base for the other sizes in these tests: the growth after a resize is counted from it,
    // and the larger fonts multiply it.
    EXPECT_EQ(form->size(), QSize(650, 523));
    for (QLineEdit* edit : {Control<QLineEdit>(*form, "txtAuthorID"), Control<QLineEdit>(*form, "txtTo"),
                            Control<QLineEdit>(*form, "txtFrom"), Control<QLineEdit>(*form, "txtHost"),
                            Control<QLineEdit>(*form, "txtUser"), Control<QLineEdit>(*form, "txtPassword")}) {
        EXPECT_TRUE(edit->text().isEmpty()) << edit->objectName().toStdString();
    }
    EXPECT_TRUE(Control<QLabel>(*form, "lblLastEvent")->text().isEmpty());
    EXPECT_TRUE(Control<QLabel>(*form, "lblLastUpload")->text().isEmpty());
    EXPECT_TRUE(Control<QCheckBox>(*form, "chkToss137")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(*form, "chkCC")->isChecked());
    EXPECT_TRUE(Control<StatusPanels>(*form, "StatusBar")->statusText().isEmpty());
    EXPECT_FALSE(Control<StatusPanels>(*form, "StatusBar")->isGaugeVisible());
    EXPECT_EQ(model().rowCount(), 0);
    // Both texts bring their own leading blank, so they can be put straight after what comes
    // before. They differ inside: the subject has a blank between sign and hours, the record has
    // none.
    EXPECT_EQ(form->subjectZone(), " TZ + 00:00");
    EXPECT_EQ(form->recordZone(), " +00:00");
    EXPECT_FALSE(Control<QAction>(*form, "mnuPasteEvents")->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), Control<EventListView>(*form, "lvEvents"));
    EXPECT_EQ(Control<QLineEdit>(*form, "txtPassword")->echoMode(), QLineEdit::Password);
    // The field itself is passed along because a style may give a different answer for each
    // widget. The result is a character code, here that of the asterisk.
    EXPECT_EQ(Control<QLineEdit>(*form, "txtPassword")
                  ->style()
                  ->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                              Control<QLineEdit>(*form, "txtPassword")),
              '*');
}

TEST_F(WindowTest, ControlsCarryTheirNamesAndCaptions)
{
    const std::vector<std::pair<const char*, QString>> captions = {
        {"Label1", "Author ID"},   {"Label2", "Last Upload"}, {"Label3", "Last Event"},
        {"Label4", "SMTP Server"}, {"Label5", "Send To"},     {"Label6", "Sent From"},
        {"Label7", "User"},        {"Label8", "Password"},
    };
    for (const auto& [name, text] : captions) {
        // Looked up directly, so that a missing label stops the test with its name in the message
        // before it is used.
        auto* label = form->findChild<QLabel*>(QLatin1String(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->text(), text) << name;
    }
    EXPECT_EQ(Control<QCheckBox>(*form, "chkToss137")->text(),
              QStringLiteral("Exclude NETBIOS NameService (port 137)"));
    EXPECT_EQ(Control<QCheckBox>(*form, "chkCC")->text(), QStringLiteral("cc"));
    EXPECT_EQ(Control<QPushButton>(*form, "btnScrub")->text(), QStringLiteral("Scrub"));
    EXPECT_EQ(Control<QPushButton>(*form, "btnSend")->text(), QStringLiteral("Send"));
    EXPECT_EQ(Control<QPushButton>(*form, "btnClear")->text(), QStringLiteral("Clear"));
    EXPECT_EQ(Control<QAction>(*form, "mnuPasteEvents")->text(), QStringLiteral("Paste Events"));
    EXPECT_EQ(Control<QAction>(*form, "mnuPasteEvents")->shortcut(), QKeySequence(QStringLiteral("Ctrl+V")));

    // Each object was found by its type and name. The loop below finds it again by name alone, as
    // a QObject.
    const std::vector<std::pair<const char*, QObject*>> named = {
        {"txtAuthorID", Control<QLineEdit>(*form, "txtAuthorID")},
        {"lblLastEvent", Control<QLabel>(*form, "lblLastEvent")},
        {"lblLastUpload", Control<QLabel>(*form, "lblLastUpload")},
        {"chkToss137", Control<QCheckBox>(*form, "chkToss137")},
        {"txtTo", Control<QLineEdit>(*form, "txtTo")},
        {"txtFrom", Control<QLineEdit>(*form, "txtFrom")},
        {"chkCC", Control<QCheckBox>(*form, "chkCC")},
        {"txtHost", Control<QLineEdit>(*form, "txtHost")},
        {"txtUser", Control<QLineEdit>(*form, "txtUser")},
        {"txtPassword", Control<QLineEdit>(*form, "txtPassword")},
        {"Bevel1", Control<QFrame>(*form, "Bevel1")},
        {"AdvPanel1", Control<QFrame>(*form, "AdvPanel1")},
        {"Panel2", Control<QFrame>(*form, "Panel2")},
        {"lvEvents", Control<EventListView>(*form, "lvEvents")},
        {"btnScrub", Control<QPushButton>(*form, "btnScrub")},
        {"btnSend", Control<QPushButton>(*form, "btnSend")},
        {"btnClear", Control<QPushButton>(*form, "btnClear")},
        {"StatusBar", Control<StatusPanels>(*form, "StatusBar")},
        {"PopupMenu1", Control<QMenu>(*form, "PopupMenu1")},
        {"mnuPasteEvents", Control<QAction>(*form, "mnuPasteEvents")},
        {"DropTextTarget1", Control<DropTextTarget>(*form, "DropTextTarget1")},
    };
    for (const auto& [name, object] : named) {
        EXPECT_EQ(object->objectName(), QLatin1String(name));
        // findChild returns the first object with that name, whatever its class. A second object
        // sharing the name could be found instead, and the comparison would then fail.
        EXPECT_EQ(form->findChild<QObject*>(QLatin1String(name)), object) << name;
    }
    // In a dialog, Enter presses a default or auto-default button. With both off, Enter typed in a
    // field does not set off Send, Scrub or Clear that way.
    for (QPushButton* button :
         {Control<QPushButton>(*form, "btnScrub"), Control<QPushButton>(*form, "btnSend"),
          Control<QPushButton>(*form, "btnClear")}) {
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
    }
}

// Walks the whole ring of twelve controls with real Tab keys, so it tests where the focus goes and
// not only the order that was set.
TEST_F(WindowTest, TabOrderRunsThroughTheListFirst)
{
    const std::vector<QWidget*> order = {
        Control<EventListView>(*form, "lvEvents"), Control<QPushButton>(*form, "btnScrub"),
        Control<QPushButton>(*form, "btnSend"),    Control<QPushButton>(*form, "btnClear"),
        Control<QLineEdit>(*form, "txtAuthorID"),  Control<QCheckBox>(*form, "chkToss137"),
        Control<QLineEdit>(*form, "txtTo"),        Control<QLineEdit>(*form, "txtFrom"),
        Control<QCheckBox>(*form, "chkCC"),        Control<QLineEdit>(*form, "txtHost"),
        Control<QLineEdit>(*form, "txtUser"),      Control<QLineEdit>(*form, "txtPassword")};
    // The walk starts from wherever the focus is. From any other control every later comparison
    // would be off, so the test stops here.
    ASSERT_EQ(QApplication::focusWidget(), order.front());
    // Runs to order.size() inclusive: after the twelfth Tab the index is 12 % 12 = 0, which checks
    // that the focus comes back to the list.
    for (std::size_t i = 1; i <= order.size(); ++i) {
        // The key goes to the widget that has the focus now, so after one wrong step the following
        // ones usually fail as well. The first failure is the one to look at.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), order[i % order.size()])
            << "after tab " << i << " focus on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                            : "nothing");
    }
}

TEST_F(WindowTest, LayoutKeepsTheDesignedPlacesAndTheListGrows)
{
    // The settings area across the top, the status bar across the bottom.
    const auto statusBarPlace = [this] {
        // Read anew on each call, because the same check is made at the opening size and again
        // after the resize.
        const int height = Control<StatusPanels>(*form, "StatusBar")->height();
        return QRect(0, form->height() - height, form->width(), height);
    };
    EXPECT_EQ(Control<QFrame>(*form, "AdvPanel1")->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(Control<QFrame>(*form, "AdvPanel1")->width(), form->width());
    EXPECT_EQ(Control<StatusPanels>(*form, "StatusBar")->geometry(), statusBarPlace());
    // The settings' fields stand in two columns.
    EXPECT_EQ(Control<QLineEdit>(*form, "txtTo")->x(), Control<QLineEdit>(*form, "txtAuthorID")->x());
    EXPECT_EQ(Control<QLineEdit>(*form, "txtFrom")->x(), Control<QLineEdit>(*form, "txtAuthorID")->x());
    EXPECT_EQ(Control<QLineEdit>(*form, "txtHost")->x(), Control<QLineEdit>(*form, "txtUser")->x());
    // QRect::right() is the last column of pixels inside the rectangle, so a strictly greater x
    // means that the two columns do not overlap.
    EXPECT_GT(Control<QLineEdit>(*form, "txtHost")->x(),
              Control<QLineEdit>(*form, "txtTo")->geometry().right());
    // The bevel lies between rows 2 and 3.
    EXPECT_GT(Control<QFrame>(*form, "Bevel1")->y(),
              Control<QCheckBox>(*form, "chkToss137")->geometry().bottom());
    EXPECT_LT(Control<QFrame>(*form, "Bevel1")->geometry().bottom(), Control<QLineEdit>(*form, "txtTo")->y());

    // This and the rectangles below are kept from before the resize; the checks at the end compare
    // against them.
    const int bevelWidth = Control<QFrame>(*form, "Bevel1")->width();
    const QRect list = Control<EventListView>(*form, "lvEvents")->geometry();
    EXPECT_EQ(list.left(), 6);
    EXPECT_EQ(list.top(), 11);
    // right() is left + width - 1, hence the extra 1. In a panel 650 wide, a list from 6 with
    // width 638 has its right at 643, and 650 - 643 - 1 leaves the same margin of 6 as on the
    // left.
    EXPECT_EQ(Control<QFrame>(*form, "Panel2")->width() - list.right() - 1, 6);

    const QRect scrub = Control<QPushButton>(*form, "btnScrub")->geometry();
    const QRect send = Control<QPushButton>(*form, "btnSend")->geometry();
    const QRect clear = Control<QPushButton>(*form, "btnClear")->geometry();
    EXPECT_EQ(scrub.width(), 50);
    EXPECT_EQ(send.width(), 174);
    EXPECT_EQ(clear.width(), 174);
    EXPECT_LT(scrub.right(), send.left());
    EXPECT_LT(send.right(), clear.left());
    EXPECT_GT(scrub.top(), list.bottom());
    EXPECT_LE(clear.bottom(), Control<QFrame>(*form, "Panel2")->height());
    // The strip below the list, which holds the three buttons, takes at most 31 pixels, counted as
    // for the right margin.
    EXPECT_LE(Control<QFrame>(*form, "Panel2")->height() - list.bottom() - 1, 31);

    // The list takes every pixel the window gains, in both directions; the buttons keep to the
    // bottom edge and Send and Clear to the right.
    form->resize(850, 700);
    // 850 - 650 = 200 and 700 - 523 = 177. The list gains exactly that, so nothing else in the
    // window may take a share of the new space.
    EXPECT_EQ(Control<EventListView>(*form, "lvEvents")->size(), list.size() + QSize(200, 177));
    EXPECT_EQ(Control<QPushButton>(*form, "btnClear")->geometry(), clear.translated(200, 177));
    EXPECT_EQ(Control<QPushButton>(*form, "btnSend")->geometry(), send.translated(200, 177));
    // Scrub moves down only; it stays at the left while Send and Clear follow the right edge.
    EXPECT_EQ(Control<QPushButton>(*form, "btnScrub")->geometry(), scrub.translated(0, 177));
    EXPECT_EQ(Control<StatusPanels>(*form, "StatusBar")->geometry(), statusBarPlace());
    // The bevel gets wider with the window. Its height is not checked here.
    EXPECT_EQ(Control<QFrame>(*form, "Bevel1")->width(), bevelWidth + 200);
}

TEST_F(WindowTest, ListShowsTheSendAndSixTextColumns)
{
    const QStringList captions = {"Send", "Date/Time", "Proto", "Src IP", "Src Port", "Dest IP", "Dest Port"};
    // The loop below takes its bound from the captions, so a column too many would go unseen
    // without this check.
    ASSERT_EQ(model().columnCount(), captions.size());
    for (int column = 0; column < captions.size(); ++column) {
        EXPECT_EQ(model().headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), captions[column]);
    }
}

} // namespace

namespace {

/// The window at a larger desktop font: the design's sizes grow with it, nothing is cut off, and
/// the window opens large enough for it all.
class LargerText : public ::testing::TestWithParam<int>
{
protected:
    // Runs before the test builds its window, so the controls are created and laid out with the
    // larger font. Only the point size changes; the family stays the desktop's.
    void SetUp() override
    {
        QFont text = m_desktop;
        text.setPointSize(GetParam());
        QApplication::setFont(text);
    }
    // The application's font is shared by the whole test program. Left enlarged, it would upset
    // later tests that expect exact pixel sizes. TearDown also runs after a failed ASSERT.
    void TearDown() override { QApplication::setFont(m_desktop); }

private:
    // Set when the fixture is constructed, before SetUp changes the font, so it holds the
    // desktop's own. googletest makes a new fixture for each test.
    const QFont m_desktop = QApplication::font();
};

// Builds a window of its own, then goes through the controls by kind and compares the room each
// one got with what its text needs at this font.
TEST_P(LargerText, NothingIsCutOffAndTheWindowGrowsToFit)
{
    const corvane::test::TestHome home;
    MainWindow window(corvane::RegionalSettings::EnglishUnitedStates(), home.services());
    // Both labels are empty at the start and would pass the width check with no room at all.
    // Two-digit month, day and hour make these texts as long as a date and time gets.
    Control<QLabel>(window, "lblLastEvent")->setText(QStringLiteral("12/31/2006 23:59:59.999"));
    Control<QLabel>(window, "lblLastUpload")->setText(QStringLiteral("12/31/2006 23:59:59.999"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The desktop's font, not a font of the window's own.
    EXPECT_EQ(window.font(), QApplication::font());
    const double scale = FontScale(window.font());
    // Makes sure the font really is larger than the design's; at a scale of 1 the checks below
    // would say nothing about growth.
    EXPECT_GT(scale, 1.2);
    // At a scale of 1.25, for example, the window must be at least 813 wide (812.5 rounded) and
    // 654 high (653.75 rounded).
    EXPECT_GE(window.width(), qRound(650 * scale));
    EXPECT_GE(window.height(), qRound(523 * scale));

    for (QLabel* label : window.findChildren<QLabel*>()) {
        const std::string name = label->objectName().toStdString();
        // The advance is the width of the label's text in its own font, so a narrower label would
        // cut off its end.
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << name;
        EXPECT_GE(label->height(), label->fontMetrics().height()) << name;
    }
    for (QCheckBox* box : window.findChildren<QCheckBox*>()) {
        EXPECT_GE(box->width(), box->sizeHint().width()) << box->objectName().toStdString();
        EXPECT_GE(box->height(), box->minimumSizeHint().height()) << box->objectName().toStdString();
    }
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        const std::string name = button->objectName().toStdString();
        // A button needs room around its caption for the frame: 8 pixels more than the text in
        // width and 4 in height.
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()) + 8) << name;
        EXPECT_GE(button->height(), button->fontMetrics().height() + 4) << name;
    }
    for (QLineEdit* edit : window.findChildren<QLineEdit*>()) {
        EXPECT_GE(edit->height(), edit->minimumSizeHint().height()) << edit->objectName().toStdString();
    }
    auto* bar = Control<StatusPanels>(window, "StatusBar");
    EXPECT_GE(bar->height(), bar->fontMetrics().height());
    // Every control lies inside the window.
    for (QWidget* child : window.findChildren<QWidget*>()) {
        // Hidden children are left out, and so are those that are windows themselves, such as a
        // menu, as these need not lie inside this one.
        if (child->isVisible() && child->isWindow() == false) {
            // A child's position counts from its direct parent, which may be a panel. Mapping it
            // to the window puts all of them in the same coordinates.
            const QRect inWindow(child->mapTo(&window, QPoint(0, 0)), child->size());
            EXPECT_TRUE(window.rect().contains(inWindow)) << child->objectName().toStdString();
        }
    }

    // The columns keep the design's proportions.
    auto* list = Control<EventListView>(window, "lvEvents");
    // Widths at the design's font, for the Send column and the six text columns in their order. A
    // column added to the list needs a width here and a higher loop bound.
    const int designWidths[] = {60, 155, 50, 100, 70, 100, 70};
    for (int column = 0; column < 7; ++column) {
        EXPECT_EQ(list->header()->sectionSize(column), Scaled(designWidths[column], list->font())) << column;
    }
}

// Runs the test once at 11 and once at 14 points. A size added here must still give a scale above
// 1.2.
INSTANTIATE_TEST_SUITE_P(Points, LargerText, ::testing::Values(11, 14));

} // namespace

namespace {

// The settings are written as the window closes, while it can still show a failure; destroying
// a window writes nothing and opens no box.
TEST(WindowEnd, ClosingSavesTheSettingsAndDestroyingSavesNothing)
{
    // Declared before the windows and so destroyed after them: the services they were given and
    // the store stay in place until both are gone.
    const corvane::test::TestHome home;
    const auto typeAuthorId = [](MainWindow& window) {
        Control<QLineEdit>(window, "txtAuthorID")->setText(QStringLiteral("4711"));
    };
    {
        // Lives only in this block and is destroyed at its end without close() having been called.
        MainWindow window(corvane::RegionalSettings::EnglishUnitedStates(), home.services());
        window.loadSettings();
        typeAuthorId(window);
    }
    // Shows that destroying wrote nothing, and also that the store is still empty for the second
    // window. The value found at the end can then come only from that one.
    EXPECT_EQ(home.storedFields().authorId, "");

    MainWindow window(corvane::RegionalSettings::EnglishUnitedStates(), home.services());
    window.loadSettings();
    typeAuthorId(window);
    window.show();
    // close() returns false if the window refuses to close. The store is read while the window
    // object still exists, so its destructor cannot have written the value.
    ASSERT_TRUE(window.close());
    EXPECT_EQ(home.storedFields().authorId, "4711");
}

} // namespace
