// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the format tests expect of a line, and how they check it: the outcome, and for an event
// its instant (UTC, milliseconds and offset), protocol, addresses, ports, flags and count.
#include "LogFormat.h"

#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::logs::testing {

constexpr std::int32_t kHour = 3600;

/// UTC seconds of a calendar date and time, by the standard library's calendar.
inline std::int64_t Utc(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0)
{
    using namespace std::chrono;
    const sys_days day{year{y} / month{m} / std::chrono::day{d}};
    return day.time_since_epoch().count() * std::int64_t{86400} + hh * 3600 + mm * 60 + ss;
}

struct Expected
{
    std::int64_t utc;
    std::int32_t millisecond;
    std::int32_t offset;
    std::string proto;
    std::string srcIp;
    std::string dstIp;
    std::string srcPort;
    std::string dstPort;
    std::string tcpFlags;
    std::uint32_t count = 1;
};

struct LineCase
{
    const char* what;
    std::string line;
    LineOutcome::Kind kind;
    std::optional<Expected> event = std::nullopt;
    std::uint32_t repeats = 0; ///< with RepeatLast
};

inline const char* KindName(LineOutcome::Kind kind)
{
    switch (kind) {
    case LineOutcome::Kind::NotMine:
        return "NotMine";
    case LineOutcome::Kind::Event:
        return "Event";
    case LineOutcome::Kind::Skipped:
        return "Skipped";
    case LineOutcome::Kind::RepeatLast:
        return "RepeatLast";
    }
    return "?";
}

inline void ExpectEvent(const LogEvent& got, const Expected& want)
{
    EXPECT_EQ(got.instant.utcSeconds, want.utc);
    EXPECT_EQ(got.instant.millisecond, want.millisecond);
    EXPECT_EQ(got.instant.offsetSeconds, want.offset);
    EXPECT_EQ(got.proto, want.proto);
    EXPECT_EQ(got.srcIp, want.srcIp);
    EXPECT_EQ(got.dstIp, want.dstIp);
    EXPECT_EQ(got.srcPort, want.srcPort);
    EXPECT_EQ(got.dstPort, want.dstPort);
    EXPECT_EQ(got.tcpFlags, want.tcpFlags);
    EXPECT_EQ(got.count, want.count);
}

/// Reads each line with a fresh event and checks its outcome and event.
inline void CheckLines(LogFormat& format, const LogClock& clock, const std::vector<LineCase>& cases)
{
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        LogEvent event;
        const LineOutcome outcome = format.Read(c.line, clock, event);
        ASSERT_STREQ(KindName(outcome.kind), KindName(c.kind));
        if (c.kind == LineOutcome::Kind::Event) {
            ASSERT_TRUE(c.event.has_value());
            ExpectEvent(event, *c.event);
        }
        if (c.kind == LineOutcome::Kind::RepeatLast) {
            EXPECT_EQ(outcome.repeats, c.repeats);
        }
    }
}

/// Whether an event's texts hold only what the formats may write: digits, hexadecimal letters,
/// the separators of addresses, flag letters, protocol names and "???".
inline bool HoldsOnlyBuiltText(const LogEvent& event)
{
    const auto clean = [](const std::string& text) {
        for (const char c : text) {
            const bool allowed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'Z') ||
                                 c == '.' || c == ':' || c == '?';
            if (!allowed) {
                return false;
            }
        }
        return true;
    };
    return clean(event.proto) && clean(event.srcIp) && clean(event.dstIp) && clean(event.srcPort) &&
           clean(event.dstPort) && clean(event.tcpFlags);
}

} // namespace corvane::logs::testing
