// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

/// "Largest mail (MiB)": the bounds the option may take and its value until the user sets one.
inline constexpr int kLargestMailMinMiB = 1;
inline constexpr int kLargestMailMaxMiB = 100;
inline constexpr int kDefaultLargestMailMiB = 10;

/// What the user chose in the Report Options, as stored with the other settings and as the
/// dialog shows it. The two lists are kept as typed (comments and blank lines included), so the
/// dialog gives back exactly what the user wrote.
struct ReportOptions
{
    /// "Never report these sources": one entry per line ("\n" between lines), see ReportExclusions.
    std::string sources;
    /// "Never report these destination ports": ports and ranges on one line, e.g. "137-139, 1900".
    std::string ports;
    /// "Mask my address in reports".
    bool maskAddress = false;
    /// "Largest mail (MiB)", kLargestMailMinMiB to kLargestMailMaxMiB.
    int largestMailMiB = kDefaultLargestMailMiB;

    bool operator==(const ReportOptions&) const = default;

    /// The largest mail in octets (MiB times 1024 * 1024).
    std::uint64_t LargestMailOctets() const { return static_cast<std::uint64_t>(largestMailMiB) << 20; }
};

/// The most characters of an entry a problem quotes; a longer one is cut there and ends in "…".
inline constexpr std::size_t kLongestQuotedEntry = 200;

/// The field of the options a problem lies in.
enum class ReportOptionsField {
    Sources,     ///< "Never report these sources"
    Ports,       ///< "Never report these destination ports"
    LargestMail, ///< "Largest mail (MiB)"
};

/// One entry of the options that cannot be used.
struct ReportOptionsProblem
{
    ReportOptionsField field = ReportOptionsField::Sources;
    /// The 1-based line of the sources text at fault; 0 in the other fields.
    std::size_t line = 0;
    /// The text the user sees: "Line 3: '10.0.0.300' is not an address, block or range" for a
    /// sources line (the entry trimmed of blanks), "Destination ports: '70000' is not a port or
    /// range" for an entry of the ports line, "Largest mail (MiB) must be from 1 to 100" for a
    /// number out of bounds; entries quoted up to kLongestQuotedEntry characters.
    std::string text;

    bool operator==(const ReportOptionsProblem&) const = default;
};

struct ParsedReportOptions;

/// Every entry of the options that cannot be used, in order, as its text (see ParseReportOptions).
/// Empty when everything is right. Does not fail.
std::vector<std::string> CheckReportOptions(const ReportOptions& options);

/// The parsed exclusions: which sources and destination ports are loaded unticked.
///
/// Sources: each line holds an IPv4 or IPv6 address, a CIDR block ("203.0.113.0/24",
/// "2001:db8::/32"; host bits past the prefix are ignored) or a range of one family
/// ("192.0.2.10-192.0.2.20", first not above last). Blank lines, blanks around an entry and
/// "#" comments (to the end of the line) are allowed. Matching is exact on parsed addresses; an
/// IPv4-mapped IPv6 address ("::ffff:192.0.2.1") is the IPv4 address it maps, as entry and as
/// event; a text that is not an address never matches.
/// Ports: numbers 0 to 65535 and ranges "a-b" (a not above b), separated by commas and/or blanks.
class ReportExclusions
{
public:
    /// Nothing excluded.
    ReportExclusions() = default;

    /// The exclusions of the options (ParseReportOptions). Throws Error with the first problem's
    /// text when an entry of the two lists cannot be used (the largest-mail number is not looked at).
    static ReportExclusions From(const ReportOptions& options);

    /// Whether nothing is excluded (the loading pass then asks nothing per row).
    bool empty() const { return m_sources.empty() && m_ports.empty(); }

    /// Whether an event with this Src IP text is never reported. Blanks around the address are
    /// not part of it (the Src IP of a line without ports ends with one).
    bool ExcludesSource(std::string_view srcIp) const;
    /// Whether a TCP or UDP event with this destination port is never reported.
    bool ExcludesPort(std::int32_t destPort) const;

private:
    friend ParsedReportOptions ParseReportOptions(const ReportOptions& options);

    /// An address as 16 bytes, IPv4 as its IPv4-mapped IPv6 form, compared as big-endian numbers.
    using Address = std::array<std::uint8_t, 16>;
    struct AddressRange
    {
        Address first{};
        Address last{};
    };
    struct PortRange
    {
        std::int32_t first = 0;
        std::int32_t last = 0;
    };
    /// Sorted by first and merged where they touch or overlap, so a lookup is one binary search.
    std::vector<AddressRange> m_sources;
    std::vector<PortRange> m_ports;
};

/// The options parsed, once, for everyone who needs them: the store (which stored value is
/// damaged), the dialog (which field and line to mark) and the loading of events (what to leave
/// unticked).
struct ParsedReportOptions
{
    /// The exclusions, when both lists are right (the largest-mail number does not bear on them).
    std::optional<ReportExclusions> exclusions;
    /// Every entry that cannot be used, in the order of the fields and lines; empty when all are right.
    std::vector<ReportOptionsProblem> problems;
};

/// Parses the options once: the exclusions of the two lists, or their problems, and the
/// largest-mail problem. Does not fail.
ParsedReportOptions ParseReportOptions(const ReportOptions& options);

/// The address text as "Mask my address in reports" writes it into a record: an IPv4 address
/// with its first octet replaced by 10 ("198.51.100.7" -> "10.51.100.7"), an IPv6 address with
/// its first 16 bits replaced by fd00 (written in the usual compressed form), an IPv4-mapped IPv6
/// address with its IPv4 part masked as IPv4 ("::ffff:10.51.100.7"; fd00 in front would leave the
/// real address readable). An address is found in the forms firewalls write it in: with leading
/// zeros ("198.051.100.007" -> "10.51.100.7"), with a port ("198.51.100.7:80" -> "10.51.100.7:80"),
/// in brackets ("[2001:db8::7]:80" -> "[fd00:db8::7]:80"), with an IPv6 zone ("fe80::1%eth0");
/// what is written around it stays. Blanks around the address stay as they are, and so does text
/// after it ("192.0.2.10 extra" -> "10.0.2.10 extra": another protocol's Dest IP runs to the end
/// of its line). A text that does not begin with an address (blanks aside) is returned unchanged.
/// Does not fail.
std::string MaskAddress(std::string_view text);

} // namespace corvane
