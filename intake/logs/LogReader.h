// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "LogClock.h"
#include "LogEvent.h"
#include "LogFormat.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::logs {

/// Where a reader hands its finished events.
class LogEventSink
{
public:
    virtual ~LogEventSink() = default;
    /// One event, in the order of the lines. The event is the reader's own and only valid during
    /// the call: copy what is kept.
    virtual void OnEvent(const LogEvent& event) = 0;
};

/// What a reader has read so far, over all its sources.
struct LogCounts
{
    std::uint64_t events = 0;       ///< events handed to the sink
    std::uint64_t skippedLines = 0; ///< lines that gave no event (blank lines and overlong ones too)

    friend bool operator==(const LogCounts&, const LogCounts&) = default;
};

/// Reads the lines of logs through a set of formats: each line is offered to each format in turn
/// until one claims it, so one source may mix kinds of lines. Every line that gives no event is
/// skipped and counted, never an error.
///
/// An event is held back until the next line is read (or the source ends), because syslog's "last
/// message repeated N times" on the following line adds N to its count. A repeat line that follows
/// no event is a skipped line; one that does follow an event (or another repeat of it) is neither
/// an event nor skipped.
///
/// Memory is bounded whatever the input: a line longer than kMaxLineBytes cannot be a firewall
/// line, so it is skipped without being kept, and lines that lie whole inside a fed block are read
/// where they lie, with no copy and no allocation.
class LogReader
{
public:
    /// Far longer than any firewall line: the kernel's printk cuts a message at about 1 KiB, and
    /// syslog receivers need take no more than 2048 octets and may cut longer messages (RFC 5424,
    /// 6.1).
    static constexpr std::size_t kMaxLineBytes = 64 * 1024;

    /// With every firewall format (MakeFirewallFormats). The sink must outlive the reader. The
    /// clock dates the lines of the first source.
    LogReader(LogClock clock, LogEventSink& sink);
    /// With the given formats, asked in their order.
    LogReader(std::vector<std::unique_ptr<LogFormat>> formats, LogClock clock, LogEventSink& sink);

    /// Reads bytes of a source as they come, in pieces of any size: lines end at LF (a CR before it
    /// is dropped); the last line may lack its LF until Finish. A UTF-8 byte order mark at the
    /// source's start is dropped.
    void Feed(std::string_view bytes);

    /// Reads one whole line without its line end.
    void ReadLine(std::string_view line);

    /// The source has ended: reads a last line left without its LF and hands over the event held back.
    void Finish();

    /// The source was cut short (reading stopped, a read failed, a compressed file ends early): the
    /// event held back is handed over, but a last line cut mid-way is skipped, since its start could
    /// read as another event (a port cut to its first digits).
    void FinishCut();

    /// A new source begins (a file, a pasted block), with its own clock: finishes the one before, and
    /// the formats forget what its lines taught. The counts go on.
    void Reset(LogClock clock);

    const LogCounts& counts() const { return m_counts; }

    /// Bytes held for a line cut by a block's end; never much more than kMaxLineBytes.
    std::size_t HeldBytes() const { return m_partial.capacity(); }

private:
    void FlushPending();
    void AppendPartial(std::string_view piece);
    void EndPartialLine();
    void SkipLine();

    std::vector<std::unique_ptr<LogFormat>> m_formats;
    LogClock m_clock;
    LogEventSink* m_sink;
    // Two events in turn: the formats fill one while the other holds the last event back for a
    // repeat line, so neither is copied or swapped.
    LogEvent m_events[2];
    std::size_t m_pending = 0; // which of them is held back
    bool m_hasPending = false;
    std::string m_partial; // a line cut by the end of a fed block
    bool m_partialTooLong = false;
    bool m_firstLine = true; // the source's first line, which may begin with a byte order mark
    LogCounts m_counts;
};

} // namespace corvane::logs
