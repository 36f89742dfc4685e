// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes offered to each log format by itself, line by line, must never crash it, and every
// event must carry only texts the formats build: a protocol name or number, addresses, digits or
// "???", and flag letters. Unlike the reader (fuzz_log_reader), which stops at the first format that
// claims a line, this offers every line to every format, so the later formats see the lines an
// earlier one would have taken.
#include "FilterlogFormat.h"
#include "NetfilterFormat.h"
#include "PfirewallFormat.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace corvane::logs;

namespace {

bool AllOf(const std::string& text, std::string_view allowed)
{
    return text.find_first_not_of(allowed) == std::string::npos;
}

void Check(const LogEvent& event)
{
    constexpr std::string_view kDigits = "0123456789";
    constexpr std::string_view kAddress = "0123456789abcdef.:";
    const bool protoOk = event.proto == "TCP" || event.proto == "UDP" || event.proto == "ICMP" ||
                         (!event.proto.empty() && AllOf(event.proto, kDigits));
    const auto portOk = [&](const std::string& port) {
        return port == "???" || (!port.empty() && port.size() <= 5 && AllOf(port, kDigits));
    };
    if (!protoOk || event.srcIp.empty() || !AllOf(event.srcIp, kAddress) || event.dstIp.empty() ||
        !AllOf(event.dstIp, kAddress) || !portOk(event.srcPort) || !portOk(event.dstPort) ||
        !AllOf(event.tcpFlags, "12UAPRSF") || event.count == 0 || event.instant.millisecond < 0 ||
        event.instant.millisecond > 999) {
        std::abort();
    }
}

// 2026-12-17 12:00 UTC, in a zone of +01:00.
constexpr std::int64_t kAnchor = 1797508800;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const FixedZone kZone(3600);
    const LogClock clock(kAnchor, kZone);
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    NetfilterFormat netfilter;
    FilterlogFormat filterlog;
    PfirewallFormat pfirewall;
    LogFormat* const formats[] = {&netfilter, &filterlog, &pfirewall};
    LogEvent event;
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos) {
            end = input.size();
        }
        const std::string_view line = input.substr(start, end - start);
        for (LogFormat* format : formats) {
            event.Clear();
            const LineOutcome outcome = format->Read(line, clock, event);
            if (outcome.kind == LineOutcome::Kind::Event) {
                Check(event);
            }
        }
        start = end + 1;
    }
    return 0;
}
