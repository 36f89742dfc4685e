// SPDX-License-Identifier: GPL-3.0-or-later
// Log events become the list's rows: shown in the user's own zone (real zones from the system's
// database), ticked or unticked by the rules of a read, never added twice when a file is read
// again, and summed up in the status after the read.
#include "LogRows.h"

#include "DateTimeText.h"
#include "Error.h"
#include "LogReader.h"
#include "NetfilterFormat.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace corvane {
namespace {

using logs::LogEvent;

const RegionalSettings kUs = RegionalSettings::EnglishUnitedStates();

constexpr std::int64_t kUnixEpochDays = 25569; // 1970-01-01 as a date-time value

std::int64_t UtcSeconds(int year, int month, int day, int hour, int minute, int second)
{
    const auto days = static_cast<std::int64_t>(EncodeDate(year, month, day)) - kUnixEpochDays;
    return ((days * 24 + hour) * 60 + minute) * 60 + second;
}

/// A TCP SYN from 203.0.113.5:4321 to 192.0.2.10:22 at 2026-12-16 08:05:31.250 UTC, logged one
/// hour east of UTC; each test changes what it is about.
LogEvent Syn()
{
    LogEvent event;
    event.instant = {UtcSeconds(2026, 12, 16, 8, 5, 31), 250, 3600};
    event.proto = "TCP";
    event.srcIp = "203.0.113.5";
    event.srcPort = "4321";
    event.dstIp = "192.0.2.10";
    event.dstPort = "22";
    event.tcpFlags = "S";
    return event;
}

/// The test's zone: a real one from the system's database (TZ), the old one put back after.
class UserZoneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const char* old = std::getenv("TZ")) {
            m_oldZone = old;
        }
        SetZone("UTC");
    }
    void TearDown() override
    {
#ifndef _WIN32
        if (m_oldZone) {
            setenv("TZ", m_oldZone->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
#endif
    }

    /// On Windows the zone is the system's, which a test cannot set: the rules are tried in UTC
    /// there, and the zone tests run where TZ names a zone.
    void SetZone([[maybe_unused]] const char* zone)
    {
#ifndef _WIN32
        setenv("TZ", zone, 1);
        tzset();
#endif
    }
    static ZoneBiasAtSource Zone()
    {
#ifdef _WIN32
        return [](std::time_t) { return 0.0; };
#else
        return &GetZoneBiasAt;
#endif
    }

    /// The rows a read makes of the events, with the list as it stands, appended to the list.
    std::vector<EventRow> Read(const std::vector<LogEvent>& events, const LogLoadRules& rules = {})
    {
        LogRowMaker maker(list, rules, kUs, Zone());
        std::vector<EventRow> batch;
        maker.Add(events, batch);
        counts = maker.counts();
        for (const EventRow& row : batch) {
            list.push_back(row);
        }
        return batch;
    }

    std::vector<EventRow> list;
    LogLoadCounts counts;

private:
    std::optional<std::string> m_oldZone;
};

#ifndef _WIN32

TEST_F(UserZoneTest, RowShowsTheEventInTheUsersZoneAndKeepsItsOwn)
{
    struct Case
    {
        const char* zone;
        std::int64_t utcSeconds;
        std::int32_t eventOffset; ///< where it was logged, which the row keeps for its record
        const char* shown;
    };
    const Case cases[] = {
        {"Asia/Kolkata", UtcSeconds(2026, 12, 16, 3, 35, 31), 3600, "12/16/2026 09:05:31.250"},
        {"America/Sao_Paulo", UtcSeconds(2026, 12, 16, 12, 5, 31), 0, "12/16/2026 09:05:31.250"},
        {"America/New_York", UtcSeconds(2026, 1, 15, 14, 5, 31), -18000, "1/15/2026 09:05:31.250"},
        {"America/New_York", UtcSeconds(2026, 7, 15, 13, 5, 31), 19800, "7/15/2026 09:05:31.250"},
        // Berlin's autumn hour twice: two instants an hour apart show the same time.
        {"Europe/Berlin", UtcSeconds(2026, 10, 25, 0, 30, 0), 7200, "10/25/2026 02:30:00.250"},
        {"Europe/Berlin", UtcSeconds(2026, 10, 25, 1, 30, 0), 3600, "10/25/2026 02:30:00.250"},
        // Lord Howe Island moves by half an hour at 15:30 UTC: either side of it, in one hour.
        {"Australia/Lord_Howe", UtcSeconds(2026, 10, 3, 15, 29, 59), 0, "10/4/2026 01:59:59.250"},
        {"Australia/Lord_Howe", UtcSeconds(2026, 10, 3, 15, 30, 0), 0, "10/4/2026 02:30:00.250"},
    };
    for (const Case& c : cases) {
        SetZone(c.zone);
        list.clear();
        LogEvent event = Syn();
        event.instant = {c.utcSeconds, 250, c.eventOffset};
        const std::vector<EventRow> rows = Read({event});
        ASSERT_EQ(rows.size(), 1u) << c.zone;
        const EventRow& row = rows.front();
        EXPECT_EQ(row.text(Field::DateTime), c.shown) << c.zone;
        // The instant the list compares with Last Event is the one the text reads back as.
        EXPECT_EQ(row.instant(), ReadDisplayDateTime(c.shown, kUs)) << c.zone;
        const std::optional<LogRecordFacts> facts = row.logFacts();
        ASSERT_TRUE(facts) << c.zone;
        EXPECT_EQ(facts->utcSeconds, c.utcSeconds) << c.zone;
        EXPECT_EQ(facts->millisecond, 250) << c.zone;
        EXPECT_EQ(facts->offsetSeconds, c.eventOffset) << c.zone;
        EXPECT_EQ(facts->count, 1u) << c.zone;
        EXPECT_EQ(facts->tcpFlags, "S") << c.zone;
        EXPECT_TRUE(row.send()) << c.zone;
    }
}

TEST_F(UserZoneTest, EventsAcrossAChangeInOneReadEachTakeTheirOffset)
{
    // One read in time order over Lord Howe's change, then back over it: the offsets kept from
    // one event must not stick to the next.
    SetZone("Australia/Lord_Howe");
    std::vector<LogEvent> events;
    for (const int second : {15 * 3600 + 29 * 60 + 59, 15 * 3600 + 30 * 60, 14 * 3600, 15 * 3600 + 29 * 60}) {
        LogEvent event = Syn();
        event.instant = {UtcSeconds(2026, 10, 3, 0, 0, 0) + second, 0, 0};
        events.push_back(event);
    }
    std::vector<std::string> shown;
    for (const EventRow& row : Read(events)) {
        shown.emplace_back(row.text(Field::DateTime));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"10/4/2026 01:59:59.000", "10/4/2026 02:30:00.000",
                                               "10/4/2026 00:30:00.000", "10/4/2026 01:59:00.000"}));
}

TEST_F(UserZoneTest, SubjectTakesThisComputersOffsetOnlyWhenEveryRowIsFromALog)
{
    // India keeps no daylight-saving time, so "now" has one answer all year.
    SetZone("Asia/Kolkata");
    Read({Syn()});
    EXPECT_EQ(SendSubjectZone(list, " TZ - 05:00"), " TZ + 05:30");
    list.push_back(
        EventRow(true, {"12/16/2026 09:05:31.250", "TCP", "192.0.2.7", " 80", "198.51.100.20", "445"}));
    EXPECT_EQ(SendSubjectZone(list, " TZ - 05:00"), " TZ - 05:00");
    EXPECT_EQ(SendSubjectZone({}, " TZ - 05:00"), " TZ - 05:00");
}

#endif

struct TickCase
{
    const char* name;
    LogEvent event;
    LogLoadRules rules;
    /// Nothing when the event gets no row; else whether the row is ticked.
    std::optional<bool> ticked;
    std::uint64_t alreadyReported = 0;
    std::uint64_t untickedByOptions = 0;
};

LogEvent With(LogEvent event, std::string_view proto, std::string_view dstPort, std::string_view flags)
{
    event.proto = proto;
    event.dstPort = dstPort;
    event.tcpFlags = flags;
    return event;
}

LogLoadRules Excluding(std::string_view sources, std::string_view ports)
{
    ReportOptions options;
    options.sources = sources;
    options.ports = ports;
    LogLoadRules rules;
    rules.exclusions = ReportExclusions::From(options);
    return rules;
}

LogLoadRules NoSynRule(bool on)
{
    LogLoadRules rules;
    rules.skipTcpWithoutSyn = on;
    return rules;
}

/// Last Event at the event's own instant in UTC (the test's zone), to the millisecond, and
/// either side of it.
LogLoadRules LastEventAt(int millisecond)
{
    LogLoadRules rules;
    rules.lastEvent = ReadDisplayDateTime("12/16/2026 08:05:31." + std::to_string(millisecond), kUs);
    return rules;
}

LogLoadRules Toss137(bool on)
{
    LogLoadRules rules;
    rules.toss137 = on;
    return rules;
}

class TickTable : public UserZoneTest, public ::testing::WithParamInterface<TickCase>
{
};

TEST_P(TickTable, TicksAsTheRulesSay)
{
    const TickCase& c = GetParam();
    const std::vector<EventRow> rows = Read({c.event}, c.rules);
    if (!c.ticked) {
        EXPECT_TRUE(rows.empty());
        EXPECT_EQ(counts.loaded, 0u);
        return;
    }
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().send(), *c.ticked);
    EXPECT_EQ(counts.loaded, 1u);
    EXPECT_EQ(counts.alreadyReported, c.alreadyReported);
    EXPECT_EQ(counts.untickedByOptions, c.untickedByOptions);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, TickTable,
    ::testing::Values(
        TickCase{"Syn", Syn(), {}, true},
        TickCase{"SynAck", With(Syn(), "TCP", "22", "AS"), {}, true},
        TickCase{"AckAlone", With(Syn(), "TCP", "22", "A"), {}, false, 0, 1},
        TickCase{"RstAlone", With(Syn(), "TCP", "22", "R"), {}, false, 0, 1},
        TickCase{"TcpWithoutFlags", With(Syn(), "TCP", "22", ""), {}, false, 0, 1},
        TickCase{"AckAloneWithTheOptionOff", With(Syn(), "TCP", "22", "A"), NoSynRule(false), true},
        TickCase{"UdpHasNoFlags", With(Syn(), "UDP", "53", ""), {}, true},
        TickCase{"IcmpHasNoFlags", With(Syn(), "ICMP", "0", ""), {}, true},
        TickCase{"ExcludedSource", Syn(), Excluding("203.0.113.0/24", ""), false, 0, 1},
        TickCase{"ExcludedPort", Syn(), Excluding("", "20-23"), false, 0, 1},
        TickCase{"IcmpCodeIsNoPort", With(Syn(), "ICMP", "3", ""), Excluding("", "3"), true},
        TickCase{"OtherSourceAndPort", Syn(), Excluding("198.51.100.0/24", "80"), true},
        TickCase{"NotAfterLastEvent", Syn(), LastEventAt(250), false, 1, 0},
        TickCase{"BeforeLastEvent", Syn(), LastEventAt(999), false, 1, 0},
        TickCase{"AfterLastEvent", Syn(), LastEventAt(249), true},
        TickCase{"ReportedAndExcludedCountsOnce", Syn(), [] {
                     LogLoadRules rules = Excluding("203.0.113.5", "");
                     rules.lastEvent = LastEventAt(999).lastEvent;
                     return rules;
                 }(), false, 1, 0},
        TickCase{"TcpToPort137Dropped", With(Syn(), "TCP", "137", "S"), {}, std::nullopt},
        TickCase{"UdpToPort137Dropped", With(Syn(), "UDP", "137", ""), {}, std::nullopt},
        TickCase{"Port137KeptWithTheBoxOff", With(Syn(), "UDP", "137", ""), Toss137(false), true},
        TickCase{"OtherProtocolTo137Kept", With(Syn(), "ICMP", "137", ""), {}, true},
        TickCase{"SourcePort137Kept", [] {
                     LogEvent event = With(Syn(), "UDP", "53", "");
                     event.srcPort = "137";
                     return event;
                 }(), {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UserZoneTest, AFileReadAgainAddsNothing)
{
    // Alike lines of one file are each their own event: the retried SYN in the same second.
    LogEvent other = Syn();
    other.srcIp = "198.51.100.7";
    const std::vector<LogEvent> file = {Syn(), Syn(), other, With(Syn(), "UDP", "53", "")};
    EXPECT_EQ(Read(file).size(), 4u);
    EXPECT_EQ(LogLoadStatus(counts, 2), "4 Events Loaded, 2 lines skipped");

    EXPECT_TRUE(Read(file).empty());
    EXPECT_EQ(counts.alreadyListed, 4u);
    EXPECT_EQ(LogLoadStatus(counts, 2), "0 Events Loaded, 2 lines skipped");
    EXPECT_EQ(list.size(), 4u);
}

TEST_F(UserZoneTest, ALineTwiceAfterItOnceAddsOne)
{
    LogEvent other = Syn();
    other.dstPort = "23";
    Read({Syn(), other});
    const std::vector<EventRow> added = Read({Syn(), Syn(), other});
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added.front().text(Field::DestPort), "22");
    EXPECT_EQ(counts.alreadyListed, 2u);
    // A display row of the same event is no log row: it stands for nothing here.
    list = {EventRow(true, {"12/16/2026 08:05:31.250", "TCP", "203.0.113.5", "4321", "192.0.2.10", "22"})};
    EXPECT_EQ(Read({Syn()}).size(), 1u);
}

TEST_F(UserZoneTest, ListedEventsAreCopiedWhenTheReadStarts)
{
    // Taken on the list's thread; the rows may be sorted, changed or gone by the time the worker
    // makes rows, as the snapshot keeps nothing of them.
    LogEvent other = Syn();
    other.srcPort = "4322";
    Read({Syn(), Syn(), other});
    list.push_back(
        EventRow(true, {"12/16/2026 08:05:31.250", "TCP", "203.0.113.5", "4321", "192.0.2.10", "22"}));
    ListedLogEvents listed(list);
    EXPECT_EQ(listed.size(), 3u); // the display row is no event from a log
    list.clear();
    list.shrink_to_fit();

    LogRowMaker maker(std::move(listed), {}, kUs, Zone());
    std::vector<EventRow> batch;
    maker.Add(std::vector<LogEvent>{other, Syn(), Syn(), Syn(), other}, batch);
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0].text(Field::SrcPort), "4321");
    EXPECT_EQ(batch[1].text(Field::SrcPort), "4322");
    EXPECT_EQ(maker.counts().alreadyListed, 3u);
}

TEST_F(UserZoneTest, AlikeIsEveryFieldButTheCount)
{
    struct Case
    {
        const char* name;
        void (*change)(LogEvent&);
        bool alike;
    };
    const Case cases[] = {
        {"count", [](LogEvent& e) { e.count = 5; }, true},
        {"offset", [](LogEvent& e) { e.instant.offsetSeconds = 0; }, true},
        {"millisecond", [](LogEvent& e) { e.instant.millisecond = 251; }, false},
        {"second", [](LogEvent& e) { ++e.instant.utcSeconds; }, false},
        {"proto", [](LogEvent& e) { e.proto = "UDP"; }, false},
        {"source", [](LogEvent& e) { e.srcIp = "203.0.113.6"; }, false},
        {"source port", [](LogEvent& e) { e.srcPort = "4322"; }, false},
        {"destination", [](LogEvent& e) { e.dstIp = "192.0.2.11"; }, false},
        {"destination port", [](LogEvent& e) { e.dstPort = "2"; }, false},
        {"flags", [](LogEvent& e) { e.tcpFlags = "AS"; }, false},
        // Texts that run into each other differently are not alike.
        {"texts shifted",
         [](LogEvent& e) {
             e.srcIp = "203.0.113.54";
             e.srcPort = "321";
         },
         false},
    };
    for (const Case& c : cases) {
        list.clear();
        Read({Syn()});
        LogEvent changed = Syn();
        c.change(changed);
        EXPECT_EQ(Read({changed}).size(), c.alike ? 0u : 1u) << c.name;
    }
}

TEST_F(UserZoneTest, StatusNamesWhatApplies)
{
    struct Case
    {
        LogLoadCounts counts;
        std::uint64_t skipped;
        const char* text;
    };
    const Case cases[] = {
        {{}, 0, "0 Events Loaded"},
        {{}, 12, "0 Events Loaded, 12 lines skipped"},
        {{.loaded = 1}, 0, "1 Events Loaded"},
        {{.loaded = 5, .alreadyReported = 2}, 0, "5 Events Loaded, 2 already reported"},
        {{.loaded = 5, .untickedByOptions = 1}, 0, "5 Events Loaded, 1 unticked by Report Options"},
        {{.loaded = 10, .alreadyReported = 2, .untickedByOptions = 1, .tossed = 3, .alreadyListed = 4},
         4,
         "10 Events Loaded, 4 lines skipped, 2 already reported, 1 unticked by Report Options"},
        {{.loaded = 1, .unplaceable = 2}, 1, "1 Events Loaded, 3 lines skipped"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LogLoadStatus(c.counts, c.skipped), c.text);
    }

    // One read that meets every rule.
    LogLoadRules rules = Excluding("198.51.100.0/24", "");
    rules.lastEvent = ReadDisplayDateTime("12/16/2026 08:00:00.000", kUs);
    LogEvent old = Syn();
    old.instant.utcSeconds -= 3600;
    LogEvent excluded = Syn();
    excluded.srcIp = "198.51.100.7";
    LogEvent tossed = With(Syn(), "UDP", "137", "");
    LogEvent far = Syn();
    far.instant.utcSeconds = UtcSeconds(9999, 12, 31, 23, 0, 0);
    far.instant.offsetSeconds = 7200; // in the year 10000 where it was logged
    Read({Syn(), old, excluded, With(Syn(), "TCP", "22", "F"), tossed, far, Syn()}, rules);
    EXPECT_EQ(LogLoadStatus(counts, 7), "5 Events Loaded, 8 lines skipped, 1 already reported, "
                                        "2 unticked by Report Options");
    EXPECT_EQ(counts.tossed, 1u);
}

TEST_F(UserZoneTest, ReadersHandTheirEventsToTheMaker)
{
    // A router logs in its own zone, one hour east of UTC, with no year: the kernel's lines as the
    // netfilter reader reads them, the maker as its sink, the rows taken in a batch.
    const std::string head = "Dec 16 09:05:3";
    const std::string front =
        " gw kernel: [UFW BLOCK] IN=eth0 OUT= MAC=00:00:5e:00:53:01:00:00:5e:00:53:02:08:00 "
        "SRC=203.0.113.5 DST=192.0.2.10 LEN=60 TOS=0x00 PREC=0x00 TTL=50 ID=1 DF ";
    const std::string log =
        head + "1" + front + "PROTO=TCP SPT=4321 DPT=22 WINDOW=1024 RES=0x00 SYN URGP=0\n" + head + "1" +
        front + "PROTO=TCP SPT=4321 DPT=22 WINDOW=1024 RES=0x00 SYN URGP=0\n" + head + "2" + front +
        "PROTO=TCP SPT=4321 DPT=22 WINDOW=1024 RES=0x00 ACK URGP=0\n" + head + "3" + front +
        "PROTO=UDP SPT=5353 DPT=137 LEN=58\n" + head + "4 gw kernel: message repeated 3 times: [ " +
        front.substr(12) + "PROTO=TCP SPT=4322 DPT=23 WINDOW=1024 RES=0x00 SYN URGP=0]\n" +
        "not a log line\n";
    const logs::FixedZone routerZone(3600);
    const auto read = [&] {
        LogRowMaker maker(list, {}, kUs, Zone());
        std::vector<std::unique_ptr<logs::LogFormat>> formats;
        formats.push_back(std::make_unique<logs::NetfilterFormat>());
        logs::LogReader reader(std::move(formats),
                               logs::LogClock(UtcSeconds(2026, 12, 17, 0, 0, 0), routerZone), maker);
        reader.Feed(log);
        reader.Finish();
        std::vector<EventRow> rows = maker.TakeRows();
        EXPECT_TRUE(maker.TakeRows().empty()); // taken once
        for (const EventRow& row : rows) {
            list.push_back(row);
        }
        return std::make_pair(std::move(rows), LogLoadStatus(maker.counts(), reader.counts().skippedLines));
    };

    const auto [rows, status] = read();
    EXPECT_EQ(status, "4 Events Loaded, 1 lines skipped, 1 unticked by Report Options");
    ASSERT_EQ(rows.size(), 4u);
    const struct
    {
        const char* shown;
        const char* flags;
        std::uint32_t count;
        bool ticked;
    } expected[] = {
        {"12/16/2026 08:05:31.000", "S", 1, true},
        {"12/16/2026 08:05:31.000", "S", 1, true},
        {"12/16/2026 08:05:32.000", "A", 1, false},
        {"12/16/2026 08:05:34.000", "S", 3, true},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].text(Field::DateTime), expected[i].shown) << i;
        const std::optional<LogRecordFacts> facts = rows[i].logFacts();
        ASSERT_TRUE(facts) << i;
        EXPECT_EQ(facts->tcpFlags, expected[i].flags) << i;
        EXPECT_EQ(facts->offsetSeconds, 3600) << i;
        EXPECT_EQ(facts->count, expected[i].count) << i;
        EXPECT_EQ(rows[i].send(), expected[i].ticked) << i;
    }

    const auto [again, statusAgain] = read();
    EXPECT_TRUE(again.empty());
    EXPECT_EQ(statusAgain, "0 Events Loaded, 1 lines skipped");
}

TEST_F(UserZoneTest, ZoneFailureReachesTheCaller)
{
    LogRowMaker maker(ListedLogEvents(), {}, kUs, [](std::time_t) -> double { throw Error("no zone"); });
    std::vector<EventRow> batch;
    EXPECT_THROW(maker.Add(Syn(), batch), Error);
    EXPECT_TRUE(batch.empty());
}

} // namespace
} // namespace corvane
