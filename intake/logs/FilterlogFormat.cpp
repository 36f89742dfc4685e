// SPDX-License-Identifier: GPL-3.0-or-later
#include "FilterlogFormat.h"

#include "LogText.h"
#include "SyslogFront.h"

#include <array>
#include <optional>

namespace corvane::logs {

namespace {

// Turns a filterlog line from syslog into a LogEvent when it reports an inbound packet that was
// blocked. ReadOffered takes the parsed syslog front, turns away other tags, splits the message at
// commas and picks a Layout by IP version to find the protocol and addresses. What follows the
// destination depends on the protocol: ports for TCP and UDP, TCP flags as well, or an ICMP type
// and code, which are stored in the source and destination port texts. Missing or unreadable
// addresses drop the line, while an unrecognised ICMP type or code does not.
constexpr std::string_view kFilterlogTag = "filterlog";
/// The most fields a line has (IPv4 TCP: 29); the rest of a longer line is passed over.
constexpr std::size_t kMaxFields = 40;
constexpr std::uint32_t kPortMax = 65535;
// ICMP type and code are one byte each in the header, so this limit serves both.
constexpr std::uint32_t kIcmpFieldMax = 255;
constexpr std::uint32_t kProtocolMax = 255;
constexpr std::string_view kDataLength = "datalength=";

using Fields = std::array<std::string_view, kMaxFields>;

// Cuts the text at its commas into views of it, so the fields live only as long as the text does.
// Empty fields keep their place: "a,,b" gives three, and an empty text gives one empty field.
// Nothing is unquoted or trimmed.
std::size_t Split(std::string_view csv, Fields& fields)
{
    std::size_t count = 0;
    std::size_t start = 0;
    // Stopping at the array's size keeps a line with too many commas from writing past the end.
    while (count < fields.size()) {
        const std::size_t comma = csv.find(',', start);
        if (comma == std::string_view::npos) {
            // The last field has no comma after it, so it is taken here, even when it is empty.
            fields[count++] = csv.substr(start);
            break;
        }
        fields[count++] = csv.substr(start, comma - start);
        start = comma + 1;
    }
    return count;
}

/// Field positions after the common nine, by IP version.
struct Layout
{
    // These are zero-based indexes into Fields. The destination is the highest of the three, and
    // ReadOffered relies on that when it checks the field count once.
    std::size_t protocol;
    std::size_t source;
    std::size_t destination;
};
// On an IPv4 line the destination is field 19, so the protocol's own data starts at field 20; on
// an IPv6 line it starts at field 17.
constexpr Layout kIpv4{15, 18, 19};
constexpr Layout kIpv6{13, 15, 16};

/// pf's TCP flag letters (F S R P A U E W) as header bits.
std::uint8_t FlagBits(std::string_view letters)
{
    // Each letter adds its bit, so order and repeats do not matter: "SA" gives SYN and ACK, and an
    // empty text gives 0.
    std::uint8_t bits = 0;
    for (const char c : letters) {
        switch (c) {
        case 'F':
            bits |= text::tcp::kFin;
            break;
        case 'S':
            bits |= text::tcp::kSyn;
            break;
        case 'R':
            bits |= text::tcp::kRst;
            break;
        case 'P':
            bits |= text::tcp::kPsh;
            break;
        case 'A':
            bits |= text::tcp::kAck;
            break;
        case 'U':
            bits |= text::tcp::kUrg;
            break;
        case 'E':
            bits |= text::tcp::kEce;
            break;
        case 'W':
            bits |= text::tcp::kCwr;
            break;
        default:
            break;
        }
    }
    return bits;
}

/// A type word with its number, and the code the word itself names (-1 where it names none).
struct IcmpWord
{
    std::string_view word;
    std::uint8_t type;
    // An int rather than a byte, so that -1 stays distinct from code 0, which is a real code.
    int code;
};

/// ICMP (IPv4): pfSense's words, then pf's icmp-type keywords.
constexpr std::array<IcmpWord, 35> kIcmpTypes = {
    {{"request", 8, -1},    {"reply", 0, -1},       {"unreachproto", 3, 2}, {"unreachport", 3, 3},
     {"needfrag", 3, 4},    {"unreach", 3, -1},     {"timexceed", 11, -1},  {"paramprob", 12, -1},
     {"redirect", 5, -1},   {"maskreply", 18, -1},  {"tstamp", 13, -1},     {"tstampreply", 14, -1},
     {"echorep", 0, -1},    {"squench", 4, -1},     {"redir", 5, -1},       {"althost", 6, -1},
     {"echoreq", 8, -1},    {"routeradv", 9, -1},   {"routersol", 10, -1},  {"timex", 11, -1},
     {"timereq", 13, -1},   {"timerep", 14, -1},    {"inforeq", 15, -1},    {"inforep", 16, -1},
     {"maskreq", 17, -1},   {"maskrep", 18, -1},    {"trace", 30, -1},      {"dataconv", 31, -1},
     {"mobredir", 32, -1},  {"ipv6-where", 33, -1}, {"ipv6-here", 34, -1},  {"mobregreq", 35, -1},
     {"mobregrep", 36, -1}, {"skip", 39, -1},       {"photuris", 40, -1}}};

/// ICMPv6: pf's icmp6-type keywords.
constexpr std::array<IcmpWord, 23> kIcmp6Types = {{
    {"unreach", 1, -1},      {"toobig", 2, -1},       {"timex", 3, -1},        {"paramprob", 4, -1},
    {"echoreq", 128, -1},    {"echorep", 129, -1},    {"groupqry", 130, -1},   {"grouprep", 131, -1},
    {"groupterm", 132, -1},  {"routersol", 133, -1},  {"routeradv", 134, -1},  {"neighbrsol", 135, -1},
    {"neighbradv", 136, -1}, {"redir", 137, -1},      {"routrrenum", 138, -1}, {"wrureq", 139, -1},
    {"wrurep", 140, -1},     {"fqdnreq", 139, -1},    {"fqdnrep", 140, -1},    {"niqry", 139, -1},
    {"nirep", 140, -1},      {"mtraceresp", 200, -1}, {"mtrace", 201, -1},
}};

/// pf's icmp-code keywords and icmp6-code keywords, each with its code.
struct CodeWord
{
    std::string_view word;
    std::uint8_t code;
};

// Codes are looked up by word alone, without the type, so a number may repeat (net-unr and
// redir-net are both 0) but a word must not: the first match wins.
constexpr std::array<CodeWord, 29> kIcmpCodes = {{
    {"net-unr", 0},      {"host-unr", 1},       {"proto-unr", 2},     {"port-unr", 3},
    {"needfrag", 4},     {"srcfail", 5},        {"net-unk", 6},       {"host-unk", 7},
    {"isolate", 8},      {"net-prohib", 9},     {"host-prohib", 10},  {"net-tos", 11},
    {"host-tos", 12},    {"filter-prohib", 13}, {"host-preced", 14},  {"cutoff-preced", 15},
    {"redir-net", 0},    {"redir-host", 1},     {"redir-tos-net", 2}, {"redir-tos-host", 3},
    {"normal-adv", 0},   {"common-adv", 16},    {"transit", 0},       {"reassemb", 1},
    {"badhead", 0},      {"optmiss", 1},        {"unknown-ind", 1},   {"auth-fail", 2},
    {"decrypt-fail", 3},
}};

// Kept apart from the IPv4 table because the same word can mean another number: "port-unr" is 3
// there and 4 here.
constexpr std::array<CodeWord, 12> kIcmp6Codes = {{
    {"noroute-unr", 0},
    {"admin-unr", 1},
    {"beyond-unr", 2},
    {"notnbr-unr", 2},
    {"addr-unr", 3},
    {"port-unr", 4},
    {"transit", 0},
    {"reassemb", 1},
    {"badhead", 0},
    {"nxthdr", 1},
    {"redironlink", 0},
    {"redirrouter", 1},
}};

/// "unknown(N)" as pf writes a type it has no keyword for: N.
std::optional<std::uint32_t> UnknownNumber(std::string_view word)
{
    constexpr std::string_view kOpen = "unknown(";
    // The length check demands at least one character between the brackets: "unknown()" has 9
    // characters and is refused, while "unknown(7)" has 10 and leaves "7" to parse.
    if (word.size() <= kOpen.size() + 1 || word.substr(0, kOpen.size()) != kOpen || word.back() != ')') {
        return std::nullopt;
    }
    return text::ParseDecimal(word.substr(kOpen.size(), word.size() - kOpen.size() - 1), kIcmpFieldMax);
}

// The result points into the static table, so it stays valid; nullptr means the word is not
// listed.
template <std::size_t N> const IcmpWord* FindType(const std::array<IcmpWord, N>& table, std::string_view word)
{
    for (const auto& entry : table) {
        if (entry.word == word) {
            return &entry;
        }
    }
    return nullptr;
}

void WriteUnknown(std::string& out)
{
    out.assign(text::kUnknownPort);
}

/// Type and code of an ICMP or ICMPv6 line from the fields after the destination.
void WriteIcmp(const Fields& fields, std::size_t first, std::size_t count, bool v6, LogEvent& event)
{
    // Positions count from the first field after the destination. A field the line does not have
    // reads as empty, so short lines need no checks of their own below.
    const auto field = [&](std::size_t i) {
        return first + i < count ? fields[first + i] : std::string_view();
    };
    // Both texts are set to unknown first, so each early return below leaves a defined value in
    // whatever could not be read.
    WriteUnknown(event.srcPort);
    WriteUnknown(event.dstPort);
    // This prefix tells the two ICMP forms apart: with it the type is the next field, without it
    // the first field is itself the type word.
    if (field(0).substr(0, kDataLength.size()) == kDataLength) {
        // datalength=N, type, code, id, seq, mtu
        const std::string_view type = field(1);
        std::optional<std::uint32_t> typeNumber = UnknownNumber(type);
        if (!typeNumber) {
            typeNumber = text::ParseDecimal(type, kIcmpFieldMax);
        }
        if (!typeNumber) {
            // The IP version must choose the table, since words are shared: "unreach" is type 3
            // for ICMP but type 1 for ICMPv6.
            const IcmpWord* word = v6 ? FindType(kIcmp6Types, type) : FindType(kIcmpTypes, type);
            if (word != nullptr) {
                typeNumber = word->type;
            }
        }
        // Without a type the code would mean nothing, so both texts stay unknown.
        if (!typeNumber) {
            return;
        }
        text::WriteDecimal(*typeNumber, event.srcPort);
        const std::string_view code = field(2);
        if (!code.empty() && text::IsDigit(code.front())) {
            text::WriteNumberOrUnknown(code, kIcmpFieldMax, event.dstPort);
            return;
        }
        // A generic lambda, because the two code tables differ in size and so in type. A word
        // found in neither leaves the code unknown. For example, "unreach" with "port-unr" gives 3
        // and 3 on IPv4, 1 and 4 on IPv6.
        const auto findCode = [&](const auto& table) {
            for (const auto& entry : table) {
                if (entry.word == code) {
                    text::WriteDecimal(entry.code, event.dstPort);
                    return;
                }
            }
        };
        if (v6) {
            findCode(kIcmp6Codes);
        } else {
            findCode(kIcmpCodes);
        }
        return;
    }
    // pfSense: the type word, then fields that depend on it; only the word says anything of the code.
    const IcmpWord* word = v6 ? FindType(kIcmp6Types, field(0)) : FindType(kIcmpTypes, field(0));
    if (word == nullptr) {
        return;
    }
    text::WriteDecimal(word->type, event.srcPort);
    // "unreachport" gives type 3 and code 3, while "request" gives type 8 and leaves the code
    // unknown.
    if (word->code >= 0) {
        text::WriteDecimal(static_cast<std::uint32_t>(word->code), event.dstPort);
    }
}

void WritePort(std::string_view value, std::string& out)
{
    text::WriteNumberOrUnknown(value, kPortMax, out);
}

} // namespace

LineOutcome FilterlogFormat::Read(std::string_view line, const LogClock& clock, LogEvent& event)
{
    // The temporary OfferedLine lives until ReadOffered returns, so the front borrowed from it by
    // reference stays valid throughout the call.
    return ReadOffered(OfferedLine(line), clock, event);
}

LineOutcome FilterlogFormat::ReadOffered(const OfferedLine& line, const LogClock& clock, LogEvent& event)
{
    const std::optional<SyslogFront>& front = line.Front();
    // This has to come before the first use of front, which is dereferenced below without a
    // further check for an empty value.
    if (const auto outcome = UntaggedSyslogOutcome(front)) {
        return *outcome;
    }
    if (front->tag != kFilterlogTag) {
        return LineOutcome::NotMine();
    }
    Fields fields;
    const std::size_t count = Split(front->message, fields);
    // The count is tested first, because fields 6 to 8 mean something only when the common nine
    // are present. Other actions and directions are skipped, not reported as another format's
    // lines.
    if (count < 9 || fields[6] != "block" || fields[7] != "in") {
        return LineOutcome::Skipped();
    }
    const bool v6 = fields[8] == "6";
    if (!v6 && fields[8] != "4") {
        return LineOutcome::Skipped();
    }
    const Layout& layout = v6 ? kIpv6 : kIpv4;
    // For IPv4 this asks for at least 20 fields, for IPv6 at least 17. The data after the
    // destination may still be missing.
    if (count <= layout.destination) {
        return LineOutcome::Skipped();
    }
    // The addresses go straight into the event, and the time is checked only afterwards, so a
    // skipped line can leave them changed. The event's contents count only when the outcome is
    // Event.
    const auto protocol = text::ParseDecimal(fields[layout.protocol], kProtocolMax);
    if (!protocol || !text::WriteAddress(fields[layout.source], event.srcIp) ||
        !text::WriteAddress(fields[layout.destination], event.dstIp)) {
        return LineOutcome::Skipped();
    }
    const auto instant = front->Instant(clock);
    if (!instant) {
        return LineOutcome::Skipped();
    }
    event.instant = *instant;
    // The narrowing loses nothing, as the number was parsed with a limit of 255.
    const auto number = static_cast<std::uint8_t>(*protocol);
    text::WriteProtocol(number, event.proto);
    const std::size_t data = layout.destination + 1;
    const auto field = [&](std::size_t i) {
        return data + i < count ? fields[data + i] : std::string_view();
    };
    std::uint8_t flags = 0;
    if (number == text::kProtoTcp || number == text::kProtoUdp) {
        WritePort(field(0), event.srcPort);
        WritePort(field(1), event.dstPort);
        if (number == text::kProtoTcp) {
            // The flags are the fourth field after the destination, field 23 on IPv4 and field 20
            // on IPv6. Other protocols keep the 0 set above.
            flags = FlagBits(field(3));
        }
    } else if (number == text::kProtoIcmp || number == text::kProtoIcmpv6) {
        WriteIcmp(fields, data, count, number == text::kProtoIcmpv6, event);
    } else {
        WriteUnknown(event.srcPort);
        WriteUnknown(event.dstPort);
    }
    text::WriteTcpFlags(flags, event.tcpFlags);
    // The repeat count comes from the syslog front, so one line can stand for several packets.
    event.count = front->repeats;
    return LineOutcome::Event();
}

} // namespace corvane::logs
