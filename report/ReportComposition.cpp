// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReportComposition.h"

#include "DateTimeText.h"
#include "ReportOptions.h"

#include <charconv>
#include <cstring>
#include <optional>

namespace corvane {

namespace {

/// Longest date-and-time field without its time separators: a ten-digit-plus-sign year (an int
/// never needs more) and five two-digit parts with their three fixed separators.
constexpr std::size_t kMaxDateTimeDigits = 11 + 1 + 11 + 1 + 11 + 1 + 11 + 11 + 11;

/// Writes the number with at least minDigits characters, zeros in front, and returns the end.
/// Same text as the display formatting's numbers: the padding counts a minus sign as a digit.
char* PutNumber(char* out, int value, int minDigits)
{
    // The usual case, a two-digit part or a four-digit year, without the general conversion.
    if (value >= 0 && value < 100 && minDigits == 2) {
        *out++ = static_cast<char>('0' + value / 10);
        *out++ = static_cast<char>('0' + value % 10);
        return out;
    }
    if (value >= 1000 && value < 10000 && minDigits == 4) {
        *out++ = static_cast<char>('0' + value / 1000);
        *out++ = static_cast<char>('0' + value / 100 % 10);
        *out++ = static_cast<char>('0' + value / 10 % 10);
        *out++ = static_cast<char>('0' + value % 10);
        return out;
    }
    char digits[12];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    for (auto count = static_cast<int>(result.ptr - digits); count < minDigits; ++count) {
        *out++ = '0';
    }
    for (const char* p = digits; p != result.ptr; ++p) {
        *out++ = *p;
    }
    return out;
}

/// What a row read from a log writes in place of the batch's: its own local time, its own offset
/// (" +hh:mm"), its count and its TCP flags.
struct LogRecordParts
{
    CivilDateTime time;
    char zone[8]; // " +hh:mm"
    char count[10];
    std::size_t countSize = 0;
    std::string_view tcpFlags;
};

LogRecordParts LogParts(const LogRecordFacts& facts)
{
    constexpr std::int64_t kDay = 86400;
    // 1970-01-01 is day 25569 of the date-time values.
    constexpr std::int64_t kUnixEpochDay = 25569;
    const std::int64_t local = facts.utcSeconds + facts.offsetSeconds;
    std::int64_t days = local / kDay;
    std::int64_t second = local % kDay;
    if (second < 0) {
        second += kDay;
        --days;
    }
    LogRecordParts parts;
    parts.time = DecodeDateTime(static_cast<TDateTime>(days + kUnixEpochDay));
    parts.time.hour = static_cast<int>(second / 3600);
    parts.time.minute = static_cast<int>(second / 60 % 60);
    parts.time.second = static_cast<int>(second % 60);
    const std::int32_t offsetMinutes =
        (facts.offsetSeconds < 0 ? -facts.offsetSeconds : facts.offsetSeconds) / 60;
    parts.zone[0] = ' ';
    parts.zone[1] = facts.offsetSeconds < 0 ? '-' : '+';
    PutNumber(parts.zone + 2, offsetMinutes / 60 % 100, 2);
    parts.zone[4] = kWireTimeSeparator;
    PutNumber(parts.zone + 5, offsetMinutes % 60, 2);
    const auto result = std::to_chars(parts.count, parts.count + sizeof parts.count, facts.count);
    parts.countSize = static_cast<std::size_t>(result.ptr - parts.count);
    parts.tcpFlags = facts.tcpFlags;
    return parts;
}

/// Appends the record to out without a line end. The line is assembled in place: the date-time
/// goes through a stack buffer and every field is measured first, so the line grows once and the
/// fields are copied straight into it. A row read from a log writes its own time, offset, count
/// and (when the line gave any) its TCP flags as a ninth field.
void AppendReportLine(std::string& out, const EventRow& row, TDateTime instant, std::string_view authorId,
                      std::string_view recordZone, bool maskDestination)
{
    const std::optional<LogRecordFacts> facts = row.logFacts();
    std::optional<LogRecordParts> log;
    if (facts) {
        log = LogParts(*facts);
        recordZone = std::string_view(log->zone, sizeof log->zone - 1);
    }
    const CivilDateTime t = log ? log->time : DecodeDateTime(instant);
    char date[kMaxDateTimeDigits];
    char* p = PutNumber(date, t.year, 4);
    *p++ = '-';
    p = PutNumber(p, t.month, 2);
    *p++ = '-';
    p = PutNumber(p, t.day, 2);
    *p++ = ' ';
    char* const hourEnd = PutNumber(p, t.hour, 2);
    char* const minuteEnd = PutNumber(hourEnd, t.minute, 2);
    char* const secondEnd = PutNumber(minuteEnd, t.second, 2);

    // The report service's wire format, not the desktop's time separator.
    constexpr std::string_view separator(&kWireTimeSeparator, 1);
    const std::string_view srcIp = row.text(Field::SrcIp);
    const std::string_view srcPort = row.text(Field::SrcPort);
    // Masking writes the record only; the row keeps the real address for the list.
    std::string maskedDestIp;
    std::string_view destIp = row.text(Field::DestIp);
    if (maskDestination) {
        maskedDestIp = MaskAddress(destIp);
        destIp = maskedDestIp;
    }
    const std::string_view destPort = row.text(Field::DestPort);
    const std::string_view proto = row.text(Field::Proto);
    // A display row's count is the constant "1".
    const std::string_view count = log ? std::string_view(log->count, log->countSize) : std::string_view("1");
    const std::string_view tcpFlags = log ? log->tcpFlags : std::string_view();
    const std::size_t tabs = tcpFlags.empty() ? 7 : 8;
    const std::size_t size = static_cast<std::size_t>(secondEnd - date) + 2 * separator.size() +
                             recordZone.size() + authorId.size() + count.size() + srcIp.size() +
                             srcPort.size() + destIp.size() + destPort.size() + proto.size() +
                             tcpFlags.size() + tabs;
    const std::size_t start = out.size();
    out.resize(start + size);
    char* to = out.data() + start;
    const auto put = [&to](std::string_view text) {
        if (!text.empty()) {
            std::memcpy(to, text.data(), text.size());
            to += text.size();
        }
    };
    const auto putField = [&to, &put](std::string_view text) {
        *to++ = '\t';
        put(text);
    };
    put(std::string_view(date, static_cast<std::size_t>(hourEnd - date)));
    put(separator);
    put(std::string_view(hourEnd, static_cast<std::size_t>(minuteEnd - hourEnd)));
    put(separator);
    put(std::string_view(minuteEnd, static_cast<std::size_t>(secondEnd - minuteEnd)));
    put(recordZone);
    putField(authorId);
    putField(count);
    putField(srcIp);
    putField(srcPort);
    putField(destIp);
    putField(destPort);
    putField(proto);
    if (!tcpFlags.empty()) {
        putField(tcpFlags);
    }
}

} // namespace

TDateTime ComposeReport(std::span<const EventRow> rows, std::string_view authorId, TDateTime lastEvent,
                        std::string_view recordZone, const RegionalSettings& settings,
                        std::vector<std::string>& body, const ReportProgress& progress, bool maskDestination)
{
    TDateTime newest = lastEvent;
    const std::size_t count = rows.size();
    // One growth of the body for the whole pass instead of one per doubling.
    std::size_t flagged = 0;
    for (const EventRow& row : rows) {
        flagged += row.send() ? 1 : 0;
    }
    body.reserve(body.size() + flagged);
    for (std::size_t i = 0; i < count; ++i) {
        const EventRow& row = rows[i];
        if (!row.send()) {
            continue;
        }
        // A row the loading pass appended carries the instant its Date/Time text reads back as;
        // only a row made of texts alone has its text read here.
        const std::optional<TDateTime> stored = row.instant();
        const TDateTime instant = stored ? *stored : ReadDisplayDateTime(row.text(Field::DateTime), settings);
        if (instant > newest) {
            newest = instant;
        }
        AppendReportLine(body.emplace_back(), row, instant, authorId, recordZone, maskDestination);
        if (progress) {
            progress(i);
        }
    }
    return newest;
}

std::string FormatReportLine(const EventRow& row, TDateTime instant, std::string_view authorId,
                             std::string_view recordZone, bool maskDestination)
{
    std::string line;
    AppendReportLine(line, row, instant, authorId, recordZone, maskDestination);
    return line;
}

std::string FormatReportSubject(std::string_view authorId, std::string_view subjectZone)
{
    std::string subject = "FORMAT DSHIELD USERID ";
    subject += authorId;
    subject += subjectZone;
    return subject;
}

} // namespace corvane
