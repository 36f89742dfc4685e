// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReportOptions.h"

#include "Error.h"
#include "TextTrim.h"

#include <algorithm>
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

namespace corvane {

namespace {

constexpr std::string_view kSourceProblem = "' is not an address, block or range";
constexpr std::string_view kPortProblem = "' is not a port or range";
constexpr std::string_view kPortsPrefix = "Destination ports: '";
constexpr std::string_view kLargestMailProblem = "Largest mail (MiB) must be from 1 to 100";
constexpr std::int32_t kLastPort = 65535;

/// The bytes of ::ffff:0:0/96 in front of an IPv4 address (RFC 4291, section 2.5.5.2).
constexpr std::size_t kMappedPrefixBytes = 12;
constexpr std::array<std::uint8_t, kMappedPrefixBytes> kMappedPrefix = {0, 0, 0, 0, 0,    0,
                                                                        0, 0, 0, 0, 0xff, 0xff};
constexpr int kIpv4Bits = 32;
constexpr int kIpv6Bits = 128;

/// The longest address text the system's parser accepts is an IPv6 address with an IPv4 tail,
/// 45 characters ("ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255"); anything longer is no address.
constexpr std::size_t kAddressTextMax = 64;

using Address = std::array<std::uint8_t, 16>;

bool IsBlank(char c)
{
    // "\r" too: a list pasted from a Windows text keeps its line ends.
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text)
{
    return Trimmed(text, IsBlank);
}

/// An entry as a problem quotes it: at most kLongestQuotedEntry characters, then "…". A damaged
/// stored value may be one line of megabytes, and a box that shows it whole takes seconds and
/// hundreds of megabytes to lay it out.
std::string Quoted(std::string_view entry)
{
    std::size_t characters = 0;
    for (std::size_t at = 0; at < entry.size(); ++at) {
        // A UTF-8 continuation byte belongs to the character before it.
        if ((static_cast<unsigned char>(entry[at]) & 0xc0) == 0x80) {
            continue;
        }
        if (characters++ == kLongestQuotedEntry) {
            return std::string(entry.substr(0, at)) + "\xe2\x80\xa6";
        }
    }
    return std::string(entry);
}

bool IsMapped(const Address& address)
{
    return std::equal(kMappedPrefix.begin(), kMappedPrefix.end(), address.begin());
}

/// The address a text holds, as 16 bytes (IPv4 in its IPv4-mapped form), read by the system's
/// parser. The text must be the address alone: no blanks, no zone, no prefix. Allocates nothing.
std::optional<Address> ParseAddress(std::string_view text)
{
    // A NUL inside would end the text early for the system's parser.
    if (text.empty() || text.size() >= kAddressTextMax || text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    char buffer[kAddressTextMax];
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    Address address{};
    if (text.find(':') == std::string_view::npos) {
        std::uint8_t v4[4];
        if (inet_pton(AF_INET, buffer, v4) != 1) {
            return std::nullopt;
        }
        std::copy(kMappedPrefix.begin(), kMappedPrefix.end(), address.begin());
        std::copy(std::begin(v4), std::end(v4), address.begin() + kMappedPrefixBytes);
        return address;
    }
    std::uint8_t v6[16];
    if (inet_pton(AF_INET6, buffer, v6) != 1) {
        return std::nullopt;
    }
    std::copy(std::begin(v6), std::end(v6), address.begin());
    return address;
}

/// The digits of a number from 0 to `limit`, nothing else (no sign, no blanks).
std::optional<std::int32_t> ParseBoundedNumber(std::string_view text, std::int32_t limit)
{
    std::uint32_t value = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, value);
    if (text.empty() || failure != std::errc() || stop != end || value > static_cast<std::uint32_t>(limit)) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

/// first..last of a block: the bits past the prefix cleared and set.
std::pair<Address, Address> Block(const Address& address, int prefixBits)
{
    Address first = address;
    Address last = address;
    for (int byte = 0; byte < 16; ++byte) {
        const int kept = std::clamp(prefixBits - byte * 8, 0, 8);
        const auto mask = static_cast<std::uint8_t>(kept == 0 ? 0 : 0xff << (8 - kept));
        first[static_cast<std::size_t>(byte)] &= mask;
        last[static_cast<std::size_t>(byte)] |= static_cast<std::uint8_t>(~mask);
    }
    return {first, last};
}

/// The range a sources entry (already trimmed, not empty) stands for.
std::optional<std::pair<Address, Address>> ParseSourceEntry(std::string_view entry)
{
    if (const auto slash = entry.find('/'); slash != std::string_view::npos) {
        const std::string_view addressText = Trim(entry.substr(0, slash));
        const std::optional<Address> address = ParseAddress(addressText);
        // The prefix counts bits of the family as written: 0..32 after an IPv4 address.
        const bool writtenAsIpv4 = addressText.find(':') == std::string_view::npos;
        const std::optional<std::int32_t> prefix =
            ParseBoundedNumber(Trim(entry.substr(slash + 1)), writtenAsIpv4 ? kIpv4Bits : kIpv6Bits);
        if (!address || !prefix) {
            return std::nullopt;
        }
        const int bits = writtenAsIpv4 ? static_cast<int>(kMappedPrefixBytes) * 8 + *prefix : *prefix;
        return Block(*address, bits);
    }
    if (const auto dash = entry.find('-'); dash != std::string_view::npos) {
        const std::optional<Address> first = ParseAddress(Trim(entry.substr(0, dash)));
        const std::optional<Address> last = ParseAddress(Trim(entry.substr(dash + 1)));
        // One family (a mapped IPv6 address is IPv4), first not above last.
        if (!first || !last || IsMapped(*first) != IsMapped(*last) || *last < *first) {
            return std::nullopt;
        }
        return std::pair{*first, *last};
    }
    const std::optional<Address> address = ParseAddress(entry);
    if (!address) {
        return std::nullopt;
    }
    return std::pair{*address, *address};
}

/// The port range of one entry of the ports line ("80", "137-139", "137 - 139").
std::optional<std::pair<std::int32_t, std::int32_t>> ParsePortEntry(std::string_view entry)
{
    const auto dash = entry.find('-');
    const std::optional<std::int32_t> first = ParseBoundedNumber(Trim(entry.substr(0, dash)), kLastPort);
    if (dash == std::string_view::npos) {
        if (!first) {
            return std::nullopt;
        }
        return std::pair{*first, *first};
    }
    const std::optional<std::int32_t> last = ParseBoundedNumber(Trim(entry.substr(dash + 1)), kLastPort);
    if (!first || !last || *last < *first) {
        return std::nullopt;
    }
    return std::pair{*first, *last};
}

bool IsPortSeparator(char c)
{
    return c == ',' || c == '\n' || IsBlank(c);
}

/// The entries of the ports line as written: runs between commas and blanks, where blanks next to
/// a "-" belong to the range they are part of.
std::vector<std::string_view> PortEntries(std::string_view line)
{
    std::vector<std::string_view> entries;
    std::size_t at = 0;
    const auto skipBlanks = [&line](std::size_t from) {
        while (from < line.size() && IsBlank(line[from])) {
            ++from;
        }
        return from;
    };
    const auto wordEnd = [&line](std::size_t from) {
        while (from < line.size() && !IsPortSeparator(line[from])) {
            ++from;
        }
        return from;
    };
    while (true) {
        while (at < line.size() && IsPortSeparator(line[at])) {
            ++at;
        }
        if (at == line.size()) {
            break;
        }
        const std::size_t start = at;
        std::size_t end = wordEnd(at);
        const bool openDash = line[end - 1] == '-';
        const std::size_t next = skipBlanks(end);
        if (line.find('-', start) < end && !openDash) {
            // Already a whole range (or junk) in one word.
        } else if (openDash && next < line.size() && line[next] != ',') {
            end = wordEnd(next);
        } else if (!openDash && next < line.size() && line[next] == '-') {
            const std::size_t after = skipBlanks(next + 1);
            end = after < line.size() && line[after] != ',' ? wordEnd(after) : next + 1;
        }
        entries.push_back(line.substr(start, end - start));
        at = end;
    }
    return entries;
}

struct ParsedOptions
{
    std::vector<std::pair<Address, Address>> sources;
    std::vector<std::pair<std::int32_t, std::int32_t>> ports;
    std::vector<ReportOptionsProblem> problems;
};

ParsedOptions ParseLists(const ReportOptions& options)
{
    ParsedOptions parsed;
    std::string_view rest = options.sources;
    for (std::size_t lineNumber = 1; !rest.empty(); ++lineNumber) {
        const auto lineEnd = rest.find('\n');
        std::string_view line = rest.substr(0, lineEnd);
        rest = lineEnd == std::string_view::npos ? std::string_view() : rest.substr(lineEnd + 1);
        line = Trim(line.substr(0, line.find('#')));
        if (line.empty()) {
            continue;
        }
        if (const auto range = ParseSourceEntry(line)) {
            parsed.sources.push_back(*range);
        } else {
            parsed.problems.push_back(
                {ReportOptionsField::Sources, lineNumber,
                 "Line " + std::to_string(lineNumber) + ": '" + Quoted(line) + std::string(kSourceProblem)});
        }
    }
    for (const std::string_view entry : PortEntries(options.ports)) {
        if (const auto range = ParsePortEntry(entry)) {
            parsed.ports.push_back(*range);
        } else {
            parsed.problems.push_back(
                {ReportOptionsField::Ports, 0,
                 std::string(kPortsPrefix) + Quoted(entry) + std::string(kPortProblem)});
        }
    }
    return parsed;
}

/// The address right after this one; nothing after the last address there is.
std::optional<Address> Next(Address address)
{
    for (auto byte = address.rbegin(); byte != address.rend(); ++byte) {
        if (++*byte != 0) {
            return address;
        }
    }
    return std::nullopt;
}

/// Sorts the ranges by their first value and joins those that overlap or touch, so that a value
/// lies in at most one and a lookup is one binary search.
template <typename Range, typename Value, typename Successor>
std::vector<Range> Merge(std::vector<std::pair<Value, Value>> ranges, Successor successor)
{
    std::sort(ranges.begin(), ranges.end());
    std::vector<Range> merged;
    for (const auto& [first, last] : ranges) {
        if (!merged.empty()) {
            Range& previous = merged.back();
            const std::optional<Value> after = successor(previous.last);
            if (!after || first <= *after) {
                previous.last = std::max(previous.last, last);
                continue;
            }
        }
        merged.push_back(Range{first, last});
    }
    return merged;
}

/// The range holding the value, by binary search on ranges that are sorted and do not overlap.
template <typename Range, typename Value> bool Contains(const std::vector<Range>& ranges, const Value& value)
{
    auto after = std::upper_bound(ranges.begin(), ranges.end(), value,
                                  [](const Value& v, const Range& range) { return v < range.first; });
    return after != ranges.begin() && !((after - 1)->last < value);
}

} // namespace

ParsedReportOptions ParseReportOptions(const ReportOptions& options)
{
    ParsedOptions lists = ParseLists(options);
    ParsedReportOptions parsed;
    if (lists.problems.empty()) {
        ReportExclusions exclusions;
        exclusions.m_sources = Merge<ReportExclusions::AddressRange>(std::move(lists.sources), Next);
        exclusions.m_ports =
            Merge<ReportExclusions::PortRange>(std::move(lists.ports), [](std::int32_t port) {
                return port < kLastPort ? std::optional<std::int32_t>(port + 1) : std::nullopt;
            });
        parsed.exclusions = std::move(exclusions);
    }
    parsed.problems = std::move(lists.problems);
    if (options.largestMailMiB < kLargestMailMinMiB || options.largestMailMiB > kLargestMailMaxMiB) {
        parsed.problems.push_back({ReportOptionsField::LargestMail, 0, std::string(kLargestMailProblem)});
    }
    return parsed;
}

std::vector<std::string> CheckReportOptions(const ReportOptions& options)
{
    std::vector<std::string> texts;
    for (ReportOptionsProblem& problem : ParseReportOptions(options).problems) {
        texts.push_back(std::move(problem.text));
    }
    return texts;
}

ReportExclusions ReportExclusions::From(const ReportOptions& options)
{
    ParsedReportOptions parsed = ParseReportOptions(options);
    if (!parsed.exclusions) {
        throw Error(parsed.problems.front().text);
    }
    return std::move(*parsed.exclusions);
}

bool ReportExclusions::ExcludesSource(std::string_view srcIp) const
{
    if (m_sources.empty()) {
        return false;
    }
    // The Src IP of a line without ports ends with a blank; the address is what counts.
    const std::optional<Address> address = ParseAddress(Trim(srcIp));
    return address && Contains(m_sources, *address);
}

bool ReportExclusions::ExcludesPort(std::int32_t destPort) const
{
    return Contains(m_ports, destPort);
}

namespace {

/// An IPv4 address written as four decimal numbers of one to three digits, leading zeros allowed
/// ("198.051.100.007", as some firewalls pad their fields), which the system's parser refuses.
std::optional<Address> ParsePaddedIpv4(std::string_view text)
{
    Address address{};
    std::copy(kMappedPrefix.begin(), kMappedPrefix.end(), address.begin());
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t dot = i < 3 ? text.find('.') : text.size();
        if (dot == std::string_view::npos || dot == 0 || dot > 3) {
            return std::nullopt;
        }
        const std::optional<std::int32_t> octet = ParseBoundedNumber(text.substr(0, dot), 255);
        if (!octet) {
            return std::nullopt;
        }
        address[kMappedPrefixBytes + i] = static_cast<std::uint8_t>(*octet);
        text.remove_prefix(std::min(dot + 1, text.size()));
        if (i < 3 && text.empty()) {
            return std::nullopt;
        }
    }
    return address;
}

/// An address in a destination, and where its text lies there.
struct AddressInText
{
    std::size_t begin = 0;
    std::size_t size = 0;
    Address address{};
};

/// The address a destination token names: the whole token, or the address inside the forms
/// firewalls write around one: "[address]" (a port after it or not), an IPv4 address and
/// ":port", an IPv6 address and "%zone". Each address may be an IPv4 address with leading zeros.
std::optional<AddressInText> FindAddress(std::string_view token)
{
    const auto at = [&token](std::size_t begin, std::size_t size) -> std::optional<AddressInText> {
        const std::string_view text = token.substr(begin, size);
        std::optional<Address> address = ParseAddress(text);
        if (!address && text.find(':') == std::string_view::npos) {
            address = ParsePaddedIpv4(text);
        }
        if (!address) {
            return std::nullopt;
        }
        return AddressInText{begin, size, *address};
    };
    if (std::optional<AddressInText> whole = at(0, token.size())) {
        return whole;
    }
    std::size_t begin = 0;
    std::string_view inner = token;
    if (token.starts_with('[')) {
        const std::size_t close = token.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        begin = 1;
        inner = token.substr(1, close - 1);
        if (std::optional<AddressInText> bracketed = at(begin, inner.size())) {
            return bracketed;
        }
    } else if (const std::size_t colon = token.find(':');
               colon != std::string_view::npos && token.find(':', colon + 1) == std::string_view::npos) {
        // One colon: an IPv4 address with a port (an IPv6 address has at least two).
        return at(0, colon);
    }
    const std::size_t zone = inner.find('%');
    if (zone != std::string_view::npos && inner.find(':') != std::string_view::npos) {
        return at(begin, zone);
    }
    return std::nullopt;
}

} // namespace

std::string MaskAddress(std::string_view text)
{
    // Blanks around the address stay where they are, and so does whatever is written around it
    // (brackets, a port, a zone): only the address is rewritten. An event of another protocol
    // carries whatever followed the address on its line in the same text; the address in front is
    // masked all the same, or the report would give away what the user hid.
    std::string_view token = Trim(text);
    token = token.substr(
        0, static_cast<std::size_t>(std::find_if(token.begin(), token.end(), IsBlank) - token.begin()));
    std::optional<AddressInText> found = FindAddress(token);
    if (!found) {
        return std::string(text);
    }
    Address& address = found->address;
    const std::string_view core = token.substr(found->begin, found->size);
    char written[kAddressTextMax];
    if (IsMapped(address) && core.find(':') == std::string_view::npos) {
        address[kMappedPrefixBytes] = 10;
        std::uint8_t v4[4];
        std::copy(address.begin() + kMappedPrefixBytes, address.end(), v4);
        if (inet_ntop(AF_INET, v4, written, sizeof written) == nullptr) {
            return std::string(text);
        }
    } else {
        if (IsMapped(address)) {
            address[kMappedPrefixBytes] = 10;
        } else {
            address[0] = 0xfd;
            address[1] = 0x00;
        }
        std::uint8_t v6[16];
        std::copy(address.begin(), address.end(), v6);
        if (inet_ntop(AF_INET6, v6, written, sizeof written) == nullptr) {
            return std::string(text);
        }
    }
    const auto before = static_cast<std::size_t>(core.data() - text.data());
    std::string masked(text.substr(0, before));
    masked += written;
    masked += text.substr(before + core.size());
    return masked;
}

} // namespace corvane
