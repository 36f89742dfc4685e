// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogReader.h"

#include "FirewallFormats.h"

#include <cstring>
#include <limits>
#include <utility>

namespace corvane::logs {

namespace {

std::string_view WithoutCr(std::string_view line)
{
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

} // namespace

LogReader::LogReader(LogClock clock, LogEventSink& sink) : LogReader(MakeFirewallFormats(), clock, sink) {}

LogReader::LogReader(std::vector<std::unique_ptr<LogFormat>> formats, LogClock clock, LogEventSink& sink)
    : m_formats(std::move(formats)), m_clock(clock), m_sink(&sink)
{}

void LogReader::Feed(std::string_view bytes)
{
    while (!bytes.empty()) {
        const void* found = std::memchr(bytes.data(), '\n', bytes.size());
        if (found == nullptr) {
            AppendPartial(bytes);
            return;
        }
        const auto length = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
        const std::string_view piece = bytes.substr(0, length);
        if (m_partial.empty() && !m_partialTooLong) {
            ReadLine(WithoutCr(piece));
        } else {
            AppendPartial(piece);
            EndPartialLine();
        }
        bytes.remove_prefix(length + 1);
    }
}

void LogReader::AppendPartial(std::string_view piece)
{
    if (m_partialTooLong) {
        return;
    }
    // One byte more than a line may hold, for the CR of a CRLF.
    if (m_partial.size() + piece.size() > kMaxLineBytes + 1) {
        m_partialTooLong = true;
        m_partial.clear();
        return;
    }
    m_partial.append(piece);
}

void LogReader::EndPartialLine()
{
    if (m_partialTooLong) {
        m_partialTooLong = false;
        SkipLine();
    } else {
        ReadLine(WithoutCr(m_partial));
    }
    m_partial.clear();
}

void LogReader::SkipLine()
{
    FlushPending();
    ++m_counts.skippedLines;
}

void LogReader::ReadLine(std::string_view line)
{
    // A log saved by a Windows editor begins with a UTF-8 byte order mark, which is no part of its
    // first line.
    if (m_firstLine) {
        m_firstLine = false;
        if (line.starts_with("\xEF\xBB\xBF")) {
            line.remove_prefix(3);
        }
    }
    if (line.size() > kMaxLineBytes) {
        SkipLine();
        return;
    }
    LogEvent& event = m_events[1 - m_pending];
    // The formats share the line's syslog front, cut by the first that asks for it.
    const OfferedLine offered(line);
    for (const std::unique_ptr<LogFormat>& format : m_formats) {
        // Afresh for each format: one that gave the line up may have filled some fields.
        event.Clear();
        const LineOutcome outcome = format->ReadOffered(offered, m_clock, event);
        switch (outcome.kind) {
        case LineOutcome::Kind::NotMine:
            continue;
        case LineOutcome::Kind::Event:
            FlushPending();
            m_pending = 1 - m_pending;
            m_hasPending = true;
            return;
        case LineOutcome::Kind::Skipped:
            SkipLine();
            return;
        case LineOutcome::Kind::RepeatLast:
            if (!m_hasPending) {
                SkipLine();
                return;
            }
            // The event stays held: another repeat line may follow.
            constexpr std::uint32_t kMost = std::numeric_limits<std::uint32_t>::max();
            std::uint32_t& count = m_events[m_pending].count;
            count = outcome.repeats > kMost - count ? kMost : count + outcome.repeats;
            return;
        }
    }
    SkipLine();
}

void LogReader::FlushPending()
{
    if (!m_hasPending) {
        return;
    }
    m_hasPending = false;
    ++m_counts.events;
    m_sink->OnEvent(m_events[m_pending]);
}

void LogReader::Finish()
{
    if (!m_partial.empty() || m_partialTooLong) {
        EndPartialLine();
    }
    FlushPending();
}

void LogReader::FinishCut()
{
    if (!m_partial.empty() || m_partialTooLong) {
        m_partial.clear();
        m_partialTooLong = false;
        SkipLine();
    }
    FlushPending();
}

void LogReader::Reset(LogClock clock)
{
    Finish();
    m_clock = clock;
    m_firstLine = true;
    for (const std::unique_ptr<LogFormat>& format : m_formats) {
        format->Reset();
    }
}

} // namespace corvane::logs
