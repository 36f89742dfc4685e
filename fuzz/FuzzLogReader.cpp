// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes of any kind, read as a log by every firewall format, must never crash the reader, and every
// event it gives must hold only what a record may carry: a known protocol name or a number,
// addresses, decimal ports or "???", DShield's flag letters, a count of at least 1, and an instant
// no more than a day after the anchor with an offset of less than a day.
//
// The first byte picks how the rest arrives: in pieces of a size it gives, or through a file
// (where a gzip file is unpacked on the way).
#include "FirewallFormats.h"
#include "LogFile.h"
#include "LogReader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

using namespace corvane::logs;

namespace {

// 2026-12-17 00:00 UTC.
constexpr std::int64_t kAnchor = 1797465600;

bool AllOf(std::string_view text, std::string_view allowed)
{
    return !text.empty() && text.find_first_not_of(allowed) == std::string_view::npos;
}

bool IsPort(std::string_view text)
{
    return text == "???" || (AllOf(text, "0123456789") && text.size() <= 5);
}

bool IsFlags(std::string_view text)
{
    // In the header's order, each at most once.
    static constexpr std::string_view kOrder = "12UAPRSF";
    std::size_t from = 0;
    for (const char c : text) {
        const std::size_t at = kOrder.find(c, from);
        if (at == std::string_view::npos) {
            return false;
        }
        from = at + 1;
    }
    return true;
}

class CheckingSink final : public LogEventSink
{
public:
    explicit CheckingSink(std::int64_t anchor) : m_anchor(anchor) {}

    void OnEvent(const LogEvent& e) override
    {
        const bool protoOk = e.proto == "TCP" || e.proto == "UDP" || e.proto == "ICMP" ||
                             (AllOf(e.proto, "0123456789") && e.proto.size() <= 3);
        const bool addressesOk = AllOf(e.srcIp, "0123456789abcdef.:") &&
                                 AllOf(e.dstIp, "0123456789abcdef.:") && e.srcIp.size() <= 39 &&
                                 e.dstIp.size() <= 39;
        const bool instantOk = e.instant.utcSeconds <= m_anchor + 86400 && e.instant.millisecond >= 0 &&
                               e.instant.millisecond <= 999 && e.instant.offsetSeconds > -86400 &&
                               e.instant.offsetSeconds < 86400;
        if (!protoOk || !addressesOk || !IsPort(e.srcPort) || !IsPort(e.dstPort) || !IsFlags(e.tcpFlags) ||
            e.count < 1 || !instantOk) {
            std::abort();
        }
        ++events;
    }
    std::uint64_t events = 0;

private:
    std::int64_t m_anchor;
};

// A file of the process's own for the inputs that go through one.
const std::string& ScratchFile()
{
    static const std::string path = [] {
        std::string pattern = "/tmp/fuzz-log-reader.XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            std::abort();
        }
        ::close(fd);
        std::atexit([] { std::remove(ScratchFile().c_str()); });
        return pattern;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    static const FixedZone kZone(3600);
    const std::uint8_t mode = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    if ((mode & 0x80) == 0) {
        CheckingSink sink(kAnchor);
        LogReader reader(MakeFirewallFormats(), LogClock(kAnchor, kZone), sink);
        const std::size_t piece = (mode & 0x7f) + 1;
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            reader.Feed(bytes.substr(at, piece));
        }
        reader.Finish();
        if (reader.counts().events != sink.events) {
            std::abort();
        }
        return 0;
    }

    const std::string& path = ScratchFile();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        std::abort();
    }
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    // The anchor of a file is its modification time: now.
    CheckingSink sink(static_cast<std::int64_t>(std::time(nullptr)));
    LogReader reader(MakeFirewallFormats(), LogClock(0, kZone), sink);
    const LogFileResult result = ReadLogFile(path, kZone, reader);
    if (result.outcome == LogFileOutcome::CannotOpen || result.counts.events != sink.events) {
        std::abort();
    }
    return 0;
}
