// SPDX-License-Identifier: GPL-3.0-or-later
// The status bar's panels, and Scrub, Clear and Esc through the window.
#include "WindowControls.h"
#include "WindowTest.h"

#include <QAction>
#include <QImage>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <cstdlib>

using namespace windowtest;

namespace {

/// The design's 8-point text for as long as it lives, at which the bar has the design's height.
struct DesignFont
{
    DesignFont()
    {
        QFont text = desktop;
        text.setPointSize(8);
        QApplication::setFont(text);
    }
    ~DesignFont() { QApplication::setFont(desktop); }
    const QFont desktop = QApplication::font();
};

TEST(StatusPanels, TextAndGaugeStates)
{
    const DesignFont designFont;
    StatusPanels bar;
    bar.resize(650, 20);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));

    bar.SetStatusText("Loading Events");
    EXPECT_EQ(bar.statusText(), QStringLiteral("Loading Events"));
    bar.SetStatusText("Gr\xc3\xbc\xc3\x9f"
                      "e");
    EXPECT_EQ(bar.statusText(), QString::fromUtf8("Grüße"));

    bar.SetGaugePosition(40);
    EXPECT_FALSE(bar.isGaugeVisible());
    bar.ShowGauge();
    // The position keeps its last value across hiding and showing.
    EXPECT_TRUE(bar.isGaugeVisible());
    EXPECT_EQ(bar.gaugePosition(), 40);
    bar.HideGauge();
    EXPECT_FALSE(bar.isGaugeVisible());
    EXPECT_EQ(bar.gaugePosition(), 40);
    bar.SetGaugePosition(250);
    EXPECT_EQ(bar.gaugePosition(), 100);
}

/// Whether a pixel of the gauge is the highlight colour the style fills its bar with (shaded a
/// little, as styles draw it).
bool isHighlight(const QColor& pixel, const QColor& highlight)
{
    return std::abs(pixel.red() - highlight.red()) < 48 && std::abs(pixel.green() - highlight.green()) < 48 &&
           std::abs(pixel.blue() - highlight.blue()) < 48;
}

/// What panel 1 shows: the share of its width that is filled with the highlight colour, on a
/// line near the top of the gauge, above the percent text.
double filledShare(StatusPanels& bar)
{
    auto* gauge = bar.findChild<QProgressBar*>();
    const QImage image = bar.grab().toImage();
    const QColor highlight = bar.palette().color(QPalette::Highlight);
    const QRect area(gauge->mapTo(&bar, QPoint(0, 0)), gauge->size());
    const int y = area.top() + area.height() / 4;
    int filled = 0;
    int width = 0;
    for (int x = area.left() + 3; x < area.right() - 2; ++x) {
        ++width;
        if (isHighlight(image.pixelColor(x, y), highlight)) {
            ++filled;
        }
    }
    return static_cast<double>(filled) / width;
}

TEST(StatusPanels, GaugeDrawsItsBarOnlyWhileShown)
{
    const DesignFont designFont;
    StatusPanels bar;
    bar.resize(775, 20);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    bar.ShowGauge();
    bar.SetGaugePosition(50);
    EXPECT_NEAR(filledShare(bar), 0.5, 0.06);
    bar.SetGaugePosition(100);
    EXPECT_NEAR(filledShare(bar), 1.0, 0.06);
    bar.HideGauge();
    EXPECT_EQ(filledShare(bar), 0.0);
}

class ListTest : public WindowTest
{
protected:
    void loadFour()
    {
        const QString block =
            utcLine(1, 1) + "\n" + utcLine(1, 2) + "\n" + utcLine(1, 3) + "\n" + utcLine(1, 4);
        setClipboardText(block);
        form->onMenuAboutToShow();
        Control<QAction>(*form, "mnuPasteEvents")->trigger();
        ASSERT_EQ(model().rowCount(), 4);
        Control<EventListView>(*form, "lvEvents")->selectionModel()->clear();
        Control<EventListView>(*form, "lvEvents")->setCurrentIndex(QModelIndex());
    }
    void setChecked(int row, bool checked)
    {
        model().setData(model().index(row, 0), checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }
};

TEST_F(ListTest, ScrubRemovesUncheckedRowsWithAFallingGauge)
{
    loadFour();
    const std::vector<std::string> before = dateTimes();
    setChecked(1, false);
    setChecked(2, false);
    StatusRecorder status(Control<StatusPanels>(*form, "StatusBar"));
    Control<QPushButton>(*form, "btnScrub")->click();

    EXPECT_EQ(dateTimes(), (std::vector<std::string>{before[0], before[3]}));
    EXPECT_EQ(status.positions, (std::vector<int>{0, 75, 50, 25, 0, 100}));
    EXPECT_EQ(status.texts, (std::vector<std::string>{"Removing Non Send Events", "2 Events Removed"}));
    EXPECT_EQ(status.events, (std::vector<std::string>{"show", "hide"}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // An empty list: nothing is divided, the count is 0.
    Control<QPushButton>(*form, "btnClear")->click();
    Control<QPushButton>(*form, "btnScrub")->click();
    EXPECT_EQ(Control<StatusPanels>(*form, "StatusBar")->statusText(), QStringLiteral("0 Events Removed"));
    EXPECT_FALSE(Control<StatusPanels>(*form, "StatusBar")->isGaugeVisible());
}

TEST_F(ListTest, EscapeClearsFromAnEditBoxAndFromTheList)
{
    loadFour();
    Control<StatusPanels>(*form, "StatusBar")->SetStatusText("kept");
    Control<QLineEdit>(*form, "txtAuthorID")->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), Control<QLineEdit>(*form, "txtAuthorID"));
    QTest::keyClick(Control<QLineEdit>(*form, "txtAuthorID"), Qt::Key_Escape);
    EXPECT_EQ(model().rowCount(), 0);
    // Clear changes nothing else.
    EXPECT_EQ(Control<StatusPanels>(*form, "StatusBar")->statusText(), QStringLiteral("kept"));
    EXPECT_EQ(model().headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Date/Time (UTC)"));

    loadFour();
    Control<EventListView>(*form, "lvEvents")->setFocus();
    QTest::keyClick(Control<EventListView>(*form, "lvEvents"), Qt::Key_Escape);
    EXPECT_EQ(model().rowCount(), 0);
}

TEST_F(ListTest, EnterStartsNothing)
{
    loadFour();
    Control<QLineEdit>(*form, "txtHost")->setFocus();
    StatusRecorder status(Control<StatusPanels>(*form, "StatusBar"));
    QTest::keyClick(Control<QLineEdit>(*form, "txtHost"), Qt::Key_Return);
    Control<EventListView>(*form, "lvEvents")->setFocus();
    QTest::keyClick(Control<EventListView>(*form, "lvEvents"), Qt::Key_Return);
    EXPECT_TRUE(status.empty());
    EXPECT_EQ(model().rowCount(), 4);
}

TEST_F(ListTest, CheckOnTheFocusedRowReachesTheSelection)
{
    loadFour();
    QItemSelectionModel* selection = Control<EventListView>(*form, "lvEvents")->selectionModel();
    for (int row : {0, 1, 2}) {
        selection->select(model().index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    selection->setCurrentIndex(model().index(1, 0), QItemSelectionModel::NoUpdate);
    Control<EventListView>(*form, "lvEvents")->setFocus();
    // Space on the focused row toggles its box, as the user does it.
    QTest::keyClick(Control<EventListView>(*form, "lvEvents"), Qt::Key_Space);
    std::vector<bool> sent;
    for (const corvane::EventRow& row : model().rows()) {
        sent.push_back(row.send());
    }
    EXPECT_EQ(sent, (std::vector<bool>{false, false, false, true}));

    // A change on a row that is not focused stays on that row.
    setChecked(3, false);
    setChecked(3, true);
    sent.clear();
    for (const corvane::EventRow& row : model().rows()) {
        sent.push_back(row.send());
    }
    EXPECT_EQ(sent, (std::vector<bool>{false, false, false, true}));
}

} // namespace
