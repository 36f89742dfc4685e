// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DateTime.h"
#include "RegionalSettings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace corvane {

/// The six texts of an event, in column order after the "Send" column.
enum class Field : std::uint8_t { DateTime, Proto, SrcIp, SrcPort, DestIp, DestPort };
inline constexpr std::size_t kFieldCount = 6;

/// The list's date-time reading of a cell: a text has a date part when it holds the date separator
/// at least twice or as its last character, and a time part when it holds the time separator; with
/// either part it is read as date and time, date alone or time alone by the locale conversion.
/// Nothing when it has neither part or does not convert. Does not fail.
std::optional<double> ReadCellDateTime(std::string_view text, const RegionalSettings& settings);

/// The list's number reading of a cell: its part before the first blank (so a text that begins
/// with a blank is no number) as a decimal number, either as written or with every thousands
/// separator removed and every decimal separator turned into ".". Only sign, digits, one "." and
/// an exponent make a number ("inf", "nan", hexadecimal and overflow do not). Does not fail.
std::optional<double> ReadCellNumber(std::string_view text, const RegionalSettings& settings);

/// What a row read from a firewall's log keeps for its record beyond the six texts: the event's
/// own instant and offset (its record is written in the time and offset of the line, whatever the
/// list shows), how many times the line stood in the log, and the TCP flags it gave.
struct LogRecordFacts
{
    std::int64_t utcSeconds = 0;    ///< seconds since 1970-01-01 00:00 UTC
    std::int32_t millisecond = 0;   ///< 0 to 999
    std::int32_t offsetSeconds = 0; ///< the event's own: its local time = UTC + offset
    std::uint32_t count = 1;        ///< at least 1
    /// DShield's flag letters in the header's order ("1 2 U A P R S F" without blanks), at most
    /// kMaxTcpFlags of them; empty when the line gave none.
    std::string_view tcpFlags;

    static constexpr std::size_t kMaxTcpFlags = 8;
};

/// One event as the list holds it: the send flag (the row's check box), six texts (UTF-8) for
/// display and the report, and, for a row the loading pass appended, what the list compares and
/// Send needs, read once when the row was made: the instant as its Date/Time text reads back, and
/// each other cell's date-time and number readings.
///
/// A paste of a million lines holds a million of these: the texts and readings share one
/// allocation, and the row itself is small.
class EventRow
{
public:
    using Texts = std::array<std::string_view, kFieldCount>;

    EventRow() = default;
    /// A row of texts alone: whoever needs a cell's value reads it from the text.
    EventRow(bool send, const Texts& texts);

    /// A row as the loading pass appends it (send flag set). `instant` is the event's instant and
    /// texts[Field::DateTime] its display date-time text under `settings`; the stored instant is
    /// the one that text reads back (without its milliseconds where the decimal separator is not
    /// "."), found from the instant itself. `destPortNumber` is the destination port of a TCP or
    /// UDP line, whose Dest Port text is that number in decimal.
    static EventRow Loaded(const Texts& texts, TDateTime instant, std::optional<std::int32_t> destPortNumber,
                           const RegionalSettings& settings);

    /// A row as the loading pass appends it from a firewall's log: as Loaded, and it keeps the
    /// event's record facts. Flags beyond kMaxTcpFlags letters are cut.
    static EventRow FromLog(const Texts& texts, TDateTime instant, std::optional<std::int32_t> destPortNumber,
                            const RegionalSettings& settings, const LogRecordFacts& facts);

    EventRow(const EventRow& other);
    EventRow& operator=(const EventRow& other);
    EventRow(EventRow&& other) noexcept = default;
    EventRow& operator=(EventRow&& other) noexcept = default;
    ~EventRow() = default;

    bool send() const { return m_send; }
    void setSend(bool send) { m_send = send; }

    std::string_view text(Field field) const
    {
        const auto i = static_cast<std::size_t>(field);
        const std::uint32_t begin = i == 0 ? 0 : m_ends[i - 1];
        return {m_block.get() + TextOffset() + begin, m_ends[i] - begin};
    }

    /// Whether the row was read from a firewall's log (FromLog), and so has record facts.
    bool fromLog() const { return (m_flags & kFromLog) != 0; }
    /// The record facts of a row read from a log; its tcpFlags view the row and live as long as it.
    std::optional<LogRecordFacts> logFacts() const;

    /// Whether the readings below were made when the row was appended; when not, only the texts
    /// are known.
    bool hasReadings() const { return (m_flags & kReadingsKnown) != 0; }

    /// The instant that the Date/Time text reads back as (display conventions), when the row has
    /// readings. Every row the loading pass appends has one.
    std::optional<TDateTime> instant() const
    {
        return hasReadings() ? std::optional<TDateTime>(m_instant) : std::nullopt;
    }

    /// The cell's date-time reading (ReadCellDateTime), when the row has readings. Precondition:
    /// hasReadings().
    std::optional<double> dateTimeReading(Field field) const { return Reading(field, 0); }
    /// The cell's number reading (ReadCellNumber), when the row has readings; for the Date/Time
    /// cell nothing is stored (that column compares by date), so read its text. Precondition:
    /// hasReadings() and field is not Field::DateTime.
    std::optional<double> numberReading(Field field) const { return Reading(field, 1); }

    /// The size of a row's own heap block: what it costs beyond sizeof(EventRow).
    std::size_t HeapBytes() const;

private:
    static constexpr std::uint16_t kReadingsKnown = std::uint16_t{1} << 15;
    static constexpr std::uint16_t kFromLog = std::uint16_t{1} << 14;
    /// A log row whose count is not 1: only then is the count stored.
    static constexpr std::uint16_t kCounted = std::uint16_t{1} << 13;
    /// A log row's facts lie in its block after the texts, so that reading a text costs a log row
    /// nothing more: UTC seconds (8), the millisecond and the number of flag letters in one 16-bit
    /// word (kFlagCountShift), the letters, and the count (4) with kCounted. The offset is kept in
    /// the row itself, where it fills what would be padding. A million rows are held: this keeps a
    /// log row within a few bytes of a display row.
    static constexpr std::size_t kFactsFixedBytes = 8 + 2;
    static constexpr unsigned kFlagCountShift = 10;

    /// Bit 2 c + k: cell c has reading k (0 date-time, 1 number). The Date/Time cell's date-time
    /// reading is m_instant; every other reading is a double at the front of the block, in bit
    /// order.
    static constexpr std::uint16_t Bit(std::size_t cell, int kind)
    {
        return static_cast<std::uint16_t>(1u << (2 * cell + static_cast<std::size_t>(kind)));
    }
    std::optional<double> Reading(Field field, int kind) const;
    std::size_t TextOffset() const { return std::size_t{m_valueCount} * sizeof(double); }
    /// Where a log row's facts begin in its block.
    std::size_t FactsOffset() const { return TextOffset() + m_ends[kFieldCount - 1]; }
    static EventRow Load(const Texts& texts, TDateTime instant, std::optional<std::int32_t> destPortNumber,
                         const RegionalSettings& settings, const LogRecordFacts* facts);
    void Allocate(const Texts& texts, const double* values, std::size_t valueCount,
                  const LogRecordFacts* facts = nullptr);

    std::unique_ptr<char[]> m_block;
    std::array<std::uint32_t, kFieldCount> m_ends{};
    TDateTime m_instant = 0;
    std::uint16_t m_flags = 0;
    std::uint8_t m_valueCount = 0;
    bool m_send = false;
    std::int32_t m_offsetSeconds = 0; ///< a log row's LogRecordFacts::offsetSeconds
};

} // namespace corvane
