// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

/// The pieces every log format reads its fields with. Each one accepts a narrow set of bytes and
/// writes only texts it built itself (digits, addresses it parsed, fixed names), so nothing a line
/// holds reaches an event's text unchecked. None of them allocates beyond the growth of the
/// string it writes into.
namespace corvane::logs::text {

/// The ASCII letter in lower case; any other byte unchanged.
constexpr char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

/// Whether two texts are equal when ASCII letters are compared without their case.
bool EqualsNoCase(std::string_view a, std::string_view b);

/// Where the word that starts at `from` ends: the position of the next blank (' ') at or after it,
/// or the text's size. Looks at sixteen bytes at a time where the processor compares them at once
/// (SSE2, which every x86-64 processor has), else at eight: most of a log line's time goes into
/// finding the ends of its short words, too short for memchr's start-up to pay.
inline std::size_t WordEnd(std::string_view text, std::size_t from)
{
    const char* const data = text.data();
    const std::size_t size = text.size();
#if defined(__SSE2__)
    // Most words end within the first sixteen bytes: one load and one compare.
    const __m128i blanks = _mm_set1_epi8(' ');
    while (from + 16 <= size) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
        const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, blanks)));
        if (found != 0) {
            return from + static_cast<std::size_t>(std::countr_zero(found));
        }
        from += 16;
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
        constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
        constexpr std::uint64_t kBlanks = kOnes * static_cast<unsigned char>(' ');
        while (from + 8 <= size) {
            std::uint64_t chunk = 0;
            std::memcpy(&chunk, data + from, 8);
            // A blank leaves a zero byte in x; the lowest byte this flags is the first zero one.
            const std::uint64_t x = chunk ^ kBlanks;
            const std::uint64_t zeros = (x - kOnes) & ~x & kHighs;
            if (zeros != 0) {
                return from + static_cast<std::size_t>(std::countr_zero(zeros)) / 8;
            }
            from += 8;
        }
    }
    while (from < size && data[from] != ' ') {
        ++from;
    }
    return from;
}

/// The decimal number that the text is, digits only (no sign, no blanks), up to `max`.
std::optional<std::uint32_t> ParseDecimal(std::string_view text, std::uint32_t max);

/// Writes `value` in decimal, replacing what `out` held.
void WriteDecimal(std::uint32_t value, std::string& out);

/// Writes the decimal number a text is (digits only, up to `max`) without leading zeros, replacing
/// what `out` held, or "???" when the text is no such number: a port, or ICMP's type or code.
void WriteNumberOrUnknown(std::string_view digits, std::uint32_t max, std::string& out);

/// Parses an IPv4 address (dotted quad) or an IPv6 address (any of RFC 4291's text forms, no
/// zone) and writes it in its canonical form, replacing what `out` held: IPv4 as a dotted quad,
/// IPv6 in RFC 5952's compressed form. Gives false, leaving `out` unspecified, when the text is
/// not an address.
bool WriteAddress(std::string_view text, std::string& out);

/// TCP flags as the bits of the TCP header's flag octet (RFC 9293 with RFC 3168's CWR and ECE).
namespace tcp {
inline constexpr std::uint8_t kFin = 0x01;
inline constexpr std::uint8_t kSyn = 0x02;
inline constexpr std::uint8_t kRst = 0x04;
inline constexpr std::uint8_t kPsh = 0x08;
inline constexpr std::uint8_t kAck = 0x10;
inline constexpr std::uint8_t kUrg = 0x20;
inline constexpr std::uint8_t kEce = 0x40;
inline constexpr std::uint8_t kCwr = 0x80;
} // namespace tcp

/// Writes DShield's flag letters for the flag bits in the header's order, CWR first
/// ("1 2 U A P R S F" without blanks), replacing what `out` held; nothing for no flags.
void WriteTcpFlags(std::uint8_t flags, std::string& out);

/// The protocol text of an event for an IP protocol number: "TCP", "UDP" and "ICMP" by name,
/// every other protocol (ICMPv6 included) as its decimal number. Replaces what `out` held.
void WriteProtocol(std::uint8_t number, std::string& out);

inline constexpr std::uint8_t kProtoIcmp = 1;
inline constexpr std::uint8_t kProtoTcp = 6;
inline constexpr std::uint8_t kProtoUdp = 17;
inline constexpr std::uint8_t kProtoIcmpv6 = 58;

/// What a record holds where a line gives no port, type or code; DShield's format allows it.
inline constexpr std::string_view kUnknownPort = "???";

} // namespace corvane::logs::text
