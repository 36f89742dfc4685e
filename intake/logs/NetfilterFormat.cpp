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

constexpr std::string_view kKernelTag = "kernel";
constexpr std::string_view kInKey = "IN=";
constexpr std::string_view kOutKey = " OUT=";
constexpr std::uint32_t kPortMax = 65535;
constexpr std::uint32_t kIcmpFieldMax = 255;
constexpr std::uint32_t kProtocolMax = 255;

/// The protocol names the kernel's packet log writes; every other protocol it writes as a number.
struct ProtocolName
{
    std::string_view name;
    std::uint8_t number;
};
constexpr std::array<ProtocolName, 8> kProtocolNames = {{
    {"TCP", text::kProtoTcp},
    {"UDP", text::kProtoUdp},
    {"ICMP", text::kProtoIcmp},
    {"ICMPv6", text::kProtoIcmpv6},
    {"UDPLITE", 136},
    {"SCTP", 132},
    {"AH", 51},
    {"ESP", 50},
}};

/// The kernel's words for the TCP flags, in the order it writes them.
struct FlagWord
{
    std::string_view word;
    std::uint8_t bit;
};
constexpr std::array<FlagWord, 8> kFlagWords = {{
    {"CWR", text::tcp::kCwr},
    {"ECE", text::tcp::kEce},
    {"URG", text::tcp::kUrg},
    {"ACK", text::tcp::kAck},
    {"PSH", text::tcp::kPsh},
    {"RST", text::tcp::kRst},
    {"SYN", text::tcp::kSyn},
    {"FIN", text::tcp::kFin},
}};

std::optional<std::uint8_t> ProtocolNumber(std::string_view value)
{
    for (const auto& known : kProtocolNames) {
        if (value == known.name) {
            return known.number;
        }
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

/// Whether the `size` bytes at `at` are `name` (of that size).
bool Is(const char* at, std::size_t size, std::string_view name)
{
    return size == name.size() && std::memcmp(at, name.data(), name.size()) == 0;
}

/// Whether `text` holds `word` at `at` (which may lie past its end).
bool HasAt(std::string_view text, std::size_t at, std::string_view word)
{
    return at <= text.size() && text.size() - at >= word.size() && Is(text.data() + at, word.size(), word);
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
        for (std::size_t i = wordStart; i + kInKey.size() <= wordEnd; ++i) {
            if (message[i] == 'I' && HasAt(message, i, kInKey)) {
                if (HasAt(message, wordEnd, kOutKey)) {
                    return KeyStart{i, message.substr(i + kInKey.size(), wordEnd - i - kInKey.size())};
                }
                break; // a later IN= of this word would stand before the same blank
            }
        }
        wordStart = wordEnd + 1;
    }
    return std::nullopt;
}

bool MarksAccepted(std::string_view prefix)
{
    // "ALLOW", "ACCEPT" and "AUDIT" all begin with an A: only there is more compared.
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (text::Lower(prefix[i]) != 'a') {
            continue;
        }
        const std::string_view rest = prefix.substr(i);
        if (text::EqualsNoCase(rest.substr(0, 5), "allow") ||
            text::EqualsNoCase(rest.substr(0, 6), "accept") ||
            text::EqualsNoCase(rest.substr(0, 5), "audit")) {
            return true;
        }
    }
    return prefix.find("-A]") != std::string_view::npos;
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
        if (wordSize == 0) {
            continue;
        }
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
        // The keys an event takes are three to five letters long: their "=" is all there is to find.
        std::size_t keySize = 0;
        for (std::size_t at = 3; at <= 5 && at < wordSize; ++at) {
            if (word[at] == '=') {
                keySize = at;
                break;
            }
        }
        if (keySize == 0) {
            // Flag words follow PROTO=TCP; before it stand only the IP header's (DF, MF, CE).
            if (found.proto && wordSize == 3) {
                for (const auto& flag : kFlagWords) {
                    if (Is(word, wordSize, flag.word)) {
                        found.flags |= flag.bit;
                    }
                }
            }
            continue;
        }
        const std::string_view value(word + keySize + 1, wordSize - keySize - 1);
        if (Is(word, keySize, "SRC")) {
            Keep(found.src, value);
        } else if (Is(word, keySize, "DST")) {
            Keep(found.dst, value);
        } else if (Is(word, keySize, "PROTO")) {
            Keep(found.proto, value);
        } else if (Is(word, keySize, "SPT")) {
            Keep(found.spt, value);
        } else if (Is(word, keySize, "DPT")) {
            Keep(found.dpt, value);
        } else if (Is(word, keySize, "TYPE")) {
            Keep(found.type, value);
        } else if (Is(word, keySize, "CODE")) {
            Keep(found.code, value);
        } else if (found.proto && Is(word, keySize, "URGP")) {
            // The last of the TCP header's fields, after its flags: nothing the event takes follows.
            break;
        }
    }
    return found;
}

void WriteField(const std::optional<std::string_view>& value, std::uint32_t max, std::string& out)
{
    const auto number = value ? text::ParseDecimal(*value, max) : std::nullopt;
    if (number) {
        text::WriteDecimal(*number, out);
    } else {
        out.assign(text::kUnknownPort);
    }
}

} // namespace

LineOutcome NetfilterFormat::Read(std::string_view line, const LogClock& clock, LogEvent& event)
{
    const auto front = ReadSyslogFront(line);
    if (!front) {
        return LineOutcome::NotMine();
    }
    if (front->kind == SyslogFront::Kind::LastRepeated) {
        if (front->repeats == 0) {
            return LineOutcome::Skipped();
        }
        return {LineOutcome::Kind::RepeatLast, front->repeats};
    }
    if (front->tag != kKernelTag) {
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
    if (!protocol || !text::WriteAddress(*keys.src, event.srcIp) ||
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
