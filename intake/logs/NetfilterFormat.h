// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "LogFormat.h"

namespace corvane::logs {

/// The kernel's packet log lines (the LOG target of iptables and ip6tables, nftables' "log"
/// statement; what ufw, firewalld, OpenWrt and EdgeRouter write through them): key=value pairs
/// after a free prefix, behind any front SyslogFront takes, with the tag "kernel" and an optional
/// uptime stamp ("[463490.251762]").
///
/// - The keys start at the first "IN=" whose value is followed by " OUT="; the prefix before it
///   may end without a blank ("[WAN_LOCAL-default-D]IN=eth0").
/// - The first occurrence of a key wins, and nothing inside "[...]" counts: an ICMP error carries
///   the packet it answers there, and that packet is never the event.
/// - Only traffic turned away is an event: IN= must not be empty (outgoing packets are the user's
///   own), and a prefix that marks accepted or audited traffic ("ALLOW", "ACCEPT", "AUDIT" in any
///   case, or an EdgeRouter rule name ending in "-A]") makes the line skipped.
/// - SRC and DST must be addresses; PROTO a known name or a number. Ports (ICMP's and ICMPv6's
///   TYPE and CODE) the line lacks, as in a non-first fragment or an INCOMPLETE packet, are "???".
/// - rsyslog's "message repeated N times" gives the event a count of N; syslog's "last message
///   repeated N times" is LineOutcome::Kind::RepeatLast.
class NetfilterFormat final : public LogFormat
{
public:
    LineOutcome Read(std::string_view line, const LogClock& clock, LogEvent& event) override;
    LineOutcome ReadOffered(const OfferedLine& line, const LogClock& clock, LogEvent& event) override;
};

} // namespace corvane::logs
