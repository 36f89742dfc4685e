// SPDX-License-Identifier: GPL-3.0-or-later
#include "AddEvents.h"

#include "DateTime.h"
#include "Error.h"
#include "EventList.h"
#include "EventRow.h"
#include "StatusSink.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace corvane;

namespace {

/// What the list, the status bar and the window were asked to do, in one order.
using Journal = std::vector<std::string>;

// Keeps real rows, so indexes and removals behave as in a working list, and logs its changes in
// the journal shared with the status bar and the window. That sharing lets a test check the order
// of calls across all three.
class RecordingList : public EventList
{
public:
    explicit RecordingList(Journal& journal) : m_journal(journal) {}

    // Leaves no journal entry, so a pass may ask for the count without upsetting the expected
    // sequences.
    std::size_t RowCount() const override { return rows.size(); }
    void AppendRow(EventRow row) override
    {
        m_journal.push_back("append");
        rows.push_back(std::move(row));
    }
    // The index must be below the row count, since erasing at end() is undefined. Later rows move
    // down by one, so an index counts the rows present at that moment, not the lines read.
    void RemoveRow(std::size_t index) override
    {
        m_journal.push_back("remove " + std::to_string(index));
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(index));
    }
    void SetDateTimeCaption(std::string_view text) override
    {
        caption = text;
        m_journal.push_back("caption " + caption);
    }
    void BeginListUpdate() override { m_journal.push_back("begin"); }
    void EndListUpdate() override { m_journal.push_back("end"); }
    void ResortList() override { m_journal.push_back("resort"); }

    std::vector<EventRow> rows;
    std::string caption;

private:
    Journal& m_journal;
};

// Has no state of its own beyond the journal: what the user would see is checked through the order
// and text of the entries.
class RecordingStatus : public StatusSink
{
public:
    explicit RecordingStatus(Journal& journal) : m_journal(journal) {}

    void SetStatusText(std::string_view text) override { m_journal.push_back("text " + std::string(text)); }
    void ShowGauge() override { m_journal.push_back("show"); }
    void SetGaugePosition(unsigned position) override
    {
        m_journal.push_back("gauge " + std::to_string(position));
    }
    void HideGauge() override { m_journal.push_back("hide"); }

private:
    Journal& m_journal;
};

// Stands in for the user: a test sets the fields before a pass, and the questions are answered
// from a queue in order. A queue left too short fails the test.
class FakeWindow : public LoadWindow
{
public:
    explicit FakeWindow(Journal& journal) : m_journal(journal) {}

    std::string LastEventText() const override { return lastEvent; }
    bool Toss137Checked() const override
    {
        // Counts the reads so that a test can tell whether the check box was consulted at all, not
        // just what came of it.
        ++tossReads;
        return toss137;
    }
    const ReportExclusions& Exclusions() const override { return exclusions; }
    OlderEventAnswer AskKeepOlderEvent() override
    {
        // Logged before the queue is looked at, so an unexpected question shows up in the journal
        // as well.
        m_journal.push_back("ask");
        if (answers.empty()) {
            // ADD_FAILURE marks the test as failed but does not stop it, so an answer must still
            // be returned for the pass to go on.
            ADD_FAILURE() << "asked more often than the test expects";
            return OlderEventAnswer::Ok;
        }
        // Copied before pop_front, which destroys the element that front() refers to.
        const OlderEventAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::string lastEvent;
    bool toss137 = true;
    std::deque<OlderEventAnswer> answers;
    ReportExclusions exclusions;
    // Mutable because the count changes inside a const override.
    mutable int tossReads = 0;

private:
    Journal& m_journal;
};

// Has no opening parenthesis, because Event() puts it after the dash.
constexpr std::string_view kTcpBody = "TCP) 192.0.2.10 : 4321  >>>  198.51.100.7 : 80";

/// An event line of 14 March 2006 at the given "hh:mm:ss.zzz" (local time unless `utc`).
std::string Event(std::string_view time, std::string_view body = kTcpBody, bool utc = false)
{
    return "3/14/2006 " + std::string(time) + (utc ? " UTC" : "") + "  -  (" + std::string(body);
}

/// A TCP event whose destination port tells the rows apart.
std::string EventToPort(std::string_view time, std::string_view port)
{
    return Event(time, "TCP) 192.0.2.10 : 4321  >>>  198.51.100.7 : " + std::string(port));
}

// Copies the six fields in a fixed order, so that a row can be compared with one list of strings.
// Blanks at the ends of a field are kept and count in the comparison.
std::vector<std::string> Texts(const EventRow& row)
{
    std::vector<std::string> texts;
    for (const Field field :
         {Field::DateTime, Field::Proto, Field::SrcIp, Field::SrcPort, Field::DestIp, Field::DestPort}) {
        texts.emplace_back(row.text(field));
    }
    return texts;
}

// Holds the fakes and the values a pass reads and writes. A test sets up the window, calls Run or
// RunFailing, then looks at the journal, the rows and the zone suffixes. GoogleTest builds a new
// fixture for each test, but two passes within one test share it, so journal entries and rows add
// up unless the test clears them.
class AddEventsTest : public testing::Test
{
protected:
    // The default bias of zero keeps the results independent of the time zone of the machine
    // running the tests.
    void Run(
        const std::vector<std::string>& lines, const ZoneBiasSource& zoneBias = [] { return 0.0; })
    {
        // The views point into the caller's strings, which outlive the call to AddEvents.
        const std::vector<std::string_view> views(lines.begin(), lines.end());
        AddEvents(views, window, list, status, zones, settings, zoneBias);
    }

    // Hands back the message of the Error that ended the pass. Another type of exception is not
    // caught here and fails the test through GoogleTest. A pass that succeeds is a failure too,
    // and then the result is empty.
    std::string RunFailing(
        const std::vector<std::string>& lines, const ZoneBiasSource& zoneBias = [] { return 0.0; })
    {
        try {
            Run(lines, zoneBias);
        } catch (const Error& error) {
            return error.what();
        }
        ADD_FAILURE() << "the pass did not fail";
        return {};
    }

    // Lists what is in the list now, in row order, including rows from an earlier pass of the same
    // test.
    std::vector<std::string> DestPorts() const
    {
        std::vector<std::string> ports;
        for (const auto& row : list.rows) {
            ports.emplace_back(row.text(Field::DestPort));
        }
        return ports;
    }

    // Compares whole entries, so "remove 1" does not match "remove 10".
    int Count(std::string_view entry) const
    {
        return static_cast<int>(std::count(journal.begin(), journal.end(), entry));
    }

    // Must stay ahead of the three fakes: members are built in the order of declaration, and each
    // fake keeps a reference to this journal.
    Journal journal;
    RecordingList list{journal};
    RecordingStatus status{journal};
    FakeWindow window{journal};
    // The marker text shows whether a pass got as far as writing the suffixes.
    ZoneSuffixes zones{"unset", "unset"};
    RegionalSettings settings = RegionalSettings::EnglishUnitedStates();
};

TEST_F(AddEventsTest, LoadsEveryLineInOnePass)
{
    Run({Event("09:05:31.123"), Event("09:05:32.000", "ICMP) <8:0> 198.51.100.7  >>>  192.0.2.10"),
         EventToPort("23:59:59.999", "443")});

    const Journal expected = {"caption Date/Time",
                              "begin",
                              "show",
                              "gauge 0",
                              "text Loading Events",
                              "append",
                              "gauge 33",
                              "append",
                              "gauge 66",
                              "append",
                              "gauge 100",
                              "resort",
                              "end",
                              "gauge 100",
                              "text 3 Events Loaded",
                              "hide"};
    EXPECT_EQ(journal, expected);
    ASSERT_EQ(list.rows.size(), 3U);
    for (const auto& row : list.rows) {
        EXPECT_TRUE(row.send());
    }
    // The source port keeps the blank after its colon, while the destination port comes out
    // without one.
    EXPECT_EQ(Texts(list.rows[0]), (std::vector<std::string>{"3/14/2006 09:05:31.123", "TCP", "192.0.2.10",
                                                             " 4321", "198.51.100.7", "80"}));
    // ICMP has no ports: the type 8 from <8:0> goes into the source port field and the code 0 into
    // the destination port field. The source address keeps its trailing blank.
    EXPECT_EQ(Texts(list.rows[1]), (std::vector<std::string>{"3/14/2006 09:05:32.000", "ICMP",
                                                             "198.51.100.7 ", "8", "192.0.2.10", "0"}));
    EXPECT_EQ(Texts(list.rows[2])[0], "3/14/2006 23:59:59.999");
    EXPECT_EQ(zones.subject, " TZ + 00:00");
    EXPECT_EQ(zones.record, " +00:00");
}

// With no first line to mark the block as UTC, the pass treats it as local and asks for the bias.
// The bias is a fraction of a day and counts from local time to UTC, so 300 minutes, or 300/1440,
// becomes "- 05:00" with the sign turned round.
TEST_F(AddEventsTest, EmptyBlockStillReportsAndReadsTheZone)
{
    Run({}, [] { return 300 / 1440.0; });

    const Journal expected = {"caption Date/Time",    "begin",  "show", "gauge 0",
                              "text Loading Events",  "resort", "end",  "gauge 100",
                              "text 0 Events Loaded", "hide"};
    EXPECT_EQ(journal, expected);
    EXPECT_EQ(zones.subject, " TZ - 05:00");
    EXPECT_EQ(zones.record, " -05:00");
}

// The source throws if called, so a single look at the zone would end the pass and fail the test.
// UTC events get zero suffixes without it.
TEST_F(AddEventsTest, UtcBlockNeverConsultsTheZone)
{
    Run({Event("09:05:31.123", kTcpBody, true), Event("09:05:31.124", kTcpBody, true)},
        []() -> double { throw Error("the zone was consulted"); });

    EXPECT_EQ(list.caption, "Date/Time (UTC)");
    EXPECT_EQ(zones.subject, " TZ + 00:00");
    EXPECT_EQ(zones.record, " +00:00");
    ASSERT_EQ(list.rows.size(), 2U);
    EXPECT_EQ(list.rows[1].text(Field::DateTime), "3/14/2006 09:05:31.124");
}

// A bias of -330 minutes lies east of UTC and gives "+ 05:30". The UTC marker on the second line
// changes neither the caption nor the suffixes.
TEST_F(AddEventsTest, OnlyTheFirstLineDecidesTheZone)
{
    Run({Event("09:05:31.123"), Event("10:00:00.500", kTcpBody, true)}, [] { return -330 / 1440.0; });

    EXPECT_EQ(list.caption, "Date/Time");
    EXPECT_EQ(zones.subject, " TZ + 05:30");
    EXPECT_EQ(zones.record, " +05:30");
    // The UTC line still finds its own marker.
    ASSERT_EQ(list.rows.size(), 2U);
    EXPECT_EQ(list.rows[1].text(Field::DateTime), "3/14/2006 10:00:00.500");
}

// A refused event is already in the list and has to be taken out again. Ports 1, 2 and 4 are asked
// about: 1 stays, 2 goes from index 1, and 4 goes from index 2, behind 1 and 3. The line with the
// bad port is older and dropped silently, while 6 is newer than the last event and still loads.
TEST_F(AddEventsTest, AnswersDecideOlderEvents)
{
    window.lastEvent = "3/14/2006 09:05:31.500";
    window.answers = {OlderEventAnswer::Ok, OlderEventAnswer::No, OlderEventAnswer::NoToAll};
    // After No to All the last line is skipped before its fields are cut, so its bad port never
    // fails the pass.
    Run({EventToPort("09:05:31.100", "1"), EventToPort("09:05:31.200", "2"), EventToPort("09:05:31.900", "3"),
         EventToPort("09:05:31.300", "4"), EventToPort("09:05:31.400", "http"),
         EventToPort("09:05:32.000", "6")});

    EXPECT_EQ(DestPorts(), (std::vector<std::string>{"1", "3", "6"}));
    EXPECT_EQ(Count("ask"), 3);
    EXPECT_EQ(Count("remove 1"), 1); // No: the second row
    EXPECT_EQ(Count("remove 2"), 1); // No to All: the third row after the newer one
    EXPECT_EQ(journal.back(), "hide");
    EXPECT_EQ(journal[journal.size() - 2], "text 3 Events Loaded");
}

// One answer is queued for three events at or before the last one, so a second question would fail
// the test.
TEST_F(AddEventsTest, YesToAllKeepsLaterOlderEventsWithoutAsking)
{
    window.lastEvent = "3/14/2006 09:05:31.500";
    window.answers = {OlderEventAnswer::YesToAll};
    Run({EventToPort("09:05:31.100", "1"), EventToPort("09:05:31.500", "2"),
         EventToPort("01:00:00.000", "3")});

    EXPECT_EQ(DestPorts(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(Count("ask"), 1);
}

// The comparison includes equality: .500 is asked about and .501 is not. Ok covers one event, so
// the third line, again at .500, brings a second question.
TEST_F(AddEventsTest, EqualInstantIsAskedAndOkAsksAgain)
{
    window.lastEvent = "3/14/2006 09:05:31.500";
    window.answers = {OlderEventAnswer::Ok, OlderEventAnswer::Ok};
    Run({EventToPort("09:05:31.500", "1"), EventToPort("09:05:31.501", "2"),
         EventToPort("09:05:31.500", "3")});

    EXPECT_EQ(DestPorts(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(Count("ask"), 2);
}

// An empty last event acts as date-time value zero, which is midnight on 30 December 1899. The
// 2006 event is later and loads without a question; the one exactly at zero is asked about and
// removed by No.
TEST_F(AddEventsTest, EmptyLastEventAsksOnlyAtOrBeforeTheEpoch)
{
    window.answers = {OlderEventAnswer::No};
    Run({EventToPort("09:05:31.500", "1"), "12/30/1899 00:00:00.000  -  (" + std::string(kTcpBody)});

    EXPECT_EQ(DestPorts(), (std::vector<std::string>{"1"}));
    EXPECT_EQ(Count("ask"), 1);
}

// No to All holds for the pass in which it was given. The first pass leaves no row, the second
// asks about the same event again and keeps it. Both questions are counted because the journal
// runs on across the passes.
TEST_F(AddEventsTest, ANewPassAsksAgain)
{
    window.lastEvent = "3/14/2006 09:05:31.500";
    window.answers = {OlderEventAnswer::NoToAll, OlderEventAnswer::Ok};
    Run({EventToPort("09:05:31.100", "1")});
    Run({EventToPort("09:05:31.100", "1")});

    EXPECT_EQ(DestPorts(), (std::vector<std::string>{"1"}));
    EXPECT_EQ(Count("ask"), 2);
    EXPECT_EQ(journal.back(), "hide");
    EXPECT_EQ(journal[journal.size() - 2], "text 1 Events Loaded");
}

// The date of a line has to be read before the line can be judged older, so No to All does not
// shield a line whose date cannot be read, unlike one with a bad port.
TEST_F(AddEventsTest, AfterNoToAllABadDateStillEndsThePass)
{
    window.lastEvent = "3/14/2006 09:05:31.500";
    window.answers = {OlderEventAnswer::NoToAll};
    EXPECT_EQ(RunFailing({EventToPort("09:05:31.100", "1"), "not an event"}),
              "Invalid variant type conversion");
}

// One event body with the check box state, the destination ports expected to remain, and the
// expected number of reads of the check box.
struct TossCase
{
    const char* name;
    std::string body;
    bool toss;
    std::vector<std::string> destPorts;
    // Zero means the protocol or the destination port had already settled the matter, so the
    // window was not asked.
    int tossReads;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const TossCase& c, std::ostream* os)
{
    *os << c.name;
}

class AddEventsTossTest : public AddEventsTest, public testing::WithParamInterface<TossCase>
{
};

// Runs a single line per case, so an empty port list means that the event was dropped and the
// closing text must count zero.
TEST_P(AddEventsTossTest, Port137)
{
    const TossCase& c = GetParam();
    window.toss137 = c.toss;
    Run({Event("09:05:31.123", c.body)});
    EXPECT_EQ(DestPorts(), c.destPorts);
    EXPECT_EQ(window.tossReads, c.tossReads);
    // A finished pass ends with its closing text and then "hide", so the text is the last entry
    // but one.
    EXPECT_EQ(journal[journal.size() - 2], "text " + std::to_string(c.destPorts.size()) + " Events Loaded");
}

// The rule looks at the number, not the text: "0137 x" is read as 137. It needs TCP or UDP and the
// destination side, so a source port 137 or an ICMP code 137 keeps the row. The names become part
// of the test names, where GoogleTest requires them to be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Rules, AddEventsTossTest,
    testing::Values(
        TossCase{"TcpDropped", "TCP) 192.0.2.10 : 1  >>>  192.0.2.11 : 137", true, {}, 1},
        TossCase{"UdpLeadingZeroDropped", "UDP) 192.0.2.10 : 1  >>>  192.0.2.11 : 0137 x", true, {}, 1},
        TossCase{"KeptWhenUnchecked", "UDP) 192.0.2.10 : 1  >>>  192.0.2.11 : 0137", false, {"137"}, 1},
        TossCase{"SourcePortNeverDrops", "TCP) 192.0.2.10 : 137  >>>  192.0.2.11 : 80", true, {"80"}, 0},
        TossCase{"OtherProtocolNeverDrops", "ICMP) <8:137> 192.0.2.10  >>>  192.0.2.11", true, {"137"}, 0}),
    [](const testing::TestParamInfo<TossCase>& info) { return info.param.name; });

// No answer is queued, so the port rule must act before the age check; a question about this older
// event would fail the test.
TEST_F(AddEventsTest, DroppedOlderEventIsNeitherAskedNorCounted)
{
    window.lastEvent = "3/14/2006 09:05:31.500";
    Run({EventToPort("09:05:31.100", "137")});
    EXPECT_EQ(Count("ask"), 0);
    EXPECT_EQ(journal[journal.size() - 2], "text 0 Events Loaded");
}

/// Exclusions that hold back one source network and the ports 137 to 139 and 1900.
ReportExclusions SomeExclusions()
{
    ReportOptions options;
    options.sources = "# the partner's scanners\n203.0.113.0/24\n";
    options.ports = "137-139, 1900";
    return ReportExclusions::From(options);
}

TEST_F(AddEventsTest, ExcludedEventsLoadUnticked)
{
    window.exclusions = SomeExclusions();
    Run({Event("09:05:31.001", "TCP) 203.0.113.9 : 4321  >>>  198.51.100.7 : 80"),
         Event("09:05:31.002", "UDP) 192.0.2.10 : 1900  >>>  198.51.100.7 : 1900"),
         Event("09:05:31.003", "TCP) 192.0.2.10 : 4321  >>>  198.51.100.7 : 0139 x"),
         Event("09:05:31.004", "TCP) 192.0.2.10 : 138  >>>  198.51.100.7 : 80"),
         // The Src IP of a line without ports ends with a blank; the address still counts.
         Event("09:05:31.005", "ICMP) <8:0> 203.0.113.200  >>>  192.0.2.10"),
         // The port rule is for TCP and UDP only.
         Event("09:05:31.006", "ICMP) <1900:138> 192.0.2.10  >>>  198.51.100.7"),
         Event("09:05:31.007", "UDP) ::ffff:203.0.113.4 : 53  >>>  198.51.100.7 : 53"),
         Event("09:05:31.008", "UDP) 203.0.114.1 : 53  >>>  198.51.100.7 : 140")});

    ASSERT_EQ(list.rows.size(), 8U);
    std::vector<bool> sends;
    for (const auto& row : list.rows) {
        sends.push_back(row.send());
    }
    EXPECT_EQ(sends, (std::vector<bool>{false, false, false, true, false, true, false, true}));
    EXPECT_EQ(journal[journal.size() - 2], "text 8 Events Loaded, 5 unticked by Report Options");
}

// Port 137 falls under both rules. With the box checked the event is dropped before it can count
// as unticked; with the box clear the same event loads and the exclusions untick it.
TEST_F(AddEventsTest, Port137RuleComesBeforeTheExclusions)
{
    window.exclusions = SomeExclusions();
    const std::vector<std::string> lines = {EventToPort("09:05:31.001", "137"),
                                            EventToPort("09:05:31.002", "80")};
    Run(lines);
    EXPECT_EQ(DestPorts(), (std::vector<std::string>{"80"}));
    EXPECT_EQ(journal[journal.size() - 2], "text 1 Events Loaded");

    window.toss137 = false;
    // Clears the rows but not the journal; the last entries still belong to the newer pass.
    list.rows.clear();
    Run(lines);
    EXPECT_EQ(DestPorts(), (std::vector<std::string>{"137", "80"}));
    EXPECT_FALSE(list.rows[0].send());
    EXPECT_EQ(journal[journal.size() - 2], "text 2 Events Loaded, 1 unticked by Report Options");
}

// Removing a row must also take back its share of the unticked count. Port 1900 is refused and
// leaves both counts, 138 is kept but unticked, and 80 is newer and ticked, which gives two loaded
// and one unticked.
TEST_F(AddEventsTest, ExcludedRowRemovedByTheAnswerIsNotCounted)
{
    window.exclusions = SomeExclusions();
    window.lastEvent = "3/14/2006 09:05:31.500";
    window.answers = {OlderEventAnswer::No, OlderEventAnswer::Ok};
    Run({EventToPort("09:05:31.100", "1900"), EventToPort("09:05:31.200", "138"),
         EventToPort("09:05:31.900", "80")});

    EXPECT_EQ(DestPorts(), (std::vector<std::string>{"138", "80"}));
    EXPECT_EQ(journal[journal.size() - 2], "text 2 Events Loaded, 1 unticked by Report Options");

    window.answers = {OlderEventAnswer::NoToAll};
    // The two rows of the first pass are still in the list, so a total of zero shows that the text
    // counts this pass alone. Port 1900 is removed by the answer and 138 is skipped after it.
    Run({EventToPort("09:05:31.100", "1900"), EventToPort("09:05:31.200", "138")});
    EXPECT_EQ(journal[journal.size() - 2], "text 0 Events Loaded");
}

// The third of four lines fails after the gauge has reached 50. The list update is still closed,
// or the list would stay in update mode, but there is no resort and no closing text. The rows,
// caption and suffixes set before the failure remain.
TEST_F(AddEventsTest, FailureKeepsEarlierRowsAndClosesTheBracket)
{
    const std::string message =
        RunFailing({EventToPort("09:05:31.100", "1"), EventToPort("09:05:31.200", "2"),
                    EventToPort("09:05:31.300", "http"), EventToPort("09:05:31.400", "4")},
                   [] { return 300 / 1440.0; });

    EXPECT_EQ(message, "'http' is not a valid integer value");
    EXPECT_EQ(DestPorts(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(list.caption, "Date/Time");
    EXPECT_EQ(zones.subject, " TZ - 05:00");
    const Journal expected = {
        "caption Date/Time", "begin",  "show",     "gauge 0", "text Loading Events", "append",
        "gauge 25",          "append", "gauge 50", "end"};
    EXPECT_EQ(journal, expected);
}

// The last event is read after the caption and the suffixes are set but before the list update
// begins, so a bad value leaves no update open.
TEST_F(AddEventsTest, BadLastEventFailsBeforeTheBracket)
{
    window.lastEvent = "yesterday";
    EXPECT_EQ(RunFailing({Event("09:05:31.123")}), "'yesterday' is not a valid date and time");
    EXPECT_EQ(journal, (Journal{"caption Date/Time"}));
    EXPECT_EQ(zones.subject, " TZ + 00:00");
}

// The caption is set before the bias is asked for, so it stays when that fails, while the suffixes
// keep their old values.
TEST_F(AddEventsTest, ZoneFailureLeavesTheLocalCaption)
{
    EXPECT_EQ(RunFailing({Event("09:05:31.123")}, []() -> double { throw Error("The zone is invalid"); }),
              "The zone is invalid");
    EXPECT_EQ(journal, (Journal{"caption Date/Time"}));
    EXPECT_EQ(zones.subject, "unset");
}

#ifdef _WIN32

/// Windows: the zone comes from the system's zone information. The C runtime's own conversion of
/// the same moments to local time is the independent reading it must agree with.
int CrtBiasMinutes(std::time_t moment)
{
    std::tm local{};
    EXPECT_EQ(localtime_s(&local, &moment), 0);
    // Reading the local clock fields as if they were UTC shifts the moment by the zone's offset.
    // For UTC+05:30 the difference is 19800 seconds, and negating and dividing by 60 gives -330,
    // the sign used for a bias.
    return static_cast<int>(-(_mkgmtime(&local) - moment) / 60);
}

// January and July are both checked, so a zone with daylight-saving time is tested with and
// without it. The last pass leaves out the bias source to exercise the default one.
TEST_F(AddEventsTest, ZoneBiasAgreesWithTheRuntime)
{
    constexpr double kUnixEpoch = 25569; // 1970-01-01 as a date-time value
    const auto noon = [](int year, int month, int day) {
        return static_cast<std::time_t>((EncodeDate(year, month, day) - kUnixEpoch) * 86400 + 12 * 3600);
    };
    // Loads the runtime's zone settings before the conversions that serve as the reference.
    _tzset();
    for (const std::time_t moment : {noon(2026, 1, 15), noon(2026, 7, 15)}) {
        EXPECT_DOUBLE_EQ(GetZoneBiasAt(moment) * 1440, CrtBiasMinutes(moment));
    }
    const std::time_t now = std::time(nullptr);
    EXPECT_DOUBLE_EQ(GetZoneBias() * 1440, CrtBiasMinutes(now));
    const std::vector<std::string_view> none;
    AddEvents(none, window, list, status, zones, settings);
    // Seven characters are a blank, a sign and hh:mm, as in " +00:00"; the value itself depends on
    // the machine.
    EXPECT_EQ(zones.record.size(), 7u) << zones.record;
}

#else

/// Runs with a real time zone from the system's database, and puts the old one back.
class ZoneTest : public AddEventsTest
{
protected:
    void SetZone(const char* zone)
    {
        // Changes the environment of the whole process, which is why TearDown has to put it back.
        // The tzset call makes the C library take up the new value.
        setenv("TZ", zone, 1);
        tzset();
    }
    // Copies the text, since the pointer from getenv may not survive a later setenv. No stored
    // value means TZ was not set, which differs from set but empty.
    void SetUp() override
    {
        if (const char* old = std::getenv("TZ")) {
            m_oldZone = old;
        }
    }
    // GoogleTest calls this after a failed assertion too, so later tests do not inherit the zone.
    // TZ is removed if it was absent before, because an empty value would not mean the same.
    void TearDown() override
    {
        if (m_oldZone) {
            setenv("TZ", m_oldZone->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

    /// Noon UTC of a day.
    static std::time_t Noon(int year, int month, int day)
    {
        constexpr double kUnixEpoch = 25569; // 1970-01-01 as a date-time value
        // Whole days since 1970 become seconds, plus twelve hours: 2 January 1970 gives 86400 +
        // 43200 = 129600.
        return static_cast<std::time_t>((EncodeDate(year, month, day) - kUnixEpoch) * 86400 + 12 * 3600);
    }

private:
    std::optional<std::string> m_oldZone;
};

// New York appears twice because its bias depends on the moment: 300 minutes in January, 240 in
// July. Each case runs an empty block, which is enough to have the suffixes written anew.
TEST_F(ZoneTest, SuffixesFollowTheRealZone)
{
    struct Case
    {
        const char* zone;
        std::time_t moment;
        int biasMinutes;
        const char* subject;
        const char* record;
    };
    const Case cases[] = {
        {"UTC", Noon(2026, 1, 15), 0, " TZ + 00:00", " +00:00"},
        {"America/New_York", Noon(2026, 1, 15), 300, " TZ - 05:00", " -05:00"},
        {"America/New_York", Noon(2026, 7, 15), 240, " TZ - 04:00", " -04:00"},
        {"Asia/Kolkata", Noon(2026, 7, 15), -330, " TZ + 05:30", " +05:30"},
    };
    for (const auto& c : cases) {
        SetZone(c.zone);
        EXPECT_DOUBLE_EQ(GetZoneBiasAt(c.moment) * 1440, c.biasMinutes) << c.zone;
        // Binds the bias to the moment of the case, so the result does not depend on the day the
        // test runs.
        Run({}, [&] { return GetZoneBiasAt(c.moment); });
        EXPECT_EQ(zones.subject, c.subject) << c.zone;
        EXPECT_EQ(zones.record, c.record) << c.zone;
    }
}

TEST_F(ZoneTest, DefaultSourceReadsTheCurrentZone)
{
    // India keeps no daylight-saving time, so "now" has one answer all year.
    SetZone("Asia/Kolkata");
    EXPECT_DOUBLE_EQ(GetZoneBias() * 1440, -330);
    const std::vector<std::string_view> none;
    // The suffixes keep their colon and layout under German settings as well.
    settings = RegionalSettings::German();
    AddEvents(none, window, list, status, zones, settings);
    EXPECT_EQ(zones.subject, " TZ + 05:30");
    EXPECT_EQ(zones.record, " +05:30");
}

#endif

} // namespace
