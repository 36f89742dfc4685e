// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "LogEvent.h"

#include <array>
#include <cstdint>
#include <optional>

namespace corvane::logs {

/// The stretch of time over which one UTC offset holds in a zone: [from, until), in UTC seconds.
struct ZoneSpan
{
    std::int32_t offsetSeconds = 0;
    std::int64_t from = INT64_MIN;
    std::int64_t until = INT64_MAX;
};

/// A zone's rules, as the zone database gives them. Implementations must be safe to call from the
/// thread that reads a log (one reader calls one object from one thread at a time).
class ZoneRules
{
public:
    virtual ~ZoneRules() = default;
    /// The offset in force at a UTC instant, and the span it holds over.
    virtual ZoneSpan SpanAt(std::int64_t utcSeconds) const = 0;
};

/// A zone with one offset for all time (UTC, or a test's fixed zone).
class FixedZone final : public ZoneRules
{
public:
    explicit FixedZone(std::int32_t offsetSeconds) : m_offset(offsetSeconds) {}
    ZoneSpan SpanAt(std::int64_t) const override { return {m_offset, INT64_MIN, INT64_MAX}; }

private:
    std::int32_t m_offset;
};

/// A calendar date and time as a line writes it, with no zone of its own.
struct LocalDateTime
{
    int year = 0; ///< 0 when the line gives no year
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

/// Days from 1970-01-01 to a date of the proleptic Gregorian calendar (negative before it).
std::int64_t DaysFromCivil(std::int64_t year, int month, int day);

/// Whether year-month-day names a day of the calendar (years 1 to 9999).
bool IsValidDate(int year, int month, int day);

/// The time and year rules that every log reader uses, for the lines of one source (a file, or one
/// pasted block).
///
/// - A line with its own offset keeps its instant and that offset.
/// - A line without one is local time in the logs' zone, with that zone's offset at that moment.
///   A time in a repeated (autumn) hour takes the earlier offset; a time in a skipped (spring)
///   hour takes the offset from before the change.
/// - A line without a year takes the year that puts it no more than a day after the anchor and
///   less than a year before it.
/// - A line that lies more than a day after the anchor is not an event: every call gives nothing.
///
/// Keeps the zone spans last used, so a log read in order asks the zone rules about once per
/// offset change, not once per line. A clock serves one thread at a time (each reader its own copy).
class LogClock
{
public:
    /// anchorUtcSeconds: the file's modification time, or now for pasted text. The zone must
    /// outlive the clock.
    LogClock(std::int64_t anchorUtcSeconds, const ZoneRules& logZone);

    /// A date and time with its offset (RFC 3339, RFC 5424, journal short-iso); a year of 0 is
    /// inferred from the anchor as the line's own clock showed it. Nothing when the date or time is
    /// not valid, the offset is a day or more, or the instant lies more than a day after the anchor.
    std::optional<LogInstant> WithOffset(const LocalDateTime& time, std::int32_t offsetSeconds) const;

    /// A date and time in the logs' zone; a year of 0 is inferred from the anchor. Nothing when
    /// the date or time is not valid, or the instant lies more than a day after the anchor.
    std::optional<LogInstant> InLogZone(const LocalDateTime& time) const;

    std::int64_t anchor() const { return m_anchor; }

private:
    ZoneSpan SpanAt(std::int64_t utcSeconds) const;
    /// The offset of the logs' zone for a local wall-clock time (as seconds since 1970 read as UTC).
    std::int32_t OffsetForLocal(std::int64_t localSeconds) const;
    /// The full date for a line without a year; `offsetSeconds` is the line's own offset, or nothing
    /// for the logs' zone.
    std::optional<LogInstant> InferYear(const LocalDateTime& time,
                                        std::optional<std::int32_t> offsetSeconds) const;
    std::optional<LogInstant> Resolve(const LocalDateTime& time,
                                      std::optional<std::int32_t> offsetSeconds) const;

    std::int64_t m_anchor;
    const ZoneRules* m_zone;
    // The spans last used: near a change the clock needs the span on each side of it, and a log read
    // in order then finds them all here. Empty spans ({0, 0, 0}) hold nothing yet.
    mutable std::array<ZoneSpan, 4> m_spans{ZoneSpan{0, 0, 0}, ZoneSpan{0, 0, 0}, ZoneSpan{0, 0, 0},
                                            ZoneSpan{0, 0, 0}};
    mutable std::size_t m_nextSlot = 0;
    // The anchor's wall-clock date and second of the day at the offset last asked about: lines
    // without a year ask for it each, and nearly always at one offset.
    struct AnchorDate
    {
        std::int32_t offsetSeconds = 0;
        int year = 0; ///< 0 while nothing is kept
        int month = 0;
        int day = 0;
        int secondOfDay = 0;
    };
    mutable AnchorDate m_anchorDate;
};

} // namespace corvane::logs
