// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DateTime.h"
#include "RegionalSettings.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

/// The five texts that the field step cuts from an event line, after the Date/Time column.
///
/// The texts are views into the line that was parsed (or into a static blank, for a token half
/// that a line does not provide), so they stay valid only as long as that line does. The one
/// exception is the Dest Port of a TCP or UDP line: it is the port number written in decimal
/// and is held inside this object.
class EventFields
{
public:
    std::string_view proto;
    std::string_view srcIp;
    std::string_view srcPort;
    std::string_view destIp;
    /// The destination port of a TCP or UDP line; empty for every other protocol.
    std::optional<std::int32_t> destPortNumber;

    /// The Dest Port text: the port number in decimal on TCP and UDP lines (so "0137" reads
    /// "137"), else the second token half.
    std::string_view destPort() const
    {
        return destPortNumber ? std::string_view(m_portDigits.data(), m_portDigitCount) : m_destPortText;
    }

    void setDestPortText(std::string_view text) { m_destPortText = text; }
    void setDestPortNumber(std::int32_t number);

private:
    std::string_view m_destPortText;
    // "-2147483648" is the longest decimal text of a 32-bit integer.
    std::array<char, 11> m_portDigits{};
    std::uint8_t m_portDigitCount = 0;
};

/// Cuts one line copied from Fenwatch's event display into an event.
///
/// This is deliberately not a tokenizer: it finds a few fixed separators by their first
/// occurrence and cuts at fixed offsets from them, so that a line with an unexpected layout
/// still gives six texts (some of them odd) instead of failing. Which blanks end up inside the
/// texts is part of what the report sends, so the offsets must not be "tidied".
///
/// Lines are UTF-8; every position and count below is in characters, never in bytes, and no cut
/// splits a character.
namespace ParseEventLine {

/// The instant of the line: the date and time before the line's time marker ("UTC", else
/// " -  ") read by the settings' locale conversion, plus the three millisecond digits.
/// Throws Error with:
///  - "Invalid variant type conversion" when the date-time text cannot be read (the empty text,
///    so the empty line and a heading line, included);
///  - "'%s' is not a valid integer value" (the milliseconds text) when the milliseconds are not
///    an integer;
///  - "Invalid argument to time encode" when the milliseconds are negative.
TDateTime InstantStep(std::string_view line, const RegionalSettings& settings);

/// The Date/Time column's text of an instant: its display date-time text. Does not fail.
std::string DateTimeText(TDateTime instant, const RegionalSettings& settings);

/// Whether the line is one of the display's event lines: its date-time text (before the time
/// marker, as InstantStep cuts it) reads as a date and time under the settings. This is the check
/// InstantStep makes first, without the milliseconds, so a display line whose milliseconds are
/// damaged still counts as one (and the loading pass then says what is wrong with it). Cheap: one
/// cut and one conversion, no allocation for an ASCII line. Does not fail.
bool ReadsAsDisplayLine(std::string_view line, const RegionalSettings& settings);

/// Proto, Src IP, Src Port, Dest IP and Dest Port of the line, and for TCP and UDP lines the
/// destination port number. The views point into the line.
/// Throws Error("'%s' is not a valid integer value") (the port text) only on a TCP or UDP line
/// whose destination port is not an integer.
EventFields FieldStep(std::string_view line);

/// The memory, in bytes, that the parser keeps on this thread between lines: the scratch buffers
/// of non-ASCII lines. A line far longer than any event line gives its buffers back once it is
/// cut, so this stays small whatever was parsed before.
std::size_t ScratchBytesHeld();

/// The integer conversion the parser uses: optional leading blanks, an optional sign, then one
/// or more decimal digits and nothing else, within the signed 32-bit range.
std::optional<std::int32_t> TryTextToInt32(std::string_view text);

/// Position of `s` in `t`: the 1-based position of the first character of the first occurrence,
/// 0 when `s` does not occur or when either text is empty.
template <typename Char>
std::ptrdiff_t Position(std::basic_string_view<Char> s, std::basic_string_view<Char> t)
{
    if (s.empty() || t.empty() || s.size() > t.size()) {
        return 0;
    }
    // Most separators start with blanks, which are everywhere in a line; looking for their first
    // other character instead leaves far fewer places to compare.
    std::size_t anchor = 0;
    while (anchor + 1 < s.size() && s[anchor] == Char(' ')) {
        ++anchor;
    }
    const std::size_t last = t.size() - s.size();
    for (std::size_t at = t.find(s[anchor], anchor);
         at != std::basic_string_view<Char>::npos && at - anchor <= last; at = t.find(s[anchor], at + 1)) {
        const std::size_t start = at - anchor;
        std::size_t i = 0;
        while (i < s.size() && t[start + i] == s[i]) {
            ++i;
        }
        if (i == s.size()) {
            return static_cast<std::ptrdiff_t>(start) + 1;
        }
    }
    return 0;
}

/// Part of `t` from the 1-based position `p` with at most `n` characters. A `p` below 1 counts as
/// 1 without reducing `n`; a `p` beyond the end or an `n` below 0 gives the empty text; an `n`
/// past the end stops at the end. The result is a view into `t`.
template <typename Char>
std::basic_string_view<Char> Part(std::basic_string_view<Char> t, std::ptrdiff_t p, std::ptrdiff_t n)
{
    const auto size = static_cast<std::ptrdiff_t>(t.size());
    if (p < 1) {
        p = 1;
    }
    if (p > size || n < 0) {
        return {};
    }
    return t.substr(static_cast<std::size_t>(p - 1), static_cast<std::size_t>(std::min(n, size - p + 1)));
}

/// Part of `t` from position `p` to its end.
template <typename Char>
std::basic_string_view<Char> PartToEnd(std::basic_string_view<Char> t, std::ptrdiff_t p)
{
    return Part(t, p, static_cast<std::ptrdiff_t>(t.size()));
}

} // namespace ParseEventLine
} // namespace corvane
