// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogRows.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace corvane {
namespace {

constexpr std::string_view kLoadedSuffix = " Events Loaded";
constexpr std::string_view kSkippedSuffix = " lines skipped";
constexpr std::string_view kReportedSuffix = " already reported";
constexpr std::string_view kUntickedSuffix = " unticked by Report Options";
constexpr std::int32_t kTossedPort = 137;

/// The moments a row can show: 0001-01-01 00:00:00.000 to 9999-12-31 23:59:59.999, in
/// milliseconds since 1970.
constexpr std::int64_t kFirstMillisecond = -62'135'596'800'000;
constexpr std::int64_t kLastMillisecond = 253'402'300'799'999;
/// No zone is 48 hours from UTC; a larger offset is no place's.
constexpr std::int64_t kLargestOffsetSeconds = 48 * 3600;

/// A TCP or UDP event's destination port: its decimal text as a number from 0 to 65535.
std::optional<std::int32_t> DestPortNumber(const logs::LogEvent& event)
{
    if (event.proto != "TCP" && event.proto != "UDP") {
        return std::nullopt;
    }
    const std::string_view text = event.dstPort;
    std::int32_t port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || port < 0 ||
        port > 65535) {
        return std::nullopt;
    }
    return port;
}

/// The flags a row keeps (EventRow cuts them at LogRecordFacts::kMaxTcpFlags): alike events
/// compare by them.
std::string_view KeptFlags(std::string_view flags)
{
    return flags.substr(0, LogRecordFacts::kMaxTcpFlags);
}

/// Appends one text of a key with its length in front, so that no two sets of texts give one key.
void PutKeyText(std::string& key, std::string_view text)
{
    if (text.size() < 255) {
        key += static_cast<char>(static_cast<unsigned char>(text.size()));
    } else {
        key += static_cast<char>(255);
        const auto size = static_cast<std::uint64_t>(text.size());
        key.append(reinterpret_cast<const char*>(&size), sizeof size);
    }
    key += text;
}

/// What makes two events alike: instant (to the millisecond), protocol, addresses, ports and
/// flags. Not the count: a line repeated is the same line.
void AppendKey(std::string& key, std::int64_t utcMilliseconds, std::string_view proto, std::string_view srcIp,
               std::string_view srcPort, std::string_view destIp, std::string_view destPort,
               std::string_view flags)
{
    key.append(reinterpret_cast<const char*>(&utcMilliseconds), sizeof utcMilliseconds);
    for (const std::string_view text : {proto, srcIp, srcPort, destIp, destPort, KeptFlags(flags)}) {
        PutKeyText(key, text);
    }
}

/// Milliseconds to add to UTC for local time, from a zone bias.
std::int64_t BiasToOffsetMilliseconds(double bias)
{
    return -std::llround(bias * 1440.0) * 60'000;
}

} // namespace

ListedLogEvents::ListedLogEvents(std::span<const EventRow> listRows)
{
    // Nothing reserved: a list of display rows alone needs nothing here.
    for (const EventRow& row : listRows) {
        const std::optional<LogRecordFacts> facts = row.logFacts();
        if (!facts) {
            continue;
        }
        AppendKey(m_keys, facts->utcSeconds * 1000 + facts->millisecond, row.text(Field::Proto),
                  row.text(Field::SrcIp), row.text(Field::SrcPort), row.text(Field::DestIp),
                  row.text(Field::DestPort), facts->tcpFlags);
        m_ends.push_back(m_keys.size());
    }
}

/// The list's rows from logs when a read began, as a multiset of their keys: each alike event
/// the read meets takes one away, so the read adds only as many as the list lacks.
class LogRowMaker::ListedEvents
{
public:
    explicit ListedEvents(ListedLogEvents listed) : m_keys(std::move(listed.m_keys))
    {
        // The map's views point into the keys, which no longer change.
        m_counts.reserve(listed.m_ends.size());
        std::size_t begin = 0;
        for (const std::size_t end : listed.m_ends) {
            ++m_counts[std::string_view(m_keys).substr(begin, end - begin)];
            begin = end;
        }
    }

    bool empty() const { return m_counts.empty(); }

    /// Whether the list held one more event of this key than the read has met; it is met now.
    bool Take(std::string_view key)
    {
        const auto found = m_counts.find(key);
        if (found == m_counts.end()) {
            return false;
        }
        if (--found->second == 0) {
            m_counts.erase(found);
        }
        return true;
    }

private:
    std::string m_keys;
    std::unordered_map<std::string_view, std::uint32_t> m_counts;
};

/// The user's offset from UTC at an event's instant. A log comes in time order, so the answer for
/// the last hour is kept: an hour whose first and last second have one offset has it throughout
/// (no zone changes its offset twice within an hour), and only an hour with a change asks for
/// each event.
class LogRowMaker::UserZone
{
public:
    explicit UserZone(ZoneBiasAtSource bias) : m_bias(std::move(bias)) {}

    std::int64_t OffsetMilliseconds(std::int64_t utcSeconds)
    {
        const std::int64_t hour = utcSeconds >= 0 ? utcSeconds / 3600 : -((-utcSeconds + 3599) / 3600);
        if (hour != m_hour || !m_known) {
            const std::int64_t first = hour * 3600;
            m_offset = At(first);
            m_steady = At(first + 3599) == m_offset;
            m_hour = hour;
            m_known = true;
        }
        return m_steady ? m_offset : At(utcSeconds);
    }

private:
    std::int64_t At(std::int64_t utcSeconds) const
    {
        return BiasToOffsetMilliseconds(m_bias(static_cast<std::time_t>(utcSeconds)));
    }

    ZoneBiasAtSource m_bias;
    std::int64_t m_hour = 0;
    std::int64_t m_offset = 0;
    bool m_steady = false;
    bool m_known = false;
};

LogRowMaker::LogRowMaker(ListedLogEvents listed, LogLoadRules rules, RegionalSettings settings,
                         ZoneBiasAtSource userZone)
    : m_rules(std::move(rules)), m_settings(std::move(settings)), m_snapshot(std::move(listed)),
      m_userZone(std::make_unique<UserZone>(std::move(userZone)))
{}

LogRowMaker::LogRowMaker(std::span<const EventRow> listRows, LogLoadRules rules, RegionalSettings settings,
                         ZoneBiasAtSource userZone)
    : LogRowMaker(ListedLogEvents(listRows), std::move(rules), std::move(settings), std::move(userZone))
{}

LogRowMaker::~LogRowMaker() = default;

void LogRowMaker::Add(const logs::LogEvent& event, std::vector<EventRow>& batch)
{
    const std::optional<std::int32_t> destPort = DestPortNumber(event);
    if (m_rules.toss137 && destPort == kTossedPort) {
        ++m_counts.tossed;
        return;
    }
    const logs::LogInstant& instant = event.instant;
    // Every sum below stays far inside 64 bits once the instant and the offset are in range.
    if (instant.utcSeconds < kFirstMillisecond / 1000 || instant.utcSeconds > kLastMillisecond / 1000 ||
        std::abs(std::int64_t{instant.offsetSeconds}) >= kLargestOffsetSeconds) {
        ++m_counts.unplaceable;
        return;
    }
    const std::int32_t millisecond = std::clamp(instant.millisecond, 0, 999);
    const std::int64_t utcMilliseconds = instant.utcSeconds * 1000 + millisecond;
    const std::int64_t eventLocal = utcMilliseconds + std::int64_t{instant.offsetSeconds} * 1000;
    const std::int64_t userLocal = utcMilliseconds + m_userZone->OffsetMilliseconds(instant.utcSeconds);
    if (eventLocal < kFirstMillisecond || eventLocal > kLastMillisecond || userLocal < kFirstMillisecond ||
        userLocal > kLastMillisecond) {
        ++m_counts.unplaceable;
        return;
    }
    if (!m_listed) {
        m_listed = std::make_unique<ListedEvents>(std::exchange(m_snapshot, {}));
    }
    if (!m_listed->empty()) {
        m_key.clear();
        AppendKey(m_key, utcMilliseconds, event.proto, event.srcIp, event.srcPort, event.dstIp, event.dstPort,
                  event.tcpFlags);
        if (m_listed->Take(m_key)) {
            ++m_counts.alreadyListed;
            return;
        }
    }

    const CivilDateTime t = CivilFromUnixMilliseconds(userLocal);
    const TDateTime local = CombineDateTime(EncodeDate(t.year, t.month, t.day),
                                            EncodeTime(t.hour, t.minute, t.second, t.millisecond));
    const LogRecordFacts facts{instant.utcSeconds, millisecond, instant.offsetSeconds,
                               std::max<std::uint32_t>(event.count, 1), event.tcpFlags};
    EventRow row = EventRow::FromLog(
        {m_displayTexts.Of(local), event.proto, event.srcIp, event.srcPort, event.dstIp, event.dstPort},
        local, destPort, m_settings, facts);
    ++m_counts.loaded;
    // The instant the row shows is the one Send compares and moves Last Event to.
    if (*row.instant() <= m_rules.lastEvent) {
        row.setSend(false);
        ++m_counts.alreadyReported;
    } else {
        const bool excluded =
            !m_rules.exclusions.empty() && (m_rules.exclusions.ExcludesSource(event.srcIp) ||
                                            (destPort && m_rules.exclusions.ExcludesPort(*destPort)));
        const bool withoutSyn = m_rules.skipTcpWithoutSyn && event.proto == "TCP" &&
                                event.tcpFlags.find('S') == std::string::npos;
        if (excluded || withoutSyn) {
            row.setSend(false);
            ++m_counts.untickedByOptions;
        }
    }
    batch.push_back(std::move(row));
}

void LogRowMaker::Add(std::span<const logs::LogEvent> events, std::vector<EventRow>& batch)
{
    for (const logs::LogEvent& event : events) {
        Add(event, batch);
    }
}

std::string LogLoadStatus(const LogLoadCounts& counts, std::uint64_t skippedLines)
{
    std::string text = std::to_string(counts.loaded) + std::string(kLoadedSuffix);
    const auto part = [&text](std::uint64_t count, std::string_view suffix) {
        if (count > 0) {
            text += ", " + std::to_string(count) + std::string(suffix);
        }
    };
    part(skippedLines + counts.unplaceable, kSkippedSuffix);
    part(counts.alreadyReported, kReportedSuffix);
    part(counts.untickedByOptions, kUntickedSuffix);
    return text;
}

std::string SendSubjectZone(std::span<const EventRow> listRows, std::string_view batchSubjectZone,
                            const ZoneBiasSource& zoneBias)
{
    const bool onlyLogs = !listRows.empty() && std::all_of(listRows.begin(), listRows.end(),
                                                           [](const EventRow& row) { return row.fromLog(); });
    if (!onlyLogs) {
        return std::string(batchSubjectZone);
    }
    return LocalZoneSuffixes(zoneBias()).subject;
}

} // namespace corvane
