// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordSizes.h"

#include "DateTimeText.h"
#include "MailMessage.h"
#include "MimeEncoding.h"
#include "ReportComposition.h"
#include "ReportOptions.h"

#include <algorithm>
#include <charconv>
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
std::size_t MaskedLength(std::string_view text)
{
    if (const std::optional<std::size_t> first = PlainIpv4FirstNumber(text)) {
        return text.size() - *first + 2; // the first number becomes "10"
    }
    return MaskAddress(text).size();
}

bool HoldsLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

RecordSizes::RecordSizes(std::span<const EventRow> rows, const SendForm& form, const RegionalSettings& settings)
    : m_rows(rows), m_form(form), m_settings(settings)
{
    // Between these two instants every year has four digits (two days' margin on each side: a
    // negative date-time counts its time of day backwards).
    const TDateTime fourDigitsFrom = EncodeDate(1000, 1, 3);
    const TDateTime fourDigitsTo = EncodeDate(9999, 12, 29);
    const std::size_t fixed = kDateTimeAfterYear + form.recordZone.size() + form.authorId.size() + kCount + kTabs;
    const bool fixedPlain = IsPlainAscii(form.recordZone) && IsPlainAscii(form.authorId);
    m_lineBreak = HoldsLineBreak(form.recordZone);

    std::size_t flagged = 0;
    for (const EventRow& row : rows) {
        flagged += row.send() ? 1 : 0;
    }
    m_positions.reserve(flagged);
    m_lengths.reserve(flagged);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const EventRow& row = rows[i];
        if (!row.send()) {
            continue;
        }
        const TDateTime instant = RecordInstant(row, settings);
        std::size_t length = fixed;
        length += instant > fourDigitsFrom && instant < fourDigitsTo ? 4 : YearLength(DecodeDateTime(instant).year);
        bool plain = fixedPlain;
        for (const Field field : {Field::SrcIp, Field::SrcPort, Field::DestPort, Field::Proto}) {
            const std::string_view text = row.text(field);
            length += text.size();
            plain = plain && IsPlainAscii(text);
        }
        const std::string_view destIp = row.text(Field::DestIp);
        if (IsPlainAscii(destIp)) {
            length += form.maskAddress ? MaskedLength(destIp) : destIp.size();
        } else {
            // No address, so masking leaves it as it is.
            plain = false;
            length += destIp.size();
        }
        // A line break is no plain ASCII: only such a record needs looking at again.
        if (!plain && !m_lineBreak) {
            for (const Field field : {Field::SrcIp, Field::SrcPort, Field::DestIp, Field::DestPort, Field::Proto}) {
                m_lineBreak = m_lineBreak || HoldsLineBreak(row.text(field));
            }
        }
        m_positions.push_back(i);
        m_lengths.push_back(plain && length <= kLineLimit ? static_cast<std::uint16_t>(length) : kNotSevenBit);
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

std::string RecordSizes::Record(std::size_t record) const
{
    const EventRow& row = m_rows[m_positions[record]];
    return FormatReportLine(row, RecordInstant(row, m_settings), m_form.authorId, m_form.recordZone,
                            m_form.maskAddress);
}

std::vector<std::string> RecordSizes::Records(std::size_t count) const
{
    std::vector<std::string> records;
    records.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        records.push_back(Record(i));
    }
    return records;
}

} // namespace corvane
