// SPDX-License-Identifier: GPL-3.0-or-later
#include "EventRow.h"

#include "DateTimeText.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <string>

namespace corvane {
namespace {

/// Whether `part` occurs at least `wanted` times in the text, not overlapping.
bool OccursAtLeast(std::string_view text, std::string_view part, std::size_t wanted)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + part.size())) {
        if (++count >= wanted) {
            return true;
        }
    }
    return false;
}

/// Sign, digits with an optional "." and digits (at least one digit in all), an optional exponent.
std::optional<double> ParsePlainNumber(std::string_view text)
{
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
        }
        return i - from;
    };
    const bool negative = !text.empty() && text[0] == '-';
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    std::size_t mantissa = digits();
    // Whole numbers of up to 15 digits (ports, most counts) are exact in a double: no need for
    // the general conversion, which gives the same value.
    if (i == text.size() && mantissa > 0 && mantissa <= 15) {
        std::uint64_t whole = 0;
        for (std::size_t k = text.size() - mantissa; k < text.size(); ++k) {
            whole = whole * 10 + static_cast<std::uint64_t>(text[k] - '0');
        }
        const auto value = static_cast<double>(whole);
        return negative ? -value : value;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) {
        return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        if (digits() == 0) {
            return std::nullopt;
        }
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    // from_chars takes no leading "+".
    const std::string_view body = text.front() == '+' ? text.substr(1) : text;
    double value = 0.0;
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (error != std::errc() || end != body.data() + body.size()) {
        return std::nullopt; // out of range: the conversion fails
    }
    return value;
}

/// Whether the text has both a date and a time part by the list's test (see ReadCellDateTime).
struct DateTimeParts
{
    bool date = false;
    bool time = false;
};

DateTimeParts FindParts(std::string_view text, const RegionalSettings& settings)
{
    const std::string_view dateSeparator = settings.dateSeparator;
    const std::string_view timeSeparator = settings.timeSeparator;
    DateTimeParts parts;
    if (dateSeparator.size() == 1 && timeSeparator.size() == 1) {
        // The usual one-character separators: one pass over the text for both parts. Addresses
        // and ports hold neither, and are done with here.
        // memchr is quick over texts that hold neither character, the usual case.
        const char date = dateSeparator.front();
        parts.time = text.find(timeSeparator.front()) != std::string_view::npos;
        const std::size_t first = text.find(date);
        parts.date = first != std::string_view::npos &&
                     (first + 1 == text.size() || text.find(date, first + 1) != std::string_view::npos);
    } else {
        parts.date = !dateSeparator.empty() &&
                     (text.ends_with(dateSeparator) || OccursAtLeast(text, dateSeparator, 2));
        parts.time = !timeSeparator.empty() && OccursAtLeast(text, timeSeparator, 1);
    }
    return parts;
}

/// The instant that the display date-time text of `instant` reads back as. The text writes the
/// calendar fields of the instant (to the millisecond) and every locale reads its own display
/// text back, so the fields go straight back through the same encoding; only the milliseconds
/// are lost where the decimal separator is not the "." that the text writes before them.
TDateTime InstantAsDisplayed(TDateTime instant, const RegionalSettings& settings)
{
    const CivilDateTime t = DecodeDateTime(instant);
    const int millisecond = settings.decimalSeparator == "." ? t.millisecond : 0;
    return CombineDateTime(EncodeDate(t.year, t.month, t.day),
                           EncodeTime(t.hour, t.minute, t.second, millisecond));
}

} // namespace

std::optional<double> ReadCellDateTime(std::string_view text, const RegionalSettings& settings)
{
    const DateTimeParts parts = FindParts(text, settings);
    if (!parts.date && !parts.time) {
        return std::nullopt;
    }
    const auto form = parts.date && parts.time ? DateTimeForm::DateAndTime
                      : parts.date             ? DateTimeForm::DateOnly
                                               : DateTimeForm::TimeOnly;
    return TryTextToDateTime(text, settings, form);
}

std::optional<double> ReadCellNumber(std::string_view text, const RegionalSettings& settings)
{
    const std::string_view part = text.substr(0, std::min(text.find(' '), text.size()));
    if (part.empty()) {
        return std::nullopt;
    }
    if (auto value = ParsePlainNumber(part)) {
        return value;
    }
    const std::string_view thousands = settings.thousandsSeparator;
    const std::string_view decimal = settings.decimalSeparator;
    const bool hasThousands = !thousands.empty() && part.find(thousands) != std::string_view::npos;
    const bool hasDecimal =
        !decimal.empty() && decimal != "." && part.find(decimal) != std::string_view::npos;
    if (!hasThousands && !hasDecimal) {
        return std::nullopt; // the rewritten text would be the same
    }
    std::string rewritten;
    rewritten.reserve(part.size());
    for (std::size_t i = 0; i < part.size();) {
        if (!thousands.empty() && part.substr(i).starts_with(thousands)) {
            i += thousands.size();
        } else if (!decimal.empty() && part.substr(i).starts_with(decimal)) {
            rewritten += '.';
            i += decimal.size();
        } else {
            rewritten += part[i++];
        }
    }
    return ParsePlainNumber(rewritten);
}

EventRow::EventRow(bool send, const Texts& texts) : m_send(send)
{
    Allocate(texts, nullptr, 0);
}

EventRow EventRow::Loaded(const Texts& texts, TDateTime instant, std::optional<std::int32_t> destPortNumber,
                          const RegionalSettings& settings)
{
    return Load(texts, instant, destPortNumber, settings, nullptr);
}

EventRow EventRow::FromLog(const Texts& texts, TDateTime instant, std::optional<std::int32_t> destPortNumber,
                           const RegionalSettings& settings, const LogRecordFacts& facts)
{
    return Load(texts, instant, destPortNumber, settings, &facts);
}

std::optional<LogRecordFacts> EventRow::logFacts() const
{
    if (!fromLog()) {
        return std::nullopt;
    }
    const char* at = m_block.get() + FactsOffset();
    LogRecordFacts facts;
    std::uint16_t word = 0;
    std::memcpy(&facts.utcSeconds, at, 8);
    std::memcpy(&word, at + 8, 2);
    facts.millisecond = word & ((1u << kFlagCountShift) - 1);
    const std::size_t flagCount = word >> kFlagCountShift;
    facts.offsetSeconds = m_offsetSeconds;
    facts.tcpFlags = std::string_view(at + kFactsFixedBytes, flagCount);
    if ((m_flags & kCounted) != 0) {
        std::memcpy(&facts.count, at + kFactsFixedBytes + flagCount, 4);
    }
    return facts;
}

EventRow EventRow::Load(const Texts& texts, TDateTime instant, std::optional<std::int32_t> destPortNumber,
                        const RegionalSettings& settings, const LogRecordFacts* facts)
{
    EventRow row;
    row.m_send = true;
    row.m_flags = kReadingsKnown;
    row.m_instant = InstantAsDisplayed(instant, settings);
    // The display text has a date before its blank and a time after it: where the list's test
    // finds both parts it reads the text as date and time, which is the read-back above. With
    // one part alone the text is neither a lone date nor a lone time, so it reads as no date.
    const DateTimeParts parts = FindParts(texts[0], settings);
    if (parts.date && parts.time) {
        row.m_flags |= Bit(0, 0);
    }
    std::array<double, 2 * kFieldCount> values{};
    std::size_t count = 0;
    // Most cells (protocols, addresses, ports) are neither dates nor times, and many are no
    // numbers: one pass over a cell finds its separators and its first blank, and only a cell
    // that could be read is handed to the readers, which decide as they always do.
    const bool oneCharacterSeparators =
        settings.dateSeparator.size() == 1 && settings.timeSeparator.size() == 1;
    const char dateSeparator = oneCharacterSeparators ? settings.dateSeparator.front() : '\0';
    const char timeSeparator = oneCharacterSeparators ? settings.timeSeparator.front() : '\0';
    for (std::size_t cell = 1; cell < kFieldCount; ++cell) {
        const std::string_view text = texts[cell];
        bool mayBeDateTime = true;
        if (oneCharacterSeparators) {
            // No early exit: a branch-free loop over a short text is quicker than one that stops.
            unsigned separators = 0;
            for (const char c : text) {
                separators |=
                    static_cast<unsigned>(c == dateSeparator) | static_cast<unsigned>(c == timeSeparator);
            }
            mayBeDateTime = separators != 0;
        }
        if (const auto date = mayBeDateTime ? ReadCellDateTime(text, settings) : std::nullopt) {
            row.m_flags |= Bit(cell, 0);
            values[count++] = *date;
        }
        // The Dest Port text of a TCP or UDP line is its port number in decimal: that number.
        const bool portNumber = cell == static_cast<std::size_t>(Field::DestPort) && destPortNumber;
        // A number begins with a digit, a sign or a full stop, or with a separator that the
        // reading removes or turns into a full stop.
        const bool mayBeNumber =
            !text.empty() &&
            ((text[0] >= '0' && text[0] <= '9') || text[0] == '+' || text[0] == '-' || text[0] == '.' ||
             text.starts_with(settings.thousandsSeparator) || text.starts_with(settings.decimalSeparator));
        const auto number = portNumber    ? std::optional<double>(*destPortNumber)
                            : mayBeNumber ? ReadCellNumber(text, settings)
                                          : std::nullopt;
        if (number) {
            row.m_flags |= Bit(cell, 1);
            values[count++] = *number;
        }
    }
    row.Allocate(texts, values.data(), count, facts);
    return row;
}

EventRow::EventRow(const EventRow& other)
    : m_ends(other.m_ends), m_instant(other.m_instant), m_flags(other.m_flags),
      m_valueCount(other.m_valueCount), m_send(other.m_send), m_offsetSeconds(other.m_offsetSeconds)
{
    if (other.m_block) {
        const std::size_t size = other.HeapBytes();
        m_block = std::make_unique_for_overwrite<char[]>(size);
        std::memcpy(m_block.get(), other.m_block.get(), size);
    }
}

EventRow& EventRow::operator=(const EventRow& other)
{
    if (this != &other) {
        EventRow copy(other);
        *this = std::move(copy);
    }
    return *this;
}

std::size_t EventRow::HeapBytes() const
{
    if (!m_block) {
        return 0;
    }
    if (!fromLog()) {
        return FactsOffset();
    }
    std::uint16_t word = 0;
    std::memcpy(&word, m_block.get() + FactsOffset() + 8, 2);
    return FactsOffset() + kFactsFixedBytes + (word >> kFlagCountShift) + ((m_flags & kCounted) != 0 ? 4 : 0);
}

std::optional<double> EventRow::Reading(Field field, int kind) const
{
    const auto cell = static_cast<std::size_t>(field);
    const std::uint16_t bit = Bit(cell, kind);
    if ((m_flags & bit) == 0) {
        return std::nullopt;
    }
    if (cell == 0 && kind == 0) {
        return m_instant;
    }
    // Readings lie in bit order after the Date/Time cell's, which is not stored in the block.
    const unsigned before =
        std::popcount(static_cast<unsigned>(m_flags & (bit - 1) & ~Bit(0, 0) & ~Bit(0, 1)));
    double value = 0;
    std::memcpy(&value, m_block.get() + before * sizeof(double), sizeof value);
    return value;
}

void EventRow::Allocate(const Texts& texts, const double* values, std::size_t valueCount,
                        const LogRecordFacts* facts)
{
    std::size_t total = 0;
    for (const auto text : texts) {
        total += text.size();
    }
    m_valueCount = static_cast<std::uint8_t>(valueCount);
    const std::size_t flagCount =
        facts != nullptr ? std::min(facts->tcpFlags.size(), LogRecordFacts::kMaxTcpFlags) : 0;
    const bool counted = facts != nullptr && facts->count != 1;
    const std::size_t factsBytes = facts != nullptr ? kFactsFixedBytes + flagCount + (counted ? 4 : 0) : 0;
    const std::size_t size = valueCount * sizeof(double) + total + factsBytes;
    m_block = std::make_unique_for_overwrite<char[]>(size == 0 ? 1 : size);
    if (valueCount > 0) {
        std::memcpy(m_block.get(), values, valueCount * sizeof(double));
    }
    char* out = m_block.get() + valueCount * sizeof(double);
    std::uint32_t end = 0;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (!texts[i].empty()) {
            std::memcpy(out + end, texts[i].data(), texts[i].size());
        }
        end += static_cast<std::uint32_t>(texts[i].size());
        m_ends[i] = end;
    }
    if (facts != nullptr) {
        m_flags = static_cast<std::uint16_t>(m_flags | kFromLog | (counted ? kCounted : 0));
        m_offsetSeconds = facts->offsetSeconds;
        char* at = out + end;
        const auto word = static_cast<std::uint16_t>(std::clamp(facts->millisecond, 0, 999) |
                                                     (flagCount << kFlagCountShift));
        std::memcpy(at, &facts->utcSeconds, 8);
        std::memcpy(at + 8, &word, 2);
        if (flagCount > 0) {
            std::memcpy(at + kFactsFixedBytes, facts->tcpFlags.data(), flagCount);
        }
        if (counted) {
            std::memcpy(at + kFactsFixedBytes + flagCount, &facts->count, 4);
        }
    }
}

} // namespace corvane
