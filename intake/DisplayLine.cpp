// SPDX-License-Identifier: GPL-3.0-or-later
#include "DisplayLine.h"

#include <algorithm>
#include <string_view>

namespace corvane {
namespace {

// The separators ParseEventLine cuts at; see there for why each has its blanks.
constexpr std::string_view kUtcMarker = " UTC";
constexpr std::string_view kProtocolOpener = "  -  (";
constexpr std::string_view kProtocolCloser = ") ";
constexpr std::string_view kTcpUdpDirection = "  >>>  ";
// The source text of another protocol keeps the blank before " >>> ", and the destination
// starts one character after it: together, Fenwatch's two blanks on each side.
constexpr std::string_view kOtherDirection = " >>>  ";
// A token half that the line did not provide reads as one blank.
constexpr std::string_view kNoTokenHalf = " ";

bool IsTcpOrUdp(std::string_view proto)
{
    return proto == "TCP" || proto == "UDP";
}

} // namespace

std::string FormatDisplayLine(const EventRow& row, bool utc)
{
    const std::string_view proto = row.text(Field::Proto);
    const std::string_view srcIp = row.text(Field::SrcIp);
    const std::string_view srcPort = row.text(Field::SrcPort);
    const std::string_view destIp = row.text(Field::DestIp);
    const std::string_view destPort = row.text(Field::DestPort);

    std::string line;
    line.reserve(96);
    line += row.text(Field::DateTime);
    if (utc) {
        line += kUtcMarker;
    }
    line += kProtocolOpener;
    line += proto;
    line += kProtocolCloser;
    if (IsTcpOrUdp(proto)) {
        line += srcIp;
        line += " :";
        line += srcPort;
        line += kTcpUdpDirection;
        line += destIp;
        line += " : ";
        line += destPort;
        return line;
    }
    if (srcPort != kNoTokenHalf || destPort != kNoTokenHalf) {
        // A token without a colon keeps its opening bracket in the first half, and has no second.
        const bool withoutColon = destPort == kNoTokenHalf && srcPort.starts_with('<');
        if (!withoutColon) {
            line += '<';
        }
        line += srcPort;
        if (!withoutColon) {
            line += ':';
            line += destPort;
        }
        line += "> ";
    }
    line += srcIp;
    line += kOtherDirection;
    line += destIp;
    return line;
}

std::string FormatDisplayLines(std::span<const EventRow> rows, std::vector<std::size_t> indices, bool utc)
{
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    std::string text;
    for (const std::size_t index : indices) {
        text += FormatDisplayLine(rows[index], utc);
        text += '\n';
    }
    return text;
}

} // namespace corvane
