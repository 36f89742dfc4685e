// SPDX-License-Identifier: GPL-3.0-or-later
#include "PfirewallFormat.h"

#include "LogText.h"

#include <algorithm>
#include <array>
#include <optional>

namespace corvane::logs {

namespace {

using text::IsDigit;

/// Columns past this many are passed over; the log has 17 or 18.
constexpr std::size_t kMaxColumns = 64;
constexpr std::uint32_t kPortMax = 65535;
constexpr std::uint32_t kIcmpFieldMax = 255;
constexpr std::uint32_t kProtocolMax = 255;
constexpr std::string_view kNone = "-";
constexpr std::string_view kFieldsHeader = "#Fields:";
// Header lines that are recognised but carry nothing the rows need; Read skips them, while a "#"
// line of another kind is not this format's.
constexpr std::array<std::string_view, 3> kOtherHeaders = {"#Version:", "#Software:", "#Time Format:"};

using Fields = std::array<std::string_view, kMaxColumns>;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

/// Cuts the line at runs of blanks from `at` on, into the fields after the `count` already cut,
/// until `limit` fields are cut or the line ends; gives the new count and leaves `at` past the
/// last field cut. A line cut in steps gives the fields it gives when cut at once.
std::size_t SplitMore(std::string_view line, std::size_t& at, Fields& fields, std::size_t count,
                      std::size_t limit)
{
    std::size_t i = at;
    while (i < line.size() && count < limit) {
        while (i < line.size() && IsBlank(line[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) {
            ++i;
        }
        // Blanks at the end of the line leave start at the line's size, with no field to add.
        if (i > start) {
            fields[count++] = line.substr(start, i - start);
        }
    }
    at = i;
    return count;
}

/// Cuts the line at runs of blanks; gives how many fields it found (at most kMaxColumns).
std::size_t Split(std::string_view line, Fields& fields)
{
    std::size_t at = 0;
    return SplitMore(line, at, fields, 0, fields.size());
}

// Has no overflow check and takes an empty text as 0, so it relies on its caller for the length:
// ReadDateTime passes exactly two or four characters.
bool ReadNumber(std::string_view digits, int& value)
{
    value = 0;
    for (const char c : digits) {
        if (!IsDigit(c)) {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    return true;
}

/// "2026-12-16" and "09:05:31".
bool ReadDateTime(std::string_view date, std::string_view time, LocalDateTime& when)
{
    // The sizes are tested before the positions that depend on them, which keeps each index and
    // substr within the text. Only the shape is checked here: "2026-13-45" passes, as no field is
    // compared with a calendar range. On false, `when` may be partly filled.
    return date.size() == 10 && date[4] == '-' && date[7] == '-' &&
           ReadNumber(date.substr(0, 4), when.year) && ReadNumber(date.substr(5, 2), when.month) &&
           ReadNumber(date.substr(8, 2), when.day) && time.size() == 8 && time[2] == ':' && time[5] == ':' &&
           ReadNumber(time.substr(0, 2), when.hour) && ReadNumber(time.substr(3, 2), when.minute) &&
           ReadNumber(time.substr(6, 2), when.second);
}

// Names match in any case, and other protocols must be a number up to 255. A dash or an unknown
// name gives nothing, which makes Read skip the row.
std::optional<std::uint8_t> ProtocolNumber(std::string_view value)
{
    if (text::EqualsNoCase(value, "TCP")) {
        return text::kProtoTcp;
    }
    if (text::EqualsNoCase(value, "UDP")) {
        return text::kProtoUdp;
    }
    if (text::EqualsNoCase(value, "ICMP")) {
        return text::kProtoIcmp;
    }
    if (text::EqualsNoCase(value, "ICMPv6")) {
        return text::kProtoIcmpv6;
    }
    if (const auto number = text::ParseDecimal(value, kProtocolMax)) {
        return static_cast<std::uint8_t>(*number);
    }
    return std::nullopt;
}

/// The tcpflags letters (A, F, P, R, S, U) as header bits; other letters are passed over.
std::uint8_t FlagBits(std::string_view letters)
{
    // "SA" gives 0x02 | 0x10 = 0x12, which WriteTcpFlags then writes as "AS". The order of the
    // letters and repeated ones make no difference.
    std::uint8_t bits = 0;
    for (const char c : letters) {
        switch (c) {
        case 'A':
            bits |= text::tcp::kAck;
            break;
        case 'F':
            bits |= text::tcp::kFin;
            break;
        case 'P':
            bits |= text::tcp::kPsh;
            break;
        case 'R':
            bits |= text::tcp::kRst;
            break;
        case 'S':
            bits |= text::tcp::kSyn;
            break;
        case 'U':
            bits |= text::tcp::kUrg;
            break;
        default:
            break;
        }
    }
    return bits;
}

// A negative column is one the layout lacks, and one at or past `count` is missing from a short
// row. Both read as an empty text, so callers need no range checks of their own.
std::string_view At(const Fields& fields, std::size_t count, std::int8_t column)
{
    return column >= 0 && static_cast<std::size_t>(column) < count ? fields[static_cast<std::size_t>(column)]
                                                                   : std::string_view();
}

} // namespace

PfirewallFormat::PfirewallFormat()
{
    Reset();
}

// Sets the layout used until a "#Fields:" line replaces it, so rows can be read from a log without
// its header. Positions count from 0; those left out, such as 8, hold columns no event takes.
void PfirewallFormat::Reset()
{
    m_columns = Columns{};
    m_columns.date = 0;
    m_columns.time = 1;
    m_columns.action = 2;
    m_columns.protocol = 3;
    m_columns.srcIp = 4;
    m_columns.dstIp = 5;
    m_columns.srcPort = 6;
    m_columns.dstPort = 7;
    m_columns.tcpFlags = 9;
    m_columns.icmpType = 13;
    m_columns.icmpCode = 14;
    m_columns.path = 16;
    m_readable = true;
}

void PfirewallFormat::ReadFieldsHeader(std::string_view names)
{
    Fields fields;
    const std::size_t count = Split(names, fields);
    Columns columns;
    const std::array<std::pair<std::string_view, std::int8_t Columns::*>, 12> kNames = {{
        {"date", &Columns::date},
        {"time", &Columns::time},
        {"action", &Columns::action},
        {"protocol", &Columns::protocol},
        {"src-ip", &Columns::srcIp},
        {"dst-ip", &Columns::dstIp},
        {"src-port", &Columns::srcPort},
        {"dst-port", &Columns::dstPort},
        {"tcpflags", &Columns::tcpFlags},
        {"icmptype", &Columns::icmpType},
        {"icmpcode", &Columns::icmpCode},
        {"path", &Columns::path},
    }};
    for (std::size_t i = 0; i < count; ++i) {
        for (const auto& [name, member] : kNames) {
            // The first column of a name wins over later duplicates. The cast cannot overflow, as
            // Split gives at most 64 fields and so `i` is 63 at most.
            if (text::EqualsNoCase(fields[i], name) && columns.*member < 0) {
                columns.*member = static_cast<std::int8_t>(i);
            }
        }
    }
    m_columns = columns;
    m_readable = columns.date >= 0 && columns.time >= 0 && columns.action >= 0 && columns.protocol >= 0 &&
                 columns.srcIp >= 0 && columns.dstIp >= 0;
}

// Lines must come in file order, since a "#Fields:" line changes how later rows are read. `event`
// is complete only when the outcome is Event: a row skipped late may already have overwritten its
// addresses.
LineOutcome PfirewallFormat::Read(std::string_view line, const LogClock& clock, LogEvent& event)
{
    // A UTF-8 byte order mark would hide the "#" or the digit that the tests below look for.
    if (line.substr(0, 3) == "\xEF\xBB\xBF") {
        line.remove_prefix(3);
    }
    // Left in place, the carriage return of a CRLF line end would join the last column, and
    // "RECEIVE\r" would fail the path test.
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    if (!line.empty() && line.front() == '#') {
        if (line.substr(0, kFieldsHeader.size()) == kFieldsHeader) {
            ReadFieldsHeader(line.substr(kFieldsHeader.size()));
            return LineOutcome::Skipped();
        }
        for (const auto header : kOtherHeaders) {
            if (line.substr(0, header.size()) == header) {
                return LineOutcome::Skipped();
            }
        }
        return LineOutcome::NotMine();
    }
    // Rows begin with their date in every log Windows writes: other lines are turned away before
    // they are cut into columns.
    if (!m_readable || (m_columns.date == 0 && (line.empty() || !IsDigit(line.front())))) {
        return LineOutcome::NotMine();
    }
    // The date and time first, so a line of another kind is turned away before the whole of it is
    // cut.
    Fields fields;
    std::size_t at = 0;
    // With the default layout this is max(0, 1) + 1 = 2 fields. Neither column can be negative
    // here, because m_readable requires both.
    const auto dateAndTime = static_cast<std::size_t>(std::max<int>(m_columns.date, m_columns.time) + 1);
    std::size_t count = SplitMore(line, at, fields, 0, std::min(dateAndTime, fields.size()));
    LocalDateTime when;
    if (!ReadDateTime(At(fields, count, m_columns.date), At(fields, count, m_columns.time), when)) {
        return LineOutcome::NotMine();
    }
    count = SplitMore(line, at, fields, count, fields.size());
    // Past the date and time the line counts as this format's, so refusals are Skipped instead of
    // NotMine. Both words must match in exact case, and a row too short to reach its path column
    // is skipped too.
    if (At(fields, count, m_columns.action) != "DROP" ||
        (m_columns.path >= 0 && At(fields, count, m_columns.path) != "RECEIVE")) {
        return LineOutcome::Skipped();
    }
    const auto protocol = ProtocolNumber(At(fields, count, m_columns.protocol));
    if (!protocol || !text::WriteAddress(At(fields, count, m_columns.srcIp), event.srcIp) ||
        !text::WriteAddress(At(fields, count, m_columns.dstIp), event.dstIp)) {
        return LineOutcome::Skipped();
    }
    // The row's time carries no zone of its own, so the clock has to supply it.
    const auto instant = clock.InLogZone(when);
    if (!instant) {
        return LineOutcome::Skipped();
    }
    event.instant = *instant;
    text::WriteProtocol(*protocol, event.proto);
    // ICMP has no ports, so its type and code take their places: type 8 with code 0 gives srcPort
    // "8" and dstPort "0".
    if (*protocol == text::kProtoIcmp || *protocol == text::kProtoIcmpv6) {
        text::WriteNumberOrUnknown(At(fields, count, m_columns.icmpType), kIcmpFieldMax, event.srcPort);
        text::WriteNumberOrUnknown(At(fields, count, m_columns.icmpCode), kIcmpFieldMax, event.dstPort);
    } else {
        text::WriteNumberOrUnknown(At(fields, count, m_columns.srcPort), kPortMax, event.srcPort);
        text::WriteNumberOrUnknown(At(fields, count, m_columns.dstPort), kPortMax, event.dstPort);
    }
    const std::string_view flags = At(fields, count, m_columns.tcpFlags);
    // Written for other protocols as well, with no bits set, so that flags already in `event` are
    // cleared.
    text::WriteTcpFlags(*protocol == text::kProtoTcp && flags != kNone ? FlagBits(flags) : std::uint8_t{0},
                        event.tcpFlags);
    event.count = 1;
    return LineOutcome::Event();
}

} // namespace corvane::logs
