// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "LogFormat.h"

namespace corvane::logs {

/// pfSense's and OPNsense's packet filter log: the comma-separated fields of "filterlog" behind a
/// BSD syslog or an RFC 5424 front (see SyslogFront).
///
/// - Common fields: rule, sub-rule, anchor, tracker, interface, reason, action, direction, IP
///   version. Only action "block" with direction "in" is an event.
/// - IPv4 then: tos, ecn, ttl, id, offset, flags, protocol number, protocol name, length, source,
///   destination. IPv6: class, flow label, hop limit, protocol name, protocol number, length,
///   source, destination (the name stands before the number, so the positions shift).
/// - TCP and UDP: source port, destination port, data length; TCP then its flag letters.
/// - ICMP and ICMPv6: either pfSense's type word ("request", "unreachport", "timexceed", ...) with
///   fields that depend on it, or "datalength=N" followed by pf's type and code keywords
///   ("echoreq", "unreach", "port-unr", "unknown(N)" or a number). Types map to their numbers;
///   a code the line does not give is "???".
/// - Any other protocol is written as its number, with "???" for its ports.
class FilterlogFormat final : public LogFormat
{
public:
    LineOutcome Read(std::string_view line, const LogClock& clock, LogEvent& event) override;
    LineOutcome ReadOffered(const OfferedLine& line, const LogClock& clock, LogEvent& event) override;
};

} // namespace corvane::logs
