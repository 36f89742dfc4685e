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

/// Appends the record to out without a line end. The line is assembled in place: the date-time
/// goes through a stack buffer and every field is measured first, so the line grows once and the
/// fields are copied straight into it.
void AppendReportLine(std::string& out, const EventRow& row, TDateTime instant, std::string_view authorId,
                      std::string_view recordZone, bool maskDestination)
{
    const CivilDateTime t = DecodeDateTime(instant);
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
    constexpr std::size_t kTabs = 7;
    constexpr std::size_t kCount = 1; // the constant "1"
    const std::size_t size = static_cast<std::size_t>(secondEnd - date) + 2 * separator.size() +
                             recordZone.size() + authorId.size() + kCount + srcIp.size() + srcPort.size() +
                             destIp.size() + destPort.size() + proto.size() + kTabs;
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
    putField("1");
    putField(srcIp);
    putField(srcPort);
    putField(destIp);
    putField(destPort);
    putField(proto);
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
