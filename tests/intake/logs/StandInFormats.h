// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Two small line formats for testing what lies around the formats (the dispatcher, the file reader)
// apart from the firewalls' own lines:
//   "EV 2026-12-16 09:05:31 SRC"  an event at a local time in the logs' zone ("EV Dec-16 ..." has
//                                  no year); a time the clock refuses makes the line skipped
//   "SKIP anything"                a line of the format that is no event
//   "REPEAT N"                     syslog's "last message repeated N times"
//   "OTHER SRC"                    an event of the second format, at no particular time
#include "LogFormat.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::logs::testing {

template <typename Number> bool ReadNumber(std::string_view text, Number& value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

inline std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    while (!line.empty()) {
        const std::size_t end = line.find(' ');
        words.push_back(line.substr(0, end));
        line.remove_prefix(end == std::string_view::npos ? line.size() : end + 1);
    }
    return words;
}

class StandInFormat final : public LogFormat
{
public:
    LineOutcome Read(std::string_view line, const LogClock& clock, LogEvent& event) override
    {
        longestLine = std::max(longestLine, line.size());
        if (line.starts_with("SKIP")) {
            return LineOutcome::Skipped();
        }
        if (line.starts_with("REPEAT ")) {
            std::uint32_t n = 0;
            if (!ReadNumber(line.substr(7), n)) {
                return LineOutcome::Skipped();
            }
            return {LineOutcome::Kind::RepeatLast, n};
        }
        if (!line.starts_with("EV ")) {
            return LineOutcome::NotMine();
        }
        const std::vector<std::string_view> words = Words(line);
        if (words.size() != 4) {
            return LineOutcome::Skipped();
        }
        LocalDateTime time;
        static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        const std::string_view date = words[1];
        bool dateRead = false;
        if (date.size() == 6 && date[3] == '-') {
            for (int m = 0; m < 12; ++m) {
                if (date.substr(0, 3) == kMonths[m]) {
                    time.month = m + 1;
                }
            }
            dateRead = time.month != 0 && ReadNumber(date.substr(4), time.day);
        } else if (date.size() == 10) {
            dateRead = ReadNumber(date.substr(0, 4), time.year) &&
                       ReadNumber(date.substr(5, 2), time.month) && ReadNumber(date.substr(8, 2), time.day);
        }
        const std::string_view clockTime = words[2];
        if (!dateRead || clockTime.size() != 8 || !ReadNumber(clockTime.substr(0, 2), time.hour) ||
            !ReadNumber(clockTime.substr(3, 2), time.minute) ||
            !ReadNumber(clockTime.substr(6, 2), time.second)) {
            return LineOutcome::Skipped();
        }
        const auto instant = clock.InLogZone(time);
        if (!instant) {
            return LineOutcome::Skipped();
        }
        event.instant = *instant;
        event.proto = "TCP";
        event.srcIp = words[3];
        event.dstIp = "192.0.2.10";
        event.srcPort = "4321";
        event.dstPort = "22";
        event.tcpFlags = "S";
        return LineOutcome::Event();
    }
    void Reset() override { ++resets; }

    std::size_t longestLine = 0;
    int resets = 0;
};

class OtherStandInFormat final : public LogFormat
{
public:
    LineOutcome Read(std::string_view line, const LogClock&, LogEvent& event) override
    {
        if (!line.starts_with("OTHER ")) {
            return LineOutcome::NotMine();
        }
        event.proto = "UDP";
        event.srcIp = line.substr(6);
        event.dstIp = "192.0.2.10";
        event.srcPort = "53";
        event.dstPort = "53";
        return LineOutcome::Event();
    }
};

/// Both stand-ins, the first asked first; `first` (when given) points at the first one.
inline std::vector<std::unique_ptr<LogFormat>> StandInFormats(StandInFormat** first = nullptr)
{
    std::vector<std::unique_ptr<LogFormat>> formats;
    auto standIn = std::make_unique<StandInFormat>();
    if (first != nullptr) {
        *first = standIn.get();
    }
    formats.push_back(std::move(standIn));
    formats.push_back(std::make_unique<OtherStandInFormat>());
    return formats;
}

} // namespace corvane::logs::testing
