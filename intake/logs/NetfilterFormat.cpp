// SPDX-License-Identifier: GPL-3.0-or-later
#include "NetfilterFormat.h"

#include "LogText.h"
#include "SyslogFront.h"

#include <array>
#include <cstring>
#include <optional>

namespace corvane::logs {

namespace {

using text::IsDigit;

constexpr std::uint32_t kPortMax = 65535;
constexpr std::uint32_t kIcmpFieldMax = 255;
constexpr std::uint32_t kProtocolMax = 255;

constexpr std::uint8_t kProtoUdpLite = 136;
constexpr std::uint8_t kProtoSctp = 132;
constexpr std::uint8_t kProtoAh = 51;
constexpr std::uint8_t kProtoEsp = 50;

/// Whether the `size` bytes at `at` are the literal `name`. With the name's length known when this
/// is compiled, the comparison is a load or two, not a call.
template <std::size_t N> bool Is(const char* at, std::size_t size, const char (&name)[N])
{
    return size == N - 1 && std::memcmp(at, name, N - 1) == 0;
}

/// Whether `text` holds the literal `word` at `at` (which may lie past its end).
template <std::size_t N> bool HasAt(std::string_view text, std::size_t at, const char (&word)[N])
{
    return at <= text.size() && text.size() - at >= N - 1 && std::memcmp(text.data() + at, word, N - 1) == 0;
}

std::optional<std::uint8_t> ProtocolNumber(std::string_view value)
{
    const char* const at = value.data();
    const std::size_t size = value.size();
    // The names the kernel's packet log writes; every other protocol it writes as a number.
    if (Is(at, size, "TCP")) {
        return text::kProtoTcp;
    }
    if (Is(at, size, "UDP")) {
        return text::kProtoUdp;
    }
    if (Is(at, size, "ICMP")) {
        return text::kProtoIcmp;
    }
    if (Is(at, size, "ICMPv6")) {
        return text::kProtoIcmpv6;
    }
    if (Is(at, size, "UDPLITE")) {
        return kProtoUdpLite;
    }
    if (Is(at, size, "SCTP")) {
        return kProtoSctp;
    }
    if (Is(at, size, "AH")) {
        return kProtoAh;
    }
    if (Is(at, size, "ESP")) {
        return kProtoEsp;
    }
    if (const auto number = text::ParseDecimal(value, kProtocolMax)) {
        return static_cast<std::uint8_t>(*number);
    }
    return std::nullopt;
}

/// The message without the kernel's uptime stamp ("[463490.251762] ", "[   12.000000] ").
std::string_view WithoutUptime(std::string_view message)
{
    if (message.empty() || message.front() != '[') {
        return message;
    }
    std::size_t i = 1;
    while (i < message.size() && message[i] == ' ') {
        ++i;
    }
    const std::size_t digitsStart = i;
    while (i < message.size() && IsDigit(message[i])) {
        ++i;
    }
    if (i == digitsStart || i >= message.size() || message[i] != '.') {
        return message;
    }
    const std::size_t fractionStart = ++i;
    while (i < message.size() && IsDigit(message[i])) {
        ++i;
    }
    if (i == fractionStart || i >= message.size() || message[i] != ']') {
        return message;
    }
    ++i;
    while (i < message.size() && message[i] == ' ') {
        ++i;
    }
    return message.substr(i);
}

/// Where the keys start: the "IN=" of the first blank-separated word that holds one and is
/// followed by " OUT=". Looking word by word keeps this linear whatever the line holds.
struct KeyStart
{
    std::size_t at = 0;        ///< position of "IN=" in the message
    std::string_view inDevice; ///< the value of IN=
};

std::optional<KeyStart> FindKeys(std::string_view message)
{
    std::size_t wordStart = 0;
    while (wordStart < message.size()) {
        const std::size_t wordEnd = text::WordEnd(message, wordStart);
        for (std::size_t i = wordStart; i + 3 <= wordEnd; ++i) {
            if (message[i] == 'I' && HasAt(message, i, "IN=")) {
                if (HasAt(message, wordEnd, " OUT=")) {
                    return KeyStart{i, message.substr(i + 3, wordEnd - i - 3)};
                }
                break; // a later IN= of this word would stand before the same blank
            }
        }
        wordStart = wordEnd + 1;
    }
    return std::nullopt;
}

/// Whether "ALLOW", "ACCEPT" or "AUDIT" (in any case) or "-A]" begins at `i`.
bool MarksAcceptedAt(std::string_view prefix, std::size_t i)
{
    if (prefix[i] == '-') {
        return HasAt(prefix, i, "-A]");
    }
    const std::string_view rest = prefix.substr(i);
    return text::EqualsNoCase(rest.substr(0, 5), "allow") ||
           text::EqualsNoCase(rest.substr(0, 6), "accept") || text::EqualsNoCase(rest.substr(0, 5), "audit");
}

bool MarksAccepted(std::string_view prefix)
{
    // Each mark begins with an A (either case) or a dash: only there is more compared. Eight bytes
    // at a time are first checked for either (a byte with its case bit set is 'a' or a dash), so a
    // prefix such as "[UFW BLOCK] " costs two checks.
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    constexpr std::uint64_t kCaseBits = kOnes * 0x20;
    constexpr std::uint64_t kLowerA = kOnes * static_cast<unsigned char>('a');
    constexpr std::uint64_t kDashes = kOnes * static_cast<unsigned char>('-');
    const auto hasZeroByte = [](std::uint64_t x) { return ((x - kOnes) & ~x & kHighs) != 0; };
    for (std::size_t from = 0; from < prefix.size(); from += 8) {
        const std::size_t count = prefix.size() - from < 8 ? prefix.size() - from : 8;
        std::uint64_t chunk = 0; // bytes past the end stay zero, which is neither
        if (count == 8) {
            std::memcpy(&chunk, prefix.data() + from, 8);
        } else {
            std::memcpy(&chunk, prefix.data() + from, count);
        }
        if (!hasZeroByte((chunk | kCaseBits) ^ kLowerA) && !hasZeroByte(chunk ^ kDashes)) {
            continue;
        }
        for (std::size_t i = from; i < from + count; ++i) {
            const char c = prefix[i];
            if (((c | 0x20) == 'a' || c == '-') && MarksAcceptedAt(prefix, i)) {
                return true;
            }
        }
    }
    return false;
}

/// The keys an event is built from, each its first occurrence outside "[...]".
struct Keys
{
    std::optional<std::string_view> src;
    std::optional<std::string_view> dst;
    std::optional<std::string_view> proto;
    std::optional<std::string_view> spt;
    std::optional<std::string_view> dpt;
    std::optional<std::string_view> type;
    std::optional<std::string_view> code;
    std::uint8_t flags = 0;
    /// The TCP header's last field (URGP=) came: nothing of the header was cut off.
    bool tcpHeaderEnds = false;
};

void Keep(std::optional<std::string_view>& slot, std::string_view value)
{
    if (!slot) {
        slot = value;
    }
}

Keys ScanKeys(std::string_view keys)
{
    Keys found;
    int depth = 0;
    std::size_t wordStart = 0;
    while (wordStart < keys.size()) {
        const std::size_t wordEnd = text::WordEnd(keys, wordStart);
        const char* const word = keys.data() + wordStart;
        const std::size_t wordSize = wordEnd - wordStart;
        wordStart = wordEnd + 1;
        // An empty word (two blanks in a row) needs no test of its own: its first byte is the
        // blank after it, which neither opens a bracket nor begins a key.
        if (depth > 0 || word[0] == '[') {
            for (std::size_t i = 0; i < wordSize; ++i) {
                if (word[i] == '[') {
                    ++depth;
                } else if (word[i] == ']' && depth > 0) {
                    --depth;
                }
            }
            continue;
        }
        // Most words are keys the event does not take (MAC, LEN, TTL, WINDOW, ...): the first
        // letter settles most of them before anything is compared. Flag words count only after
        // PROTO=, as before it stand the IP header's own (DF, MF, CE).
        const std::string_view w(word, wordSize);
        const bool afterProto = found.proto.has_value();
        switch (word[0]) {
        case 'S':
            if (HasAt(w, 0, "SRC=")) {
                Keep(found.src, w.substr(4));
            } else if (HasAt(w, 0, "SPT=")) {
                Keep(found.spt, w.substr(4));
            } else if (afterProto && Is(word, wordSize, "SYN")) {
                found.flags |= text::tcp::kSyn;
            }
            break;
        case 'D':
            if (HasAt(w, 0, "DST=")) {
                Keep(found.dst, w.substr(4));
            } else if (HasAt(w, 0, "DPT=")) {
                Keep(found.dpt, w.substr(4));
            }
            break;
        case 'P':
            if (HasAt(w, 0, "PROTO=")) {
                Keep(found.proto, w.substr(6));
            } else if (afterProto && Is(word, wordSize, "PSH")) {
                found.flags |= text::tcp::kPsh;
            }
            break;
        case 'T':
            if (HasAt(w, 0, "TYPE=")) {
                Keep(found.type, w.substr(5));
            }
            break;
        case 'C':
            if (HasAt(w, 0, "CODE=")) {
                Keep(found.code, w.substr(5));
            } else if (afterProto && Is(word, wordSize, "CWR")) {
                found.flags |= text::tcp::kCwr;
            }
            break;
        case 'U':
            if (afterProto && HasAt(w, 0, "URGP=")) {
                // The last of the TCP header's fields, after its flags: nothing the event takes
                // follows.
                found.tcpHeaderEnds = true;
                return found;
            }
            if (afterProto && Is(word, wordSize, "URG")) {
                found.flags |= text::tcp::kUrg;
            }
            break;
        case 'A':
            if (afterProto && Is(word, wordSize, "ACK")) {
                found.flags |= text::tcp::kAck;
            }
            break;
        case 'R':
            if (afterProto && Is(word, wordSize, "RST")) {
                found.flags |= text::tcp::kRst;
            }
            break;
        case 'F':
            if (afterProto && Is(word, wordSize, "FIN")) {
                found.flags |= text::tcp::kFin;
            }
            break;
        case 'E':
            if (afterProto && Is(word, wordSize, "ECE")) {
                found.flags |= text::tcp::kEce;
            }
            break;
        default:
            break;
        }
    }
    return found;
}

/// Whether the line was cut off within the packet's header (a paste cut short, a file's last line
/// still being written): its last field may be cut too, and what follows is missing. The kernel
/// writes the ports as a pair, and the ICMP type and code as a pair, and ends a TCP header it
/// logs with URGP= after the flags; a packet too short for them says INCOMPLETE and has neither.
bool IsCutOff(const Keys& keys, std::uint8_t protocol)
{
    if (keys.spt.has_value() != keys.dpt.has_value() || keys.type.has_value() != keys.code.has_value()) {
        return true;
    }
    return keys.dpt.has_value() && protocol == text::kProtoTcp && !keys.tcpHeaderEnds;
}

void WriteField(const std::optional<std::string_view>& value, std::uint32_t max, std::string& out)
{
    text::WriteNumberOrUnknown(value.value_or(std::string_view()), max, out);
}

} // namespace

LineOutcome NetfilterFormat::Read(std::string_view line, const LogClock& clock, LogEvent& event)
{
    return ReadOffered(OfferedLine(line), clock, event);
}

LineOutcome NetfilterFormat::ReadOffered(const OfferedLine& line, const LogClock& clock, LogEvent& event)
{
    const std::optional<SyslogFront>& front = line.Front();
    if (const auto outcome = UntaggedSyslogOutcome(front)) {
        return *outcome;
    }
    if (!Is(front->tag.data(), front->tag.size(), "kernel")) {
        return LineOutcome::NotMine();
    }
    const std::string_view message = WithoutUptime(front->message);
    const auto start = FindKeys(message);
    if (!start) {
        // Another kernel message (a device, a driver): not a packet log line.
        return LineOutcome::NotMine();
    }
    if (start->inDevice.empty() || MarksAccepted(message.substr(0, start->at))) {
        return LineOutcome::Skipped();
    }
    const Keys keys = ScanKeys(message.substr(start->at));
    if (!keys.src || !keys.dst || !keys.proto) {
        return LineOutcome::Skipped();
    }
    const auto protocol = ProtocolNumber(*keys.proto);
    if (!protocol || IsCutOff(keys, *protocol) || !text::WriteAddress(*keys.src, event.srcIp) ||
        !text::WriteAddress(*keys.dst, event.dstIp)) {
        return LineOutcome::Skipped();
    }
    const auto instant = front->Instant(clock);
    if (!instant) {
        return LineOutcome::Skipped();
    }
    event.instant = *instant;
    text::WriteProtocol(*protocol, event.proto);
    if (*protocol == text::kProtoIcmp || *protocol == text::kProtoIcmpv6) {
        WriteField(keys.type, kIcmpFieldMax, event.srcPort);
        WriteField(keys.code, kIcmpFieldMax, event.dstPort);
    } else {
        WriteField(keys.spt, kPortMax, event.srcPort);
        WriteField(keys.dpt, kPortMax, event.dstPort);
    }
    text::WriteTcpFlags(*protocol == text::kProtoTcp ? keys.flags : std::uint8_t{0}, event.tcpFlags);
    event.count = front->repeats;
    return LineOutcome::Event();
}

} // namespace corvane::logs
