// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "LogFormat.h"

#include <cstdint>

namespace corvane::logs {

/// Windows Defender Firewall's pfirewall.log: blank-separated columns in W3C extended style, in
/// the order its "#Fields:" header names them ("pid" and other columns newer builds add are
/// passed over). Until a source gives that header, the columns of version 1.5 apply:
/// "date time action protocol src-ip dst-ip src-port dst-port size tcpflags tcpsyn tcpack tcpwin
/// icmptype icmpcode info path".
///
/// - Only DROP rows are events, and where the log has a path column, only those on RECEIVE
///   (what was sent or forwarded is the user's own traffic).
/// - Times are local, in the logs' zone.
/// - ICMP's (and ICMPv6's) type and code come from the icmptype and icmpcode columns; TCP's flags
///   from the tcpflags letters, "-" for none. A column a row leaves at "-" is "???".
/// - The header lines ("#Version:", "#Software:", "#Time Format:", "#Fields:") are skipped lines.
class PfirewallFormat final : public LogFormat
{
public:
    PfirewallFormat();

    LineOutcome Read(std::string_view line, const LogClock& clock, LogEvent& event) override;
    /// Back to the columns of version 1.5.
    void Reset() override;

private:
    /// Where each column a row is read from stands, -1 where the log has none.
    struct Columns
    {
        std::int8_t date = -1;
        std::int8_t time = -1;
        std::int8_t action = -1;
        std::int8_t protocol = -1;
        std::int8_t srcIp = -1;
        std::int8_t dstIp = -1;
        std::int8_t srcPort = -1;
        std::int8_t dstPort = -1;
        std::int8_t tcpFlags = -1;
        std::int8_t icmpType = -1;
        std::int8_t icmpCode = -1;
        std::int8_t path = -1;
    };

    void ReadFieldsHeader(std::string_view names);

    Columns m_columns;
    /// False after a "#Fields:" header that lacks a column every row needs: no row reads until the
    /// next header or Reset.
    bool m_readable = true;
};

} // namespace corvane::logs
