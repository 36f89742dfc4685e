// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogText.h"

#include <array>
#include <charconv>
#include <cstring>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace corvane::logs::text {

namespace {

/// The longest address text there is: an IPv6 address with an IPv4 tail,
/// "ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255" (45 characters).
constexpr std::size_t kAddressTextMax = 46;

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendDecimal(std::uint32_t value, std::string& out)
{
    std::array<char, 10> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), static_cast<std::size_t>(result.ptr - digits.data()));
}

void AppendDottedQuad(const std::uint8_t* bytes, std::string& out)
{
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            out.push_back('.');
        }
        AppendDecimal(bytes[i], out);
    }
}

void AppendHexGroup(std::uint16_t group, std::string& out)
{
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
        const auto nibble = static_cast<unsigned>((group >> shift) & 0xfU);
        if (nibble != 0 || started || shift == 0) {
            out.push_back(kHexDigits[nibble]);
            started = true;
        }
    }
}

/// RFC 5952: lower-case hexadecimal without leading zeros, the longest run of two or more zero
/// groups (the first of equally long ones) written as "::", and an IPv4-mapped address
/// (::ffff:0:0/96) with its last 32 bits as a dotted quad. The system's own writers differ from
/// one another on exactly these points, so the text is built here and is the same everywhere.
void AppendIpv6(const std::uint8_t* bytes, std::string& out)
{
    std::array<std::uint16_t, 8> groups{};
    for (std::size_t i = 0; i < groups.size(); ++i) {
        groups[i] = static_cast<std::uint16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
    }
    const bool mapped = groups[0] == 0 && groups[1] == 0 && groups[2] == 0 && groups[3] == 0 &&
                        groups[4] == 0 && groups[5] == 0xffff;
    if (mapped) {
        out += "::ffff:";
        AppendDottedQuad(bytes + 12, out);
        return;
    }
    std::size_t bestStart = groups.size();
    std::size_t bestLength = 1; // a single zero group is never compressed
    for (std::size_t i = 0; i < groups.size();) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < groups.size() && groups[end] == 0) {
            ++end;
        }
        if (end - i > bestLength) {
            bestStart = i;
            bestLength = end - i;
        }
        i = end;
    }
    for (std::size_t i = 0; i < groups.size();) {
        if (i == bestStart) {
            out += "::";
            i += bestLength;
            continue;
        }
        if (i > 0 && i != bestStart + bestLength) {
            out.push_back(':');
        }
        AppendHexGroup(groups[i], out);
        ++i;
    }
}

/// Four decimal numbers from 0 to 255 between dots, without leading zeros: an IPv4 address in the
/// form it is always written in, so the text is its own canonical form. Checked here rather than
/// by the system's parser, which some systems let take leading zeros (and read them as octal).
bool IsDottedQuad(std::string_view text)
{
    std::size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.') {
                return false;
            }
            ++at;
        }
        const std::size_t start = at;
        unsigned value = 0;
        while (at < text.size() && IsDigit(text[at]) && at - start < 3) {
            value = value * 10 + static_cast<unsigned>(text[at] - '0');
            ++at;
        }
        const std::size_t digits = at - start;
        if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) {
            return false;
        }
    }
    return at == text.size();
}

} // namespace

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::optional<std::uint32_t> ParseDecimal(std::string_view text, std::uint32_t max)
{
    if (text.empty() || !IsDigit(text.front())) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, value);
    if (failure != std::errc() || stop != end || value > max) {
        return std::nullopt;
    }
    return value;
}

void WriteDecimal(std::uint32_t value, std::string& out)
{
    out.clear();
    AppendDecimal(value, out);
}

void WriteNumberOrUnknown(std::string_view digits, std::uint32_t max, std::string& out)
{
    // The number's own digits are its text: checked and copied, with no conversion either way.
    // Ten digits hold any 32-bit value; a longer text is more than any `max`.
    std::uint64_t value = 0;
    bool number = !digits.empty() && digits.size() <= 10;
    for (std::size_t i = 0; number && i < digits.size(); ++i) {
        number = IsDigit(digits[i]);
        value = value * 10 + static_cast<std::uint64_t>(digits[i] - '0');
    }
    if (!number || value > max) {
        out.assign(kUnknownPort);
        return;
    }
    while (digits.size() > 1 && digits.front() == '0') {
        digits.remove_prefix(1);
    }
    out.assign(digits);
}

bool WriteAddress(std::string_view text, std::string& out)
{
    if (IsDottedQuad(text)) {
        out.assign(text);
        return true;
    }
    // Anything else must be IPv6. The system's parser reads a NUL-terminated text: a NUL inside
    // would cut it short.
    if (text.size() >= kAddressTextMax || text.find(':') == std::string_view::npos ||
        text.find('\0') != std::string_view::npos) {
        return false;
    }
    char buffer[kAddressTextMax];
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    std::uint8_t v6[16];
    if (inet_pton(AF_INET6, buffer, v6) != 1) {
        return false;
    }
    out.clear();
    AppendIpv6(v6, out);
    return true;
}

void WriteTcpFlags(std::uint8_t flags, std::string& out)
{
    static constexpr std::array<std::pair<std::uint8_t, char>, 8> kLetters = {{
        {tcp::kCwr, '1'},
        {tcp::kEce, '2'},
        {tcp::kUrg, 'U'},
        {tcp::kAck, 'A'},
        {tcp::kPsh, 'P'},
        {tcp::kRst, 'R'},
        {tcp::kSyn, 'S'},
        {tcp::kFin, 'F'},
    }};
    // Gathered first and written at once: one copy in place of a push for each letter.
    std::array<char, kLetters.size()> letters{};
    std::size_t count = 0;
    for (const auto& [bit, letter] : kLetters) {
        letters[count] = letter;
        count += (flags & bit) != 0 ? 1 : 0;
    }
    out.assign(letters.data(), count);
}

void WriteProtocol(std::uint8_t number, std::string& out)
{
    switch (number) {
    case kProtoTcp:
        out.assign("TCP");
        return;
    case kProtoUdp:
        out.assign("UDP");
        return;
    case kProtoIcmp:
        out.assign("ICMP");
        return;
    default:
        WriteDecimal(number, out);
        return;
    }
}

} // namespace corvane::logs::text
