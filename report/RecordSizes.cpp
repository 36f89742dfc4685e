// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordSizes.h"

#include "DateTimeText.h"
#include "MailMessage.h"
#include "MimeEncoding.h"
#include "ReportComposition.h"
#include "ReportOptions.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

namespace corvane {

namespace {

/// The longest line of a 7bit body (RFC 5322 §2.1.1), as BodyLineIs7Bit applies it.
constexpr std::size_t kLineLimit = 998;

/// "-mm-dd hh:mm:ss": what follows the year in a record's date and time (two-digit parts).
constexpr std::size_t kDateTimeAfterYear = 15;

/// The record's texts besides the date, the form's texts and the row's fields: seven TABs and
/// the count "1".
constexpr std::size_t kTabs = 7;
constexpr std::size_t kCount = 1;

/// The instant a row's record is written with, as ComposeReport takes it.
TDateTime RecordInstant(const EventRow& row, const RegionalSettings& settings)
{
    const std::optional<TDateTime> stored = row.instant();
    return stored ? *stored : ReadDisplayDateTime(row.text(Field::DateTime), settings);
}

/// The length of a year as a record writes it: at least four characters, zeros in front.
std::size_t YearLength(int year)
{
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, year);
    return std::max<std::size_t>(4, static_cast<std::size_t>(result.ptr - digits));
}

/// When the text is a dotted IPv4 address written the one way the system writes it back (four
/// numbers up to 255, no leading zeros), with nothing but blanks around it: the length of its
/// first number.
std::optional<std::size_t> PlainIpv4FirstNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    std::size_t firstLength = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i == text.size() || text[i] != '.') {
                return std::nullopt;
            }
            ++i;
        }
        const std::size_t start = i;
        unsigned value = 0;
        while (i < text.size() && i - start < 4 && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
            ++i;
        }
        const std::size_t digits = i - start;
        if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && text[start] == '0')) {
            return std::nullopt;
        }
        if (part == 0) {
            firstLength = digits;
        }
    }
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    return i == text.size() ? std::optional<std::size_t>(firstLength) : std::nullopt;
}

/// The length of MaskAddress(text), found without writing it for the usual dotted IPv4 address.
/// The destination is mostly the user's own address, the same text row after row: the last
/// answer is kept.
class MaskedLength
{
public:
    std::size_t operator()(std::string_view text)
    {
        if (text == m_text) {
            return m_length;
        }
        const std::optional<std::size_t> first = PlainIpv4FirstNumber(text);
        m_text = text;
        m_length =
            first ? text.size() - *first + 2 : MaskAddress(text).size(); // the first number becomes "10"
        return m_length;
    }

private:
    std::string_view m_text; ///< still alive: the rows outlive the measuring pass
    std::size_t m_length = 0;
};

/// IsPlainAscii, eight bytes at a time: a report's texts are read once per record.
bool IsPlainAsciiText(std::string_view text)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHigh = 0x8080808080808080;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t x = 0;
        std::memcpy(&x, text.data() + i, 8);
        // With no byte at 0x80 or above, no addition below carries from one byte into the next:
        // + 0x60 sets the top bit of every byte from 0x20 up, + 0x01 that of 0x7F.
        const bool plain =
            (x & kHigh) == 0 && ((x + 0x60 * kOnes) & kHigh) == kHigh && ((x + kOnes) & kHigh) == 0;
        if (!plain && !IsPlainAscii(text.substr(i, 8))) { // a TAB is plain
            return false;
        }
    }
    return IsPlainAscii(text.substr(i));
}

/// The five texts a record copies from its row (Proto to Dest Port) as one text, when they lie
/// side by side in the row's block, as a row keeps them: then one look reads them all.
std::optional<std::string_view> FieldsSideBySide(const EventRow& row)
{
    const std::string_view proto = row.text(Field::Proto);
    const char* end = proto.data() + proto.size();
    for (const Field field : {Field::SrcIp, Field::SrcPort, Field::DestIp, Field::DestPort}) {
        const std::string_view text = row.text(field);
        if (text.data() != end) {
            return std::nullopt;
        }
        end += text.size();
    }
    return std::string_view(proto.data(), static_cast<std::size_t>(end - proto.data()));
}

/// What a log row's record holds besides the fixed texts and fields: its year, its zone
/// (" +hh:mm"), its count and, when there are any, a TAB and its TCP flags.
std::size_t LogRecordLength(const LogRecordFacts& facts)
{
    constexpr std::size_t kZone = 7;
    // Local times from 1000-01-01 to 9999-12-31 have four-digit years.
    constexpr std::int64_t kFourDigitsFrom = -30610224000;
    constexpr std::int64_t kFourDigitsUntil = 253402300800;
    const std::int64_t local = facts.utcSeconds + facts.offsetSeconds;
    std::size_t year = 4;
    if (local < kFourDigitsFrom || local >= kFourDigitsUntil) {
        const std::int64_t days = (local >= 0 ? local : local - 86399) / 86400;
        year = YearLength(DecodeDateTime(static_cast<TDateTime>(days + 25569)).year);
    }
    char digits[16];
    const auto count = std::to_chars(digits, digits + sizeof digits, facts.count);
    const std::size_t flags = facts.tcpFlags.empty() ? 0 : 1 + facts.tcpFlags.size();
    return year + kZone + static_cast<std::size_t>(count.ptr - digits) + flags;
}

bool HoldsLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

RecordSizes::RecordSizes(std::span<const EventRow> rows, const SendForm& form,
                         const RegionalSettings& settings)
    : m_rows(rows), m_form(form), m_settings(settings)
{
    // Between these two instants every year has four digits (two days' margin on each side: a
    // negative date-time counts its time of day backwards).
    const TDateTime fourDigitsFrom = EncodeDate(1000, 1, 3);
    const TDateTime fourDigitsTo = EncodeDate(9999, 12, 29);
    const std::size_t fixed =
        kDateTimeAfterYear + form.recordZone.size() + form.authorId.size() + kCount + kTabs;
    const bool fixedPlain = IsPlainAscii(form.recordZone) && IsPlainAscii(form.authorId);
    m_lineBreak = HoldsLineBreak(form.recordZone);
    MaskedLength maskedLength;

    // Room for every row: the pages of the rows that are not flagged are never touched.
    m_lengths.reserve(rows.size());
    m_checkpoints.reserve(rows.size() / kCheckpointEvery + 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const EventRow& row = rows[i];
        if (!row.send()) {
            continue;
        }
        std::size_t length = fixed;
        if (const std::optional<LogRecordFacts> facts = row.logFacts()) {
            // A row read from a log writes its own offset, count and flags, and the year of its
            // own local time.
            length += LogRecordLength(*facts) - form.recordZone.size() - kCount;
        } else {
            const TDateTime instant = RecordInstant(row, settings);
            length += instant > fourDigitsFrom && instant < fourDigitsTo
                          ? 4
                          : YearLength(DecodeDateTime(instant).year);
        }
        const std::string_view destIp = row.text(Field::DestIp);
        const std::optional<std::string_view> fields = FieldsSideBySide(row);
        bool plain = fixedPlain;
        if (fields && IsPlainAsciiText(*fields)) {
            length += fields->size() - destIp.size();
            length += form.maskAddress ? maskedLength(destIp) : destIp.size();
        } else {
            for (const Field field : {Field::SrcIp, Field::SrcPort, Field::DestPort, Field::Proto}) {
                const std::string_view text = row.text(field);
                length += text.size();
                plain = plain && IsPlainAscii(text);
            }
            if (IsPlainAscii(destIp)) {
                length += form.maskAddress ? maskedLength(destIp) : destIp.size();
            } else {
                // No address, so masking leaves it as it is.
                plain = false;
                length += destIp.size();
            }
        }
        // A line break is no plain ASCII: only such a record needs looking at again.
        if (!plain && !m_lineBreak) {
            for (const Field field :
                 {Field::SrcIp, Field::SrcPort, Field::DestIp, Field::DestPort, Field::Proto}) {
                m_lineBreak = m_lineBreak || HoldsLineBreak(row.text(field));
            }
        }
        if (m_lengths.size() % kCheckpointEvery == 0) {
            m_checkpoints.push_back(i);
        }
        m_lengths.push_back(plain && length <= kLineLimit ? static_cast<std::uint16_t>(length)
                                                          : kNotSevenBit);
    }
}

std::optional<BodyLineSize> RecordSizes::SevenBit(std::size_t record) const
{
    const std::uint16_t length = m_lengths[record];
    if (length == kNotSevenBit) {
        return std::nullopt;
    }
    // A record begins with its year, never with a ".": nothing to stuff.
    const std::size_t octets = std::size_t{length} + 2;
    return BodyLineSize{octets, octets};
}

BodyLineSize RecordSizes::QuotedPrintable(std::size_t record) const
{
    return QuotedPrintableLineSize(Record(record));
}

std::size_t RecordSizes::RowOf(std::size_t record) const
{
    std::size_t row = m_checkpoints[record / kCheckpointEvery];
    for (std::size_t skip = record % kCheckpointEvery; skip > 0; --skip) {
        do {
            ++row;
        } while (!m_rows[row].send());
    }
    return row;
}

std::string RecordSizes::Record(std::size_t record) const
{
    return Compose(m_rows[RowOf(record)]);
}

std::vector<std::string> RecordSizes::Records(std::size_t count) const
{
    std::vector<std::string> records;
    records.reserve(count);
    for (std::size_t row = 0; records.size() < count; ++row) {
        if (m_rows[row].send()) {
            records.push_back(Compose(m_rows[row]));
        }
    }
    return records;
}

std::string RecordSizes::Compose(const EventRow& row) const
{
    return FormatReportLine(row, RecordInstant(row, m_settings), m_form.authorId, m_form.recordZone,
                            m_form.maskAddress);
}

} // namespace corvane
