// SPDX-License-Identifier: GPL-3.0-or-later
#include "EventListView.h"

#include "EventListModel.h"
#include "EventListTestSupport.h"
#include "FontScale.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QHeaderView>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

using testsupport::ColumnTexts;
using testsupport::RowWithCell;
using testsupport::SendFlags;

namespace {

/// Eight rows "P0".."P7" (in the Proto column) in a shown view, the check events routed to the
/// propagation the way the window routes them.
class EventListViewTest : public ::testing::Test
{
protected:
    // Rows go in before the view gets the model, so the view starts out with all eight. The window
    // has to be exposed before a test runs, since the tests click at positions taken from the
    // view's and header's real geometry. The fatal assertion here keeps a test body from running
    // on a window that never appeared.
    void SetUp() override
    {
        // Row i holds "P" plus i, so until a sort or scrub moves rows, the digit is also the row
        // number.
        for (int i = 0; i < 8; ++i) {
            const std::string proto = std::string("P").append(std::to_string(i));
            m_model->AppendRow(RowWithCell(EventListModel::ColProto, proto));
        }
        m_view.setModel(m_model.get());
        // The fixture makes this connection itself, and the carry-over tests rely on it: the model
        // reports the checked row, and the view passes the change on to the selection.
        QObject::connect(m_model.get(), &EventListModel::itemChecked, &m_view,
                         &EventListView::PropagateCheck);
        m_view.resize(700, 400);
        m_view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view));
    }

    // Replaces the selection with exactly these rows. The Rows flag widens each index to its whole
    // row, which selectedRows() needs in order to report it. The current index stays where it was.
    void Select(std::initializer_list<int> rows)
    {
        m_view.selectionModel()->clearSelection();
        for (const int row : rows) {
            m_view.selectionModel()->select(m_model->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // NoUpdate moves the current index without touching the selection, so a test can focus a row
    // outside the selection, such as row 5 while 1 and 2 are selected.
    void Focus(int row)
    {
        m_view.selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::NoUpdate);
    }

    // Clicks the middle of the row's check box in viewport coordinates. A failed assertion leaves
    // only this helper; the calling test goes on without the click.
    void ClickBox(int row)
    {
        const QRect box = m_view.CheckBoxRect(m_model->index(row, 0));
        ASSERT_TRUE(box.isValid());
        QTest::mouseClick(m_view.viewport(), Qt::LeftButton, {}, box.center());
    }

    std::vector<int> SelectedRows() const
    {
        std::vector<int> rows;
        for (const QModelIndex& index : m_view.selectionModel()->selectedRows()) {
            rows.push_back(index.row());
        }
        // The selection model lists rows in the order of its selection ranges, so they are sorted
        // to compare with a plain ascending list.
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // Expected check flags for the fixture's eight rows: the listed rows get the opposite of
    // `others`. AllExcept({1, 2, 5}, false) is true at 1, 2 and 5 and false elsewhere. Rows must
    // lie in 0 to 7, as the index is not checked.
    std::vector<bool> AllExcept(std::initializer_list<int> rows, bool others = true)
    {
        std::vector<bool> flags(8, others);
        for (const int row : rows) {
            flags[static_cast<std::size_t>(row)] = !others;
        }
        return flags;
    }

    // Declared before the tester and the view because both use it: members are built in this order
    // and destroyed in reverse, so the model outlives them.
    std::unique_ptr<EventListModel> m_model = testsupport::MakeUsModel();
    // Watches the model from before the first append. In Fatal mode a broken model rule ends the
    // test program instead of just failing one test.
    QAbstractItemModelTester m_tester{m_model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal};
    EventListView m_view;
};

TEST_F(EventListViewTest, IsAReportViewWithTheColumnWidthsAndTheArrowOnSend)
{
    EXPECT_FALSE(m_view.rootIsDecorated());
    EXPECT_TRUE(m_view.uniformRowHeights());
    EXPECT_EQ(m_view.selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(m_view.selectionBehavior(), QAbstractItemView::SelectRows);
    // With sorting enabled, QTreeView would call sort() on the model itself at a header click.
    // Here the model holds the sort column and direction, and the header only shows them.
    EXPECT_FALSE(m_view.isSortingEnabled());
    const QHeaderView* header = m_view.header();
    std::vector<int> widths;
    for (int column = 0; column < header->count(); ++column) {
        widths.push_back(header->sectionSize(column));
        EXPECT_EQ(header->sectionResizeMode(column), QHeaderView::Interactive);
    }
    // The design's widths at an 8-point font, grown with the font.
    std::vector<int> designed;
    // One width for each column from left to right. Comparing whole vectors also pins the number
    // of columns at seven.
    for (int width : {60, 155, 50, 100, 70, 100, 70}) {
        designed.push_back(Scaled(width, m_view.font()));
    }
    EXPECT_EQ(widths, designed);
    EXPECT_TRUE(header->sectionsClickable());
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), EventListModel::ColSend);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST_F(EventListViewTest, UncheckingTheFocusedRowCarriesOverToTheSelection)
{
    Select({1, 2, 3});
    Focus(2);

    // Row 2 is both focused and selected, so unchecking it takes rows 1 and 3 along.
    ClickBox(2);
    EXPECT_EQ(SendFlags(*m_model), AllExcept({1, 2, 3}));
    // The click on the box leaves selection and focus alone.
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(m_view.currentIndex().row(), 2);

    // Row 4 is not focused: it changes alone.
    ClickBox(4);
    EXPECT_EQ(SendFlags(*m_model), AllExcept({1, 2, 3, 4}));
    EXPECT_EQ(m_view.currentIndex().row(), 2);
}

TEST_F(EventListViewTest, CheckingTheFocusedUnselectedRowChecksTheSelection)
{
    // Starts from all rows unchecked, so that the first Space turns checks on. The column 0
    // indexes serve only to name rows 0 to 7.
    QItemSelection all(m_model->index(0, 0), m_model->index(7, 0));
    m_model->SetChecked(all, false);
    Select({1, 2});
    Focus(5);

    // Space toggles the focused row 5, and the selected rows 1 and 2 take its new state although
    // row 5 is not among them.
    QTest::keyClick(&m_view, Qt::Key_Space);

    EXPECT_EQ(SendFlags(*m_model), AllExcept({1, 2, 5}, false));
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 2}));

    // Space again unchecks them all the same way.
    QTest::keyClick(&m_view, Qt::Key_Space);
    EXPECT_EQ(SendFlags(*m_model), std::vector<bool>(8, false));
}

TEST_F(EventListViewTest, HeaderClicksSortAndMoveTheArrow)
{
    QHeaderView* header = m_view.header();
    // Aims at the middle of the section, since a press near the edge of an interactive section
    // would start a resize. sectionViewportPosition allows for horizontal scrolling.
    const auto clickHeader = [&](int column) {
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    };

    clickHeader(EventListModel::ColProto);
    EXPECT_EQ(m_model->sortColumn(), EventListModel::ColProto);
    EXPECT_EQ(m_model->sortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(header->sortIndicatorSection(), EventListModel::ColProto);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(ColumnTexts(*m_model, EventListModel::ColProto).front(), "P7");

    clickHeader(EventListModel::ColProto);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(ColumnTexts(*m_model, EventListModel::ColProto).front(), "P0");

    // A newly clicked column starts descending, even though the last sort was ascending.
    clickHeader(EventListModel::ColSend);
    EXPECT_EQ(header->sortIndicatorSection(), EventListModel::ColSend);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST_F(EventListViewTest, SortAndScrubKeepSelectionAndFocusOnTheirRows)
{
    Select({2, 5, 6});
    Focus(5);
    m_model->ClickHeader(EventListModel::ColProto); // P7 .. P0: P5 goes to row 2
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 2, 5}));
    EXPECT_EQ(m_view.currentIndex().row(), 2);
    EXPECT_EQ(m_view.currentIndex().siblingAtColumn(EventListModel::ColProto).data().toString(), "P5");

    // Uncheck P7, P6 and P4 (rows 0, 1, 3), then scrub.
    QItemSelection gone;
    for (const int row : {0, 1, 3}) {
        gone.select(m_model->index(row, 0), m_model->index(row, 0));
    }
    m_model->SetChecked(gone, false);
    testsupport::RecordingStatus status;
    m_model->ScrubUnchecked(status);

    EXPECT_EQ(ColumnTexts(*m_model, EventListModel::ColProto),
              (std::vector<std::string>{"P5", "P3", "P2", "P1", "P0"}));
    // P5 is now row 0 and P2 row 2. P6 was selected too, but left with the scrub.
    EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 2}));
    EXPECT_EQ(m_view.currentIndex().row(), 0);
}

// Past a thousand cells the selection model keeps "everything selected" as a bare row count;
// a Scrub that removes rows must not lose it, nor a selection of part of such a list.
TEST(EventListViewLarge, ScrubKeepsTheSelectionOfALongList)
{
    // At seven columns this makes 21,000 cells. The two blocks below have 1100 and 500 rows, or
    // 7700 and 3500 cells, so each is past a thousand by itself.
    constexpr int kRows = 3000;
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> selected; // row spans, both ends included; empty: Ctrl+A
    };
    const std::vector<Case> cases = {
        {"Ctrl+A", {}},
        {"two blocks", {{100, 1199}, {2500, 2999}}},
    };
    for (const Case& c : cases) {
        auto model = testsupport::MakeUsModel();
        for (int i = 0; i < kRows; ++i) {
            // The source port records the row's original number, which still identifies it after
            // the scrub has shifted the rows.
            model->AppendRow(RowWithCell(EventListModel::ColSrcPort, std::to_string(i)));
        }
        EventListView view;
        view.setModel(model.get());
        view.resize(700, 400);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        std::vector<bool> wasSelected(kRows, c.selected.empty());
        if (c.selected.empty()) {
            view.setFocus();
            QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
        } else {
            for (const auto& [top, bottom] : c.selected) {
                view.selectionModel()->select(QItemSelection(model->index(top, 0), model->index(bottom, 0)),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
                // `bottom` is included in the span, while std::fill stops before its end, hence
                // the + 1.
                std::fill(wasSelected.begin() + top, wasSelected.begin() + bottom + 1, true);
            }
        }
        // Every third row goes, in runs of one, and the first and the last row too.
        QItemSelection gone;
        std::vector<bool> stays(kRows, true);
        for (int row = 0; row < kRows; ++row) {
            // Row 2999 is not a multiple of 3, so the last row has to be named separately; row 0
            // is covered by the first condition.
            if (row % 3 == 0 || row == kRows - 1) {
                gone.select(model->index(row, 0), model->index(row, 0));
                stays[static_cast<std::size_t>(row)] = false;
            }
        }
        model->SetChecked(gone, false);
        testsupport::RecordingStatus status;
        model->ScrubUnchecked(status);
        // Lets work queued by the scrub finish before the selection is read.
        QCoreApplication::processEvents();

        std::vector<std::string> expected;
        for (int row = 0; row < kRows; ++row) {
            if (stays[static_cast<std::size_t>(row)] && wasSelected[static_cast<std::size_t>(row)]) {
                expected.push_back(std::to_string(row));
            }
        }
        std::vector<std::string> selected;
        for (const QModelIndex& index : view.selectionModel()->selectedRows(EventListModel::ColSrcPort)) {
            selected.push_back(index.data().toString().toStdString());
        }
        // Sorted by number, because as text "10" would come before "9" while `expected` was built
        // in row order.
        std::sort(selected.begin(), selected.end(),
                  [](const std::string& a, const std::string& b) { return std::stoi(a) < std::stoi(b); });
        // 1000 multiples of 3 and the last row are gone: 3000 - 1000 - 1 = 1999.
        ASSERT_EQ(model->rowCount(), kRows - kRows / 3 - 1) << c.name;
        EXPECT_EQ(selected.size(), expected.size()) << c.name;
        EXPECT_EQ(selected, expected) << c.name;
    }
}

TEST_F(EventListViewTest, BracketFreezesDrawingUntilTheLastClose)
{
    // The brackets nest. After two opens the first close must leave drawing frozen, and the row
    // appended in between must still be there at the end.
    m_model->BeginListUpdate();
    m_model->BeginListUpdate();
    EXPECT_FALSE(m_view.updatesEnabled());
    m_model->AppendRow(RowWithCell(EventListModel::ColProto, "P8"));
    m_model->EndListUpdate();
    EXPECT_FALSE(m_view.updatesEnabled());
    m_model->EndListUpdate();
    EXPECT_TRUE(m_view.updatesEnabled());
    EXPECT_EQ(m_view.model()->rowCount(), 9);
}

TEST_F(EventListViewTest, TipShowsOnlyACutOffText)
{
    const std::string longIp = "2001:db8:85a3:1234:5678:8a2e:370:7334";
    m_model->AppendRow(RowWithCell(EventListModel::ColSrcIp, longIp));
    // The fixture fills rows 0 to 7, so the appended row is row 8.
    const QModelIndex cell = m_model->index(8, EventListModel::ColSrcIp);
    EXPECT_EQ(m_view.CutOffText(cell).toStdString(), longIp);
    EXPECT_TRUE(m_view.CutOffText(m_model->index(0, EventListModel::ColProto)).isEmpty());
    EXPECT_TRUE(m_view.CutOffText(m_model->index(0, EventListModel::ColSend)).isEmpty());

    // The answer depends on the current column width: at 600 pixels the same address fits, so
    // there is nothing left to show.
    m_view.header()->resizeSection(EventListModel::ColSrcIp, 600);
    EXPECT_TRUE(m_view.CutOffText(cell).isEmpty());
}

} // namespace
