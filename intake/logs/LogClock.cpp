// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogClock.h"

#include <tuple>

namespace corvane::logs {

namespace {

constexpr std::int64_t kDay = 86400;
// No zone's offset differs from another's by two days or more, so a wall-clock time that lies this
// far inside one span cannot belong to a neighbouring one.
constexpr std::int64_t kNeighbourMargin = 2 * kDay;

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

struct CivilDate
{
    int year;
    int month;
    int day;
};

// The inverse of DaysFromCivil (H. Hinnant's civil_from_days).
CivilDate CivilFromDays(std::int64_t days)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<std::int64_t>(days - era * 146097);
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    const auto day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    const auto month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const auto year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day};
}

bool IsValidTime(const LocalDateTime& t)
{
    // A second of 60 is a leap second (RFC 3339 allows it); it counts as the next minute's first.
    return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 &&
           t.second <= 60 && t.millisecond >= 0 && t.millisecond <= 999;
}

// Wall-clock seconds since 1970-01-01 00:00, the date and time read as if they were UTC.
std::int64_t LocalSeconds(const LocalDateTime& t)
{
    return DaysFromCivil(t.year, t.month, t.day) * kDay + t.hour * 3600 + t.minute * 60 + t.second;
}

// Whether a UTC instant lies inside a span, at least `margin` seconds from either end. Open ends
// (INT64_MIN, INT64_MAX) are never near.
bool Inside(const ZoneSpan& span, std::int64_t utc, std::int64_t margin)
{
    const bool afterStart = span.from == INT64_MIN || utc >= span.from + margin;
    const bool beforeEnd = span.until == INT64_MAX || utc < span.until - margin;
    return span.from < span.until && afterStart && beforeEnd;
}

} // namespace

std::int64_t DaysFromCivil(std::int64_t year, int month, int day)
{
    // H. Hinnant's days_from_civil: March is the year's first month, so the leap day comes last.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

bool IsValidDate(int year, int month, int day)
{
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month);
}

LogClock::LogClock(std::int64_t anchorUtcSeconds, const ZoneRules& logZone)
    : m_anchor(anchorUtcSeconds), m_zone(&logZone)
{}

std::optional<LogInstant> LogClock::WithOffset(const LocalDateTime& time, std::int32_t offsetSeconds) const
{
    // RFC 3339's time-numoffset is at most 23:59 either way.
    if (offsetSeconds <= -kDay || offsetSeconds >= kDay) {
        return std::nullopt;
    }
    return Resolve(time, offsetSeconds);
}

std::optional<LogInstant> LogClock::InLogZone(const LocalDateTime& time) const
{
    return Resolve(time, std::nullopt);
}

std::optional<LogInstant> LogClock::Resolve(const LocalDateTime& time,
                                            std::optional<std::int32_t> offsetSeconds) const
{
    if (time.year == 0) {
        return InferYear(time, offsetSeconds);
    }
    if (!IsValidDate(time.year, time.month, time.day) || !IsValidTime(time)) {
        return std::nullopt;
    }
    const std::int64_t local = LocalSeconds(time);
    const std::int32_t offset = offsetSeconds ? *offsetSeconds : OffsetForLocal(local);
    const std::int64_t utc = local - offset;
    const std::int64_t latest = m_anchor + kDay;
    if (utc > latest || (utc == latest && time.millisecond > 0)) {
        return std::nullopt;
    }
    return LogInstant{utc, time.millisecond, offset};
}

std::optional<LogInstant> LogClock::InferYear(const LocalDateTime& time,
                                              std::optional<std::int32_t> offsetSeconds) const
{
    // The anchor's own date, on the wall clock the line was written by.
    const std::int32_t anchorOffset = offsetSeconds ? *offsetSeconds : SpanAt(m_anchor).offsetSeconds;
    if (m_anchorDate.year == 0 || m_anchorDate.offsetSeconds != anchorOffset) {
        const std::int64_t anchorLocal = m_anchor + anchorOffset;
        std::int64_t anchorDays = anchorLocal / kDay;
        std::int64_t anchorSecondOfDay = anchorLocal % kDay;
        if (anchorSecondOfDay < 0) {
            anchorSecondOfDay += kDay;
            --anchorDays;
        }
        const CivilDate date = CivilFromDays(anchorDays);
        m_anchorDate = {anchorOffset, date.year, date.month, date.day, static_cast<int>(anchorSecondOfDay)};
    }
    const AnchorDate anchorDate = m_anchorDate;
    const int anchorTime = anchorDate.secondOfDay;
    // The same wall-clock moment a year before the anchor: a line must lie after it.
    const auto yearBefore =
        std::make_tuple(anchorDate.year - 1, anchorDate.month, anchorDate.day, anchorTime, 0);

    // The latest year first: the next one fits only for a line just after a New Year's Eve anchor.
    for (int year = anchorDate.year + 1; year >= anchorDate.year - 1; --year) {
        if (year < 1) {
            break;
        }
        LocalDateTime dated = time;
        dated.year = year;
        const std::optional<LogInstant> instant = Resolve(dated, offsetSeconds);
        if (!instant) {
            continue; // not a date that year (Feb 29), or more than a day after the anchor
        }
        const auto lineTime = std::make_tuple(
            year, time.month, time.day, time.hour * 3600 + time.minute * 60 + time.second, time.millisecond);
        if (lineTime > yearBefore) {
            return instant;
        }
        return std::nullopt; // earlier years lie further back still
    }
    return std::nullopt;
}

std::int32_t LogClock::OffsetForLocal(std::int64_t localSeconds) const
{
    // Far from any change, the span already in hand answers alone.
    for (const ZoneSpan& span : m_spans) {
        if (Inside(span, localSeconds - span.offsetSeconds, kNeighbourMargin)) {
            return span.offsetSeconds;
        }
    }

    // Near a change: the span around the likely instant and the ones on either side of it, in order.
    const ZoneSpan guess = SpanAt(localSeconds - SpanAt(localSeconds).offsetSeconds);
    std::array<ZoneSpan, 3> spans{ZoneSpan{0, 0, 0}, guess, ZoneSpan{0, 0, 0}};
    if (guess.from != INT64_MIN) {
        spans[0] = SpanAt(guess.from - 1);
    }
    if (guess.until != INT64_MAX) {
        spans[2] = SpanAt(guess.until);
    }
    // A time that happens twice (the repeated autumn hour) takes the earlier span's offset.
    for (const ZoneSpan& span : spans) {
        if (Inside(span, localSeconds - span.offsetSeconds, 0)) {
            return span.offsetSeconds;
        }
    }
    // A time that never happens (the skipped spring hour) falls between two spans: it takes the
    // offset from before the change.
    for (std::size_t i = 0; i + 1 < spans.size(); ++i) {
        const ZoneSpan& before = spans[i];
        const ZoneSpan& after = spans[i + 1];
        if (before.from < before.until && after.from < after.until && before.until == after.from &&
            localSeconds - before.offsetSeconds >= before.until &&
            localSeconds - after.offsetSeconds < after.from) {
            return before.offsetSeconds;
        }
    }
    return guess.offsetSeconds;
}

ZoneSpan LogClock::SpanAt(std::int64_t utcSeconds) const
{
    for (const ZoneSpan& span : m_spans) {
        if (span.from <= utcSeconds && utcSeconds < span.until) {
            return span;
        }
    }
    const ZoneSpan span = m_zone->SpanAt(utcSeconds);
    m_spans[m_nextSlot] = span;
    m_nextSlot = (m_nextSlot + 1) % m_spans.size();
    return span;
}

} // namespace corvane::logs
