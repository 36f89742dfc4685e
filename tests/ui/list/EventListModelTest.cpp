// SPDX-License-Identifier: GPL-3.0-or-later
#include "EventListModel.h"

#include "EventListTestSupport.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using testsupport::ColumnTexts;
using testsupport::MakeRow;
using testsupport::RecordingStatus;
using testsupport::RowWithCell;
using testsupport::SendFlags;

namespace {

// Checks the event list's model directly, with no window or view: rows go in through the model's
// own calls, and the tests compare its rows, its sort state and the signals it sent. Each test
// gets a fresh model with United States settings and collation, so the expected orders don't
// depend on the machine. Qt's model tester listens to that model throughout and aborts the run on
// an inconsistent change, so a test can fail in the middle of a model call and not just at an
// expectation. Signal spies are mostly created after the setup, which keeps their counts to the
// step under test. The scrub and column sort tests are driven by tables of cases.
class EventListModelTest : public ::testing::Test
{
protected:
    std::unique_ptr<EventListModel> m_model = testsupport::MakeUsModel();
    // Must stay declared after the model: it is built from the model's pointer, and members are
    // destroyed in reverse order, so the tester goes while the model still exists.
    QAbstractItemModelTester m_tester{m_model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal};

    // Appends one row per text at the bottom. The rows differ in Proto alone, so a test can tell
    // them apart by that column. They are checked unless told otherwise, which several tests rely
    // on.
    void AppendProtos(std::initializer_list<std::string_view> protos, bool send = true)
    {
        for (const std::string_view proto : protos) {
            m_model->AppendRow(RowWithCell(EventListModel::ColProto, proto, send));
        }
    }
};

TEST_F(EventListModelTest, StartsEmptySortedBySendDescendingWithTheCaptions)
{
    EXPECT_EQ(m_model->rowCount(), 0);
    EXPECT_EQ(m_model->columnCount(), 7);
    EXPECT_EQ(m_model->sortColumn(), EventListModel::ColSend);
    EXPECT_EQ(m_model->sortOrder(), Qt::DescendingOrder);
    EXPECT_FALSE(m_model->isUpdating());
    QStringList captions;
    for (int column = 0; column < m_model->columnCount(); ++column) {
        captions << m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    EXPECT_EQ(captions,
              QStringList({"Send", "Date/Time", "Proto", "Src IP", "Src Port", "Dest IP", "Dest Port"}));

    // The caption can change while a view is showing it, so the model has to announce the new
    // text; without the signal a header would keep the old one.
    QSignalSpy headerSpy(m_model.get(), &QAbstractItemModel::headerDataChanged);
    m_model->SetDateTimeCaption("Date/Time (UTC)");
    EXPECT_EQ(m_model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Date/Time (UTC)");
    EXPECT_EQ(headerSpy.count(), 1);
}

TEST_F(EventListModelTest, ShowsTheCheckBoxInSendAndTheTextsInTheOtherColumns)
{
    m_model->AppendRow(
        MakeRow(true, {"3/14/2006 09:05:31.750", "TCP", "192.0.2.7", "4321", "10.0.0.2", "80"}));
    m_model->AppendRow(
        MakeRow(false, {"3/14/2006 09:05:32.000", "UDP", "192.0.2.8", "53", "10.0.0.2", "137"}));
    const QModelIndex send = m_model->index(0, EventListModel::ColSend);
    EXPECT_EQ(send.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(m_model->index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // The check state alone stands for the flag. A display text here would be drawn beside the
    // box.
    EXPECT_TRUE(send.data(Qt::DisplayRole).toString().isEmpty());
    EXPECT_TRUE(m_model->flags(send) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(m_model->flags(m_model->index(0, 1)) & Qt::ItemIsUserCheckable);
    QStringList texts;
    for (int column = 1; column < 7; ++column) {
        // Read from the second row, whose texts differ from the first row's in all columns but
        // Dest IP, so a mix-up of rows would show.
        texts << m_model->index(1, column).data().toString();
    }
    EXPECT_EQ(texts, QStringList({"3/14/2006 09:05:32.000", "UDP", "192.0.2.8", "53", "10.0.0.2", "137"}));
    // The role must give an invalid value outside Send, not Unchecked: Qt's item delegate draws a
    // check box for any valid check state.
    EXPECT_FALSE(m_model->index(0, 2).data(Qt::CheckStateRole).isValid());
}

TEST_F(EventListModelTest, ReportsOnlyRealCheckChangesByTheUser)
{
    AppendProtos({"TCP", "UDP"});
    QSignalSpy checkedSpy(m_model.get(), &EventListModel::itemChecked);
    // The second row, so that the row number in the signal is 1 and can't be confused with a
    // default of 0. It starts checked, which makes the first Unchecked below a real change.
    const QModelIndex box = m_model->index(1, EventListModel::ColSend);

    // The result tells whether the model accepted the edit, not whether anything changed: setting
    // the same state again also returns true but sends no signal.
    EXPECT_TRUE(m_model->setData(box, Qt::Unchecked, Qt::CheckStateRole));
    ASSERT_EQ(checkedSpy.count(), 1);
    EXPECT_EQ(checkedSpy.at(0).at(0).toInt(), 1);
    EXPECT_FALSE(checkedSpy.at(0).at(1).toBool());
    // The signal carries the row and its new state, and the stored row has to agree with it.
    EXPECT_FALSE(m_model->rows()[1].send());

    // The state it already has: no event.
    EXPECT_TRUE(m_model->setData(box, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(checkedSpy.count(), 1);
    // Texts are not editable.
    EXPECT_FALSE(m_model->setData(m_model->index(1, 2), "ICMP", Qt::EditRole));
    EXPECT_EQ(m_model->index(1, 2).data().toString(), "UDP");
}

// The text that tells how many rows went is the Scrub handler's (the window's tests).
struct ScrubCase
{
    // Becomes the last part of the test's name, so it must be unique within the suite and hold
    // only letters and digits.
    const char* name;
    // The Send flags of the rows to build, top first. At most five, since the test has five Proto
    // labels to hand out.
    std::vector<bool> flags;
    std::vector<std::string> remaining; // Proto texts left, top first
    // What the status sink must receive, in this exact order, written the way RecordingStatus
    // records it.
    std::vector<std::string> calls;
};

// GoogleTest finds this through the argument's namespace and prints the case's name on a failure
// instead of the raw bytes of the struct.
void PrintTo(const ScrubCase& scrub, std::ostream* out)
{
    *out << scrub.name;
}

// Takes the model and its tester from the fixture and adds GetParam() for the table of cases.
class ScrubTest : public EventListModelTest, public ::testing::WithParamInterface<ScrubCase>
{
};

TEST_P(ScrubTest, RemovesTheUncheckedRowsWithAFallingGauge)
{
    const ScrubCase& scrub = GetParam();
    const std::vector<std::string> protos{"P0", "P1", "P2", "P3", "P4"};
    for (std::size_t i = 0; i < scrub.flags.size(); ++i) {
        // The label follows the position, P0 for the first row, so the remaining texts show which
        // rows were kept and that their order held.
        m_model->AppendRow(RowWithCell(EventListModel::ColProto, protos[i], scrub.flags[i]));
    }
    // Created after the appends, so the two signals expected below belong to the scrub alone.
    QSignalSpy bracketSpy(m_model.get(), &EventListModel::listUpdateBracketChanged);
    RecordingStatus status;

    const std::size_t removed = m_model->ScrubUnchecked(status);

    EXPECT_EQ(status.calls, scrub.calls);
    EXPECT_EQ(ColumnTexts(*m_model, EventListModel::ColProto), scrub.remaining);
    EXPECT_EQ(m_model->rowCount(), static_cast<int>(scrub.remaining.size()));
    // The count returned is of rows removed, not kept: with two of four rows unchecked it is 4 - 2
    // = 2.
    EXPECT_EQ(removed, scrub.flags.size() - scrub.remaining.size());
    // The rows went inside one bracket, which is closed again.
    ASSERT_EQ(bracketSpy.count(), 2);
    EXPECT_TRUE(bracketSpy.at(0).at(0).toBool());
    EXPECT_FALSE(bracketSpy.at(1).at(0).toBool());
    EXPECT_FALSE(m_model->isUpdating());
}

// The gauge shows the share of rows still to be looked at, in whole percent rounded down: with
// three rows 2/3 gives 66, 1/3 gives 33, then 0. It steps for kept rows as well as removed ones,
// so AllChecked and NoneChecked expect the same calls. The closing 100 comes even for an empty
// list, which has no steps between the text and that call.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScrubTest,
    ::testing::Values(
        ScrubCase{"Empty", {}, {}, {"text:Removing Non Send Events", "gauge:100"}},
        ScrubCase{"AllChecked",
                  {true, true, true},
                  {"P0", "P1", "P2"},
                  {"text:Removing Non Send Events", "gauge:66", "gauge:33", "gauge:0", "gauge:100"}},
        ScrubCase{"NoneChecked",
                  {false, false, false},
                  {},
                  {"text:Removing Non Send Events", "gauge:66", "gauge:33", "gauge:0", "gauge:100"}},
        ScrubCase{
            "MiddleTwoUnchecked",
            {true, false, false, true},
            {"P0", "P3"},
            {"text:Removing Non Send Events", "gauge:75", "gauge:50", "gauge:25", "gauge:0", "gauge:100"}},
        ScrubCase{"Alternating",
                  {false, true, false, true, false},
                  {"P1", "P3"},
                  {"text:Removing Non Send Events", "gauge:80", "gauge:60", "gauge:40", "gauge:20", "gauge:0",
                   "gauge:100"}}),
    [](const ::testing::TestParamInfo<ScrubCase>& info) { return std::string(info.param.name); });

TEST_F(EventListModelTest, ClearRemovesEveryRowAndKeepsSortStateAndCaption)
{
    AppendProtos({"TCP", "UDP", "ICMP"});
    // Moves the sort away from its starting column, Send, so that a Clear that put the defaults
    // back would be noticed below.
    m_model->ClickHeader(EventListModel::ColProto);
    m_model->SetDateTimeCaption("Date/Time (UTC)");
    QSignalSpy resetSpy(m_model.get(), &QAbstractItemModel::modelReset);

    m_model->Clear();

    EXPECT_EQ(m_model->rowCount(), 0);
    // The two counts are different things: RowCount() is what the model holds, rowCount() what the
    // views have been told of. Both must be 0 after a clear.
    EXPECT_EQ(m_model->RowCount(), 0u);
    // Views learn of the clear through one reset and not through a removal per row.
    EXPECT_EQ(resetSpy.count(), 1);
    EXPECT_EQ(m_model->sortColumn(), EventListModel::ColProto);
    EXPECT_EQ(m_model->sortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(m_model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Date/Time (UTC)");

    // The emptied list takes rows as before.
    AppendProtos({"UDP"});
    EXPECT_EQ(m_model->rowCount(), 1);
}

TEST_F(EventListModelTest, BracketDefersRowsAndTheResortToTheLastClose)
{
    // A list sorted by Proto ascending; a load adds rows at the bottom and asks for a re-sort.
    AppendProtos({"UDP", "ICMP"});
    // The first click on a new column sorts descending, the second turns it to ascending.
    m_model->ClickHeader(EventListModel::ColProto);
    m_model->ClickHeader(EventListModel::ColProto);
    ASSERT_EQ(ColumnTexts(*m_model, EventListModel::ColProto), (std::vector<std::string>{"ICMP", "UDP"}));
    QSignalSpy insertSpy(m_model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy layoutSpy(m_model.get(), &QAbstractItemModel::layoutChanged);
    QSignalSpy bracketSpy(m_model.get(), &EventListModel::listUpdateBracketChanged);

    // Opened twice on purpose: brackets nest, and only the close that matches the first open may
    // release the changes.
    m_model->BeginListUpdate();
    m_model->BeginListUpdate();
    AppendProtos({"TCP", "AH", "GRE", "ESP"});
    // The loading pass takes back a declined row right after appending it.
    m_model->RemoveRow(m_model->RowCount() - 1);
    // Inside a bracket this only marks a sort as due. Sorting now would move rows the views have
    // not been told about.
    m_model->ResortList();
    // Two rows from before, four appended and one taken back: 2 + 4 - 1 = 5.
    EXPECT_EQ(m_model->RowCount(), 5u);
    EXPECT_EQ(m_model->rowCount(), 2); // the views see no row before the last close
    m_model->EndListUpdate();
    EXPECT_TRUE(m_model->isUpdating());
    EXPECT_EQ(m_model->rowCount(), 2);
    EXPECT_EQ(insertSpy.count(), 0);
    EXPECT_EQ(layoutSpy.count(), 0);
    // The rows themselves can be read at once, in the order they were added; just the views' count
    // and the signals wait.
    EXPECT_EQ(ColumnTexts(*m_model, EventListModel::ColProto),
              (std::vector<std::string>{"ICMP", "UDP", "TCP", "AH", "GRE"}));

    // The last close first announces the three new rows, then sorts. The model tester checks both
    // steps, so the count the views see has to match the rows at each signal.
    m_model->EndListUpdate();

    EXPECT_FALSE(m_model->isUpdating());
    EXPECT_EQ(m_model->rowCount(), 5);
    EXPECT_EQ(insertSpy.count(), 1); // one insertion for all the rows of the load
    EXPECT_EQ(layoutSpy.count(), 1); // and one sort
    EXPECT_EQ(ColumnTexts(*m_model, EventListModel::ColProto),
              (std::vector<std::string>{"AH", "GRE", "ICMP", "TCP", "UDP"}));
    // Only the outermost open and close are signalled; the inner pair changes nothing for a
    // listener.
    EXPECT_EQ(bracketSpy.count(), 2);

    // An extra close keeps the count at 0 and does nothing; the next bracket works as usual.
    m_model->EndListUpdate();
    // A count that fell to -1 here would be brought back only to 0 by the next open, and the list
    // would then not count as updating.
    EXPECT_FALSE(m_model->isUpdating());
    m_model->BeginListUpdate();
    EXPECT_TRUE(m_model->isUpdating());
    // Sorted by Proto ascending, ARP would stand between AH and GRE. Finding it last shows that
    // the earlier request for a sort was used up and did not carry over into this bracket.
    AppendProtos({"ARP"});
    m_model->EndListUpdate();
    // No re-sort was asked for: the row stays at the bottom.
    EXPECT_EQ(ColumnTexts(*m_model, EventListModel::ColProto).back(), "ARP");
}

TEST_F(EventListModelTest, ResortOutsideABracketSortsAtOnce)
{
    m_model->ClickHeader(EventListModel::ColProto); // descending
    // Rows are not sorted in as they arrive, even with a sort column set; they stay in the order
    // added until a sort is asked for.
    AppendProtos({"ICMP", "UDP", "TCP"});
    EXPECT_EQ(ColumnTexts(*m_model, EventListModel::ColProto),
              (std::vector<std::string>{"ICMP", "UDP", "TCP"}));
    m_model->ResortList();
    EXPECT_EQ(ColumnTexts(*m_model, EventListModel::ColProto),
              (std::vector<std::string>{"UDP", "TCP", "ICMP"}));
}

TEST_F(EventListModelTest, RemoveRowOutsideABracketAndOutOfRange)
{
    AppendProtos({"TCP", "UDP", "ICMP"});
    QSignalSpy removeSpy(m_model.get(), &QAbstractItemModel::rowsRemoved);
    m_model->RemoveRow(1);
    // Two rows are left, so 7 is past the end: the call is ignored and sends no signal, and the
    // count stays at the one real removal.
    m_model->RemoveRow(7);
    EXPECT_EQ(removeSpy.count(), 1);
    EXPECT_EQ(ColumnTexts(*m_model, EventListModel::ColProto), (std::vector<std::string>{"TCP", "ICMP"}));
}

TEST_F(EventListModelTest, HeaderClicksSortDescendingFirstThenToggle)
{
    for (const auto& [destIp, destPort] : std::vector<std::pair<std::string_view, std::string_view>>{
             {"10.0.0.1", "137"}, {"9.0.0.1", "80"}, {"192.168.0.1", "1025"}}) {
        m_model->AppendRow(
            MakeRow(true, {"1/1/2007 00:00:00.000", "UDP", "192.0.2.1", "1024", destIp, destPort}));
    }
    QSignalSpy indicatorSpy(m_model.get(), &EventListModel::sortIndicatorChanged);

    // Ports sort by value, so descending gives 1025, 137, 80. Compared as texts, descending would
    // give 80, 137, 1025, the opposite order.
    m_model->ClickHeader(EventListModel::ColDestPort);
    EXPECT_EQ(ColumnTexts(*m_model, EventListModel::ColDestPort),
              (std::vector<std::string>{"1025", "137", "80"}));
    EXPECT_EQ(m_model->sortOrder(), Qt::DescendingOrder);

    m_model->ClickHeader(EventListModel::ColDestPort);
    EXPECT_EQ(ColumnTexts(*m_model, EventListModel::ColDestPort),
              (std::vector<std::string>{"80", "137", "1025"}));
    EXPECT_EQ(m_model->sortOrder(), Qt::AscendingOrder);

    m_model->ClickHeader(EventListModel::ColDestIp);
    EXPECT_EQ(ColumnTexts(*m_model, EventListModel::ColDestIp),
              (std::vector<std::string>{"9.0.0.1", "192.168.0.1", "10.0.0.1"}));
    EXPECT_EQ(m_model->sortColumn(), EventListModel::ColDestIp);
    EXPECT_EQ(m_model->sortOrder(), Qt::DescendingOrder);

    // One signal for each click, carrying the column and then the order, so that a header can draw
    // its arrow from the signal alone.
    ASSERT_EQ(indicatorSpy.count(), 3);
    EXPECT_EQ(indicatorSpy.at(1).at(0).toInt(), EventListModel::ColDestPort);
    EXPECT_EQ(indicatorSpy.at(1).at(1).value<Qt::SortOrder>(), Qt::AscendingOrder);
    EXPECT_EQ(indicatorSpy.at(2).at(0).toInt(), EventListModel::ColDestIp);
    EXPECT_EQ(indicatorSpy.at(2).at(1).value<Qt::SortOrder>(), Qt::DescendingOrder);
}

TEST_F(EventListModelTest, FirstClickOnSendMakesItAscendingAndMovesNothing)
{
    AppendProtos({"UDP", "ICMP", "TCP"});
    QSignalSpy indicatorSpy(m_model.get(), &EventListModel::sortIndicatorChanged);
    // A new model is already sorted by Send descending, so even the first click is a repeat on the
    // same column and toggles the order.
    m_model->ClickHeader(EventListModel::ColSend);
    EXPECT_EQ(m_model->sortColumn(), EventListModel::ColSend);
    EXPECT_EQ(m_model->sortOrder(), Qt::AscendingOrder);
    EXPECT_EQ(indicatorSpy.count(), 1);
    EXPECT_EQ(ColumnTexts(*m_model, EventListModel::ColProto),
              (std::vector<std::string>{"UDP", "ICMP", "TCP"}));
}

TEST_F(EventListModelTest, HeaderClickClearsADueResort)
{
    AppendProtos({"UDP", "ICMP", "TCP"});
    m_model->BeginListUpdate();
    m_model->ResortList();
    // The rows came before the bracket, so the views know them and the click can sort even while
    // the bracket is open. That does the work of the pending sort, which must therefore be
    // dropped.
    m_model->ClickHeader(EventListModel::ColProto); // sorts at once, descending
    m_model->ClickHeader(EventListModel::ColSend);  // Send: nothing moves
    // Created after both clicks: any layout change it counts could come only from the close.
    QSignalSpy layoutSpy(m_model.get(), &QAbstractItemModel::layoutChanged);
    m_model->EndListUpdate();
    EXPECT_EQ(layoutSpy.count(), 0);
    // Still the descending Proto order of the first click, since the click on Send left the rows
    // where they were.
    EXPECT_EQ(ColumnTexts(*m_model, EventListModel::ColProto),
              (std::vector<std::string>{"UDP", "TCP", "ICMP"}));
}

struct ColumnSortCase
{
    const char* name;
    // Must be 1 to 6: RowWithCell uses the column less one as an array index, so Send, column 0,
    // would reach outside the array.
    int column;
    std::vector<std::string> cells;     // in the order the rows are added
    // The descending order is derived by reversing this list, so the cells need a strict order
    // under the column's rule, without ties between different texts.
    std::vector<std::string> ascending; // the order of an ascending sort
};

void PrintTo(const ColumnSortCase& sortCase, std::ostream* out)
{
    *out << sortCase.name;
}

class ColumnSortTest : public EventListModelTest, public ::testing::WithParamInterface<ColumnSortCase>
{
};

TEST_P(ColumnSortTest, SortsEachColumnByItsRuleUnderEnglishUnitedStates)
{
    const ColumnSortCase& sortCase = GetParam();
    for (const std::string& cell : sortCase.cells) {
        m_model->AppendRow(RowWithCell(sortCase.column, cell));
    }
    m_model->ClickHeader(sortCase.column);
    // For the source ports 8, 80, 137, 1025 this gives 1025, 137, 80, 8, which the first click
    // must produce.
    std::vector<std::string> descending(sortCase.ascending.rbegin(), sortCase.ascending.rend());
    EXPECT_EQ(ColumnTexts(*m_model, sortCase.column), descending);
    m_model->ClickHeader(sortCase.column);
    EXPECT_EQ(ColumnTexts(*m_model, sortCase.column), sortCase.ascending);
}

INSTANTIATE_TEST_SUITE_P(Columns, ColumnSortTest,
                         ::testing::Values(
                             // Later in time but smaller as a text: sorts after.
                             ColumnSortCase{"DateTime",
                                            EventListModel::ColDateTime,
                                            {"1/2/2007 10:00:00.000", "12/30/2006 10:00:00.000",
                                             "12/30/2006 09:59:59.999", "12/30/2006 10:00:00.001"},
                                            {"12/30/2006 09:59:59.999", "12/30/2006 10:00:00.000",
                                             "12/30/2006 10:00:00.001", "1/2/2007 10:00:00.000"}},
                             // Case-sensitive collation: lower case before upper case, letters not by code.
                             ColumnSortCase{"Proto",
                                            EventListModel::ColProto,
                                            {"UDP", "tcp", "ICMP", "TCP", "Udp"},
                                            {"ICMP", "tcp", "TCP", "Udp", "UDP"}},
                             ColumnSortCase{"SrcIpAsText",
                                            EventListModel::ColSrcIp,
                                            {"9.0.0.1", "192.168.0.1", "10.0.0.1"},
                                            {"10.0.0.1", "192.168.0.1", "9.0.0.1"}},
                             ColumnSortCase{"SrcPortAsNumber",
                                            EventListModel::ColSrcPort,
                                            {"80", "1025", "8", "137"},
                                            {"8", "80", "137", "1025"}},
                             ColumnSortCase{"DestIpAsText",
                                            EventListModel::ColDestIp,
                                            {"10.0.0.1", "9.0.0.1", "10.0.0.10", "10.0.0.2"},
                                            {"10.0.0.1", "10.0.0.10", "10.0.0.2", "9.0.0.1"}},
                             // " 80" is no number: it compares as text with both and sorts before them; as
                             // the number 80 it would sit between 9 and 137.
                             ColumnSortCase{"DestPortLeadingBlankIsText",
                                            EventListModel::ColDestPort,
                                            {"137", " 80", "9"},
                                            {" 80", "9", "137"}}),
                         [](const ::testing::TestParamInfo<ColumnSortCase>& info) {
                             return std::string(info.param.name);
                         });

// A rule with cycles is not the strict weak ordering that std::sort requires, and sorting by it
// there is undefined. If 5a counts as text, for instance, 9 comes before 10 by value, 10 before 5a
// and 5a before 9 as text. No order is right for such a column, so the test asks only that every
// row survives.
TEST_F(EventListModelTest, MixedKindsSortWithoutLosingRows)
{
    // Dates, times, numbers, texts and blanks in one column: the rule forms cycles here.
    const std::vector<std::string_view> pool{
        "80",       "1/2/2007", "12:30", "abc",        " 7",   "1,025", "",
        "9.5e3",    "10:00:00", "5a",    "10",         "9",    "ZZ",    "1/2/2007 10:00:00.000",
        "99/99/99", "-3",       "1/",    "12/30/2006", "0x10", "nan",   "inf",
        "1e999"};
    // The fixed seed gives the same rows on every run and platform. The remainder is used to pick
    // a cell because the results of the standard distributions differ between libraries.
    std::mt19937 random(7);
    std::vector<std::string> added;
    // The bracket turns 3000 insertions into one, and with them the model tester's checks.
    m_model->BeginListUpdate();
    for (int i = 0; i < 3000; ++i) {
        const std::string_view cell = pool[random() % pool.size()];
        added.emplace_back(cell);
        m_model->AppendRow(RowWithCell(EventListModel::ColDestPort, cell));
    }
    m_model->EndListUpdate();
    // Plain byte order, used just to compare contents: two lists sorted this way are equal when
    // they hold the same cells the same number of times.
    std::sort(added.begin(), added.end());
    // Descending and ascending, twice each, so that later sorts start from the order an earlier
    // one left.
    for (int click = 0; click < 4; ++click) {
        m_model->ClickHeader(EventListModel::ColDestPort);
        std::vector<std::string> after = ColumnTexts(*m_model, EventListModel::ColDestPort);
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, added);
    }
}

TEST_F(EventListModelTest, SetCheckedCoversTheSelectionRangesOnly)
{
    AppendProtos({"A", "B", "C", "D", "E", "F"});
    QSignalSpy changedSpy(m_model.get(), &QAbstractItemModel::dataChanged);
    QItemSelection selection;
    selection.select(m_model->index(1, 0), m_model->index(2, 6));
    // Covers just the Proto-side cell range of column 3, without Send: a row counts as selected
    // through any of its cells. QItemSelection keeps overlapping ranges as they are, so joining
    // them is left to the model.
    selection.select(m_model->index(2, 3), m_model->index(3, 3)); // overlaps the first range
    selection.select(m_model->index(5, 0), m_model->index(5, 0));

    m_model->SetChecked(selection, false);

    // Rows 1 to 2 and 2 to 3 join into 1 to 3, and row 5 stands alone, so B, C, D and F lose their
    // check while A and E keep it.
    EXPECT_EQ(SendFlags(*m_model), (std::vector<bool>{true, false, false, false, true, false}));
    // One change per merged range of rows, none per row.
    ASSERT_EQ(changedSpy.count(), 2);
    // The ranges are reported from the top down, the joined one first.
    EXPECT_EQ(changedSpy.at(0).at(0).toModelIndex().row(), 1);
    EXPECT_EQ(changedSpy.at(0).at(1).toModelIndex().row(), 3);

    changedSpy.clear();
    m_model->SetChecked(selection, false); // nothing changes: no signal
    EXPECT_EQ(changedSpy.count(), 0);
}

} // namespace
