// SPDX-License-Identifier: GPL-3.0-or-later
#include "ParseEventLine.h"

#include "DateTimeText.h"
#include "Error.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace corvane {

void EventFields::setDestPortNumber(std::int32_t number)
{
    destPortNumber = number;
    const auto result = std::to_chars(m_portDigits.data(), m_portDigits.data() + m_portDigits.size(), number);
    m_portDigitCount = static_cast<std::uint8_t>(result.ptr - m_portDigits.data());
}

namespace ParseEventLine {
namespace {

template <typename Char, std::size_t N> constexpr std::array<Char, N - 1> Widen(const char (&ascii)[N])
{
    std::array<Char, N - 1> chars{};
    for (std::size_t i = 0; i + 1 < N; ++i) {
        chars[i] = static_cast<Char>(ascii[i]);
    }
    return chars;
}

/// The separators the cuts are measured from, in the character type the line is held in.
template <typename Char> struct Separators
{
    using View = std::basic_string_view<Char>;

    static constexpr auto kUtcMarker = Widen<Char>("UTC");
    static constexpr auto kLocalMarker = Widen<Char>(" -  ");
    static constexpr auto kProtocolOpener = Widen<Char>("  -  (");
    static constexpr auto kProtocolCloser = Widen<Char>(")");
    static constexpr auto kTokenCloser = Widen<Char>(">");
    static constexpr auto kDirectionMark = Widen<Char>(">>>");
    static constexpr auto kTokenDivider = Widen<Char>(":");
    static constexpr auto kAddressPortDivider = Widen<Char>(" : ");
    static constexpr auto kTcpUdpDirection = Widen<Char>("  >>>  ");
    static constexpr auto kOtherDirection = Widen<Char>(" >>> ");
    static constexpr auto kPortEnd = Widen<Char>(" ");
    static constexpr auto kTcp = Widen<Char>("TCP");
    static constexpr auto kUdp = Widen<Char>("UDP");
    // A token half that the line does not provide reads as one blank.
    static constexpr auto kBlank = Widen<Char>(" ");

    template <std::size_t N> static constexpr View V(const std::array<Char, N>& chars)
    {
        return View(chars.data(), N);
    }
};

template <typename Char> struct InstantCuts
{
    std::basic_string_view<Char> dateTime;
    std::basic_string_view<Char> milliseconds;
};

template <typename Char> InstantCuts<Char> CutInstant(std::basic_string_view<Char> line)
{
    using S = Separators<Char>;
    // "UTC" anywhere wins over the local-time marker, even inside a block of local-time lines.
    std::ptrdiff_t a = Position(S::V(S::kUtcMarker), line);
    if (a == 0) {
        a = Position(S::V(S::kLocalMarker), line);
    }
    // The date-time text stops before the full stop that precedes the milliseconds (and the
    // blank before "UTC"), so the locale conversion only ever sees whole seconds.
    return {Part(line, 1, a - 6), Part(line, a - 4, 3)};
}

template <typename Char> struct FieldCuts
{
    std::basic_string_view<Char> proto;
    std::basic_string_view<Char> srcIp;
    std::basic_string_view<Char> srcPort;
    std::basic_string_view<Char> destIp;
    /// TCP and UDP: the port text still to convert; other protocols: the Dest Port text.
    std::basic_string_view<Char> destPort;
    bool tcpOrUdp = false;
};

template <typename Char> FieldCuts<Char> CutFields(std::basic_string_view<Char> line)
{
    using S = Separators<Char>;
    FieldCuts<Char> cuts;

    // The rest of the line, shortened from the front as the pieces are taken off.
    auto rest = PartToEnd(line, Position(S::V(S::kProtocolOpener), line) + 6);

    const auto closer = Position(S::V(S::kProtocolCloser), rest);
    cuts.proto = Part(rest, 1, closer - 1);
    // Skips the ")" and the blank after it.
    rest = PartToEnd(rest, closer + 2);

    // A token ("<first:second>") sits before the source when the first ">" of the rest is not the
    // start of the direction mark.
    auto firstHalf = S::V(S::kBlank);
    auto secondHalf = S::V(S::kBlank);
    const auto tokenEnd = Position(S::V(S::kTokenCloser), rest);
    if (tokenEnd > 0 && tokenEnd != Position(S::V(S::kDirectionMark), rest)) {
        const auto token = Part(rest, 1, tokenEnd);
        const auto divider = Position(S::V(S::kTokenDivider), token);
        if (divider > 0) {
            firstHalf = Part(token, 2, divider - 2);
            secondHalf = Part(token, divider + 1, tokenEnd - divider - 1);
        } else {
            // Without a colon the opening bracket stays in the text; Fenwatch users see it so too.
            firstHalf = Part(token, 1, tokenEnd - 1);
        }
        rest = PartToEnd(rest, tokenEnd + 2);
    }

    cuts.tcpOrUdp = cuts.proto == S::V(S::kTcp) || cuts.proto == S::V(S::kUdp);
    if (cuts.tcpOrUdp) {
        const auto srcDivider = Position(S::V(S::kAddressPortDivider), rest);
        cuts.srcIp = Part(rest, 1, srcDivider - 1);
        const auto direction = Position(S::V(S::kTcpUdpDirection), rest);
        // Starts one character early on purpose: the source port keeps the blank after " : ".
        cuts.srcPort = Part(rest, srcDivider + 2, direction - srcDivider - 2);
        rest = PartToEnd(rest, direction + 7);
        const auto destDivider = Position(S::V(S::kAddressPortDivider), rest);
        cuts.destIp = Part(rest, 1, destDivider - 1);
        rest = PartToEnd(rest, destDivider + 3);
        const auto portEnd = Position(S::V(S::kPortEnd), rest);
        cuts.destPort = portEnd == 0 ? rest : Part(rest, 1, portEnd - 1);
    } else {
        const auto direction = Position(S::V(S::kOtherDirection), rest);
        cuts.srcIp = Part(rest, 1, direction - 1);
        cuts.srcPort = firstHalf;
        // One past the end of " >>> ": with Fenwatch's two-blank separator this is the address.
        cuts.destIp = PartToEnd(rest, direction + 6);
        cuts.destPort = secondHalf;
    }
    return cuts;
}

bool IsAscii(std::string_view line)
{
    unsigned char seen = 0;
    for (const char ch : line) {
        seen |= static_cast<unsigned char>(ch);
    }
    return (seen & 0x80U) == 0;
}

/// A non-ASCII line held as one element per character, with the byte offset of each character,
/// so that cuts made by character positions can be handed back as views of the UTF-8 line.
/// Bytes that are not valid UTF-8 count as one character each: every cut still falls between
/// whole sequences and the bytes pass through unchanged.
class CharacterLine
{
public:
    void assign(std::string_view utf8)
    {
        m_utf8 = utf8;
        m_chars.clear();
        m_offsets.clear();
        std::size_t at = 0;
        while (at < utf8.size()) {
            m_offsets.push_back(at);
            const std::size_t length = SequenceLength(utf8.substr(at));
            m_chars.push_back(length == 1 ? static_cast<unsigned char>(utf8[at]) : kNonAscii);
            at += length;
        }
        m_offsets.push_back(utf8.size());
    }

    std::u32string_view chars() const { return m_chars; }

    /// Gives the buffers back when a huge line made them grow past what event lines need, so
    /// that one such line does not keep its memory for the rest of the run.
    void releaseIfOversized() noexcept
    {
        if (m_chars.capacity() > kKeptCharacters) {
            std::u32string().swap(m_chars);
            std::vector<std::size_t>().swap(m_offsets);
        }
        m_utf8 = {};
    }

    std::size_t bytesHeld() const
    {
        return m_chars.capacity() * sizeof(char32_t) + m_offsets.capacity() * sizeof(std::size_t);
    }

    /// The UTF-8 text of a view into chars() (or of a separator constant, which is ASCII).
    std::string_view utf8(std::u32string_view cut) const
    {
        if (cut.empty()) {
            return {};
        }
        if (cut.data() == Separators<char32_t>::kBlank.data()) {
            return " ";
        }
        const auto first = static_cast<std::size_t>(cut.data() - m_chars.data());
        const std::size_t begin = m_offsets[first];
        return m_utf8.substr(begin, m_offsets[first + cut.size()] - begin);
    }

private:
    // The cuts only look for ASCII separators, so every other character can share one value.
    static constexpr char32_t kNonAscii = 0xFFFD;
    // Far beyond any event line (a few hundred characters); kept for reuse between lines.
    static constexpr std::size_t kKeptCharacters = 4096;

    /// The length of the well-formed UTF-8 sequence at the front, or 1 when it is not one.
    static std::size_t SequenceLength(std::string_view bytes)
    {
        const auto lead = static_cast<unsigned char>(bytes[0]);
        std::size_t length = 0;
        char32_t minimum = 0;
        char32_t value = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            minimum = 0x80;
            value = lead & 0x1FU;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            minimum = 0x800;
            value = lead & 0x0FU;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            minimum = 0x10000;
            value = lead & 0x07U;
        } else {
            return 1;
        }
        if (bytes.size() < length) {
            return 1;
        }
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(bytes[i]);
            if ((next & 0xC0U) != 0x80U) {
                return 1;
            }
            value = (value << 6U) | (next & 0x3FU);
        }
        const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
        return value < minimum || value > 0x10FFFF || surrogate ? 1 : length;
    }

    std::string_view m_utf8;
    std::u32string m_chars;
    std::vector<std::size_t> m_offsets;
};

/// One scratch line per thread: the window's thread parses one line at a time, and reusing the
/// buffers keeps a large paste of non-ASCII lines from allocating per line.
CharacterLine& Scratch()
{
    thread_local CharacterLine scratch;
    return scratch;
}

/// The scratch line holding one line for as long as its cuts are taken, on every path out
/// (a line that fails to convert included). The cuts are views of the line itself, not of the
/// scratch buffers, so they outlive the lease.
class ScratchLease
{
public:
    explicit ScratchLease(std::string_view utf8) : m_line(Scratch()) { m_line.assign(utf8); }
    ~ScratchLease() { m_line.releaseIfOversized(); }
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;

    const CharacterLine& line() const { return m_line; }

private:
    CharacterLine& m_line;
};

[[noreturn]] void ThrowInvalidInteger(std::string_view text)
{
    throw Error(FormatText(messages::kInvalidInteger, {text}));
}

} // namespace

std::optional<std::int32_t> TryTextToInt32(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ') {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    if (at == text.size()) {
        return std::nullopt;
    }
    // Accumulates the magnitude; stopping past 2^31 keeps any run of digits from overflowing.
    constexpr std::int64_t kLimit = std::int64_t{1} << 31;
    std::int64_t magnitude = 0;
    for (; at < text.size(); ++at) {
        const char ch = text[at];
        if (ch < '0' || ch > '9') {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + (ch - '0');
        if (magnitude > kLimit) {
            return std::nullopt;
        }
    }
    if (!negative && magnitude == kLimit) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

TDateTime InstantStep(std::string_view line, const RegionalSettings& settings)
{
    std::string_view dateTimeText;
    std::string_view millisecondsText;
    if (IsAscii(line)) {
        const auto cuts = CutInstant(line);
        dateTimeText = cuts.dateTime;
        millisecondsText = cuts.milliseconds;
    } else {
        const ScratchLease lease(line);
        const CharacterLine& chars = lease.line();
        const auto cuts = CutInstant(chars.chars());
        dateTimeText = chars.utf8(cuts.dateTime);
        millisecondsText = chars.utf8(cuts.milliseconds);
    }

    const std::optional<TDateTime> value =
        TryTextToDateTime(dateTimeText, settings, DateTimeForm::DateAndTime);
    if (!value) {
        throw Error(std::string(messages::kInvalidVariantConversion));
    }
    const std::optional<std::int32_t> milliseconds = TryTextToInt32(millisecondsText);
    if (!milliseconds) {
        ThrowInvalidInteger(millisecondsText);
    }
    // Three characters cannot exceed 999, so a negative count is the only value out of range.
    if (*milliseconds < 0) {
        throw Error(std::string(messages::kInvalidTimeEncode));
    }
    // The time of day is rebuilt from whole milliseconds, the way a display text is read back, so
    // that an event equal to the last one sent compares equal to it instead of an ulp apart; and it
    // is combined as time of day, so before 1899-12-30 the milliseconds do not turn the clock back.
    const double day = std::trunc(*value);
    const long long secondsOfDayMs = std::llround(std::fabs(*value - day) * kMillisecondsPerDay);
    return CombineDateTime(day, static_cast<double>(secondsOfDayMs + *milliseconds) / kMillisecondsPerDay);
}

bool ReadsAsDisplayLine(std::string_view line, const RegionalSettings& settings)
{
    if (IsAscii(line)) {
        return TryTextToDateTime(CutInstant(line).dateTime, settings, DateTimeForm::DateAndTime).has_value();
    }
    const ScratchLease lease(line);
    const CharacterLine& chars = lease.line();
    return TryTextToDateTime(chars.utf8(CutInstant(chars.chars()).dateTime), settings,
                             DateTimeForm::DateAndTime)
        .has_value();
}

std::size_t ScratchBytesHeld()
{
    return Scratch().bytesHeld();
}

std::string DateTimeText(TDateTime instant, const RegionalSettings& settings)
{
    return FormatDisplayDateTime(instant, settings);
}

EventFields FieldStep(std::string_view line)
{
    EventFields fields;
    std::string_view destPortText;
    bool tcpOrUdp = false;
    if (IsAscii(line)) {
        const auto cuts = CutFields(line);
        fields.proto = cuts.proto;
        fields.srcIp = cuts.srcIp;
        fields.srcPort = cuts.srcPort;
        fields.destIp = cuts.destIp;
        destPortText = cuts.destPort;
        tcpOrUdp = cuts.tcpOrUdp;
    } else {
        const ScratchLease lease(line);
        const CharacterLine& chars = lease.line();
        const auto cuts = CutFields(chars.chars());
        fields.proto = chars.utf8(cuts.proto);
        fields.srcIp = chars.utf8(cuts.srcIp);
        fields.srcPort = chars.utf8(cuts.srcPort);
        fields.destIp = chars.utf8(cuts.destIp);
        destPortText = chars.utf8(cuts.destPort);
        tcpOrUdp = cuts.tcpOrUdp;
    }

    if (!tcpOrUdp) {
        fields.setDestPortText(destPortText);
        return fields;
    }
    const std::optional<std::int32_t> port = TryTextToInt32(destPortText);
    if (!port) {
        ThrowInvalidInteger(destPortText);
    }
    fields.setDestPortNumber(*port);
    return fields;
}

} // namespace ParseEventLine
} // namespace corvane
