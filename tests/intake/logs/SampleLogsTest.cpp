// SPDX-License-Identifier: GPL-3.0-or-later
// Whole sample logs, each line written from the firewalls' documentation, read through the
// reader with every firewall format: the events each gives, in order, and the lines it skips.
#include "LineCases.h"
#include "LogReader.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

using namespace corvane::logs;
using namespace corvane::logs::testing;

namespace {

class KeepingSink final : public LogEventSink
{
public:
    void OnEvent(const LogEvent& event) override { events.push_back(event); }
    std::vector<LogEvent> events;
};

struct SampleResult
{
    std::vector<LogEvent> events;
    LogCounts counts;
};

SampleResult ReadSample(const std::string& name, std::int64_t anchor, const ZoneRules& zone)
{
    std::ifstream file(std::string(CORVANE_LOG_SAMPLES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file.is_open()) << name;
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const LogClock clock(anchor, zone);
    KeepingSink sink;
    LogReader reader(clock, sink);
    reader.Feed(bytes);
    reader.Finish();
    return {sink.events, reader.counts()};
}

void ExpectEvents(const SampleResult& got, const std::vector<Expected>& want, std::uint64_t skipped)
{
    ASSERT_EQ(got.events.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("event " + std::to_string(i + 1));
        ExpectEvent(got.events[i], want[i]);
    }
    EXPECT_EQ(got.counts.events, want.size());
    EXPECT_EQ(got.counts.skippedLines, skipped);
}

// Every sample was written in a zone of +01:00.
const FixedZone kLogZone(kHour);

TEST(SampleLogs, KernelLogAcrossNewYearWithOtherMessagesBetween)
{
    // Read on New Year's Day: the December lines belong to the year before.
    const auto result = ReadSample("kern.log", Utc(2027, 1, 1, 12), kLogZone);
    const auto at = [](int d, int hh, int mm, int ss) {
        return Utc(2026, 12, static_cast<unsigned>(d), hh, mm, ss);
    };
    ExpectEvents(
        result,
        {
            {at(31, 22, 58, 10), 0, kHour, "TCP", "203.0.113.5", "192.0.2.10", "4321", "22", "S", 1},
            // Two more of it on the "last message repeated" line.
            {at(31, 22, 59, 59), 0, kHour, "UDP", "198.51.100.23", "192.0.2.10", "5353", "137", "", 3},
            {at(31, 23, 0, 3), 0, kHour, "ICMP", "203.0.113.77", "192.0.2.10", "8", "0", "", 1},
            {at(31, 23, 0, 4), 0, kHour, "ICMP", "203.0.113.77", "192.0.2.10", "3", "3", "", 1},
            {at(31, 23, 0, 5), 0, kHour, "TCP", "2001:db8::5", "2001:db8::a", "4321", "22", "S", 1},
            {at(31, 23, 0, 8), 0, kHour, "TCP", "203.0.113.5", "192.0.2.10", "4322", "23", "S", 3},
        },
        // The USB and link messages, cron, the ALLOW line and the outgoing one.
        5);
}

TEST(SampleLogs, PfirewallLogWithPid)
{
    const auto result = ReadSample("pfirewall.log", Utc(2026, 12, 17, 12), kLogZone);
    const auto at = [](int mm, int ss) { return Utc(2026, 12, 16, 8, mm, ss); };
    ExpectEvents(result,
                 {
                     {at(5, 31), 0, kHour, "TCP", "203.0.113.5", "192.0.2.10", "4321", "3389", "S", 1},
                     {at(5, 34), 0, kHour, "TCP", "203.0.113.5", "192.0.2.10", "4321", "3389", "S", 1},
                     {at(6, 10), 0, kHour, "UDP", "198.51.100.23", "192.0.2.10", "5353", "137", "", 1},
                     {at(7, 45), 0, kHour, "ICMP", "203.0.113.77", "192.0.2.10", "8", "0", "", 1},
                     {at(8, 30), 0, kHour, "TCP", "2001:db8::5", "2001:db8::a", "4321", "445", "S", 1},
                 },
                 // Four header lines, ALLOW, DROP on SEND and the lost events.
                 7);
}

TEST(SampleLogs, FilterlogFromASyslogServer)
{
    const auto result = ReadSample("filterlog.log", Utc(2026, 12, 17, 12), kLogZone);
    const auto at = [](int mm, int ss) { return Utc(2026, 12, 16, 8, mm, ss); };
    ExpectEvents(result,
                 {
                     {at(5, 31), 0, kHour, "TCP", "203.0.113.5", "192.0.2.10", "4321", "22", "S", 1},
                     {at(6, 10), 0, kHour, "UDP", "198.51.100.23", "192.0.2.10", "5353", "137", "", 1},
                     {at(6, 10), 0, kHour, "UDP", "198.51.100.23", "192.0.2.10", "5353", "137", "", 2},
                     {at(7, 45), 0, kHour, "ICMP", "203.0.113.77", "192.0.2.10", "8", "???", "", 1},
                     {at(8, 30), 0, kHour, "TCP", "2001:db8::5", "2001:db8::a", "4321", "445", "S", 1},
                     {at(8, 31), 0, kHour, "58", "2001:db8::5", "2001:db8::a", "135", "0", "", 1},
                     {at(9, 0), 0, kHour, "TCP", "198.51.100.99", "192.0.2.10", "61000", "3389", "S", 1},
                 },
                 // pass out, dhcpd, block out.
                 3);
}

} // namespace
