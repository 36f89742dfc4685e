// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace corvane::logs {

/// An instant as a log line gives it: the moment in UTC and the offset from UTC that was in force
/// where the line was written (the event's own, written into its record as "+hh:mm").
struct LogInstant
{
    std::int64_t utcSeconds = 0;    ///< seconds since 1970-01-01 00:00 UTC
    std::int32_t millisecond = 0;   ///< 0 to 999; finer fractions are cut, not rounded
    std::int32_t offsetSeconds = 0; ///< local time = UTC + offset

    friend bool operator==(const LogInstant&, const LogInstant&) = default;
};

/// One firewall event read from a log line, in the texts its DShield record takes.
///
/// A reader fills the same object line after line, so the strings keep their capacity and a
/// million lines cost no allocation each.
struct LogEvent
{
    LogInstant instant;
    /// "TCP", "UDP" or "ICMP"; any other protocol (ICMPv6 included) as its decimal number ("58").
    std::string proto;
    /// IPv4 dotted quad or IPv6 in its compressed form (RFC 5952).
    std::string srcIp;
    std::string dstIp;
    /// Decimal ports; for ICMP and ICMPv6 the type and the code; "???" where the line gives none.
    std::string srcPort;
    std::string dstPort;
    /// DShield's TCP flag letters in the header's order ("1 2 U A P R S F" without blanks), e.g.
    /// "AS" for SYN ACK; empty when the line gives none.
    std::string tcpFlags;
    /// How many times the line stood in the log (rsyslog's "message repeated N times"); at least 1.
    std::uint32_t count = 1;

    void Clear()
    {
        instant = {};
        proto.clear();
        srcIp.clear();
        dstIp.clear();
        srcPort.clear();
        dstPort.clear();
        tcpFlags.clear();
        count = 1;
    }
};

} // namespace corvane::logs
