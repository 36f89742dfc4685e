// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "LogClock.h"
#include "LogEvent.h"
#include "SyslogFront.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane::logs {

/// What one line was to a log format.
struct LineOutcome
{
    enum class Kind : std::uint8_t {
        NotMine,    ///< not a line of this format: the next format is asked
        Event,      ///< an event: the LogEvent was filled
        Skipped,    ///< a line of this format that is no event (accepted traffic, a header, an
                    ///< unreadable or too-new line): counted as skipped
        RepeatLast, ///< syslog's "last message repeated N times": N more of the previous line
    };
    Kind kind = Kind::NotMine;
    std::uint32_t repeats = 0; ///< with RepeatLast: N

    static LineOutcome NotMine() { return {Kind::NotMine, 0}; }
    static LineOutcome Event() { return {Kind::Event, 0}; }
    static LineOutcome Skipped() { return {Kind::Skipped, 0}; }
};

/// One line as a reader offers it to its formats in turn. Most formats begin by cutting the line's
/// syslog front: it is cut once, by the first that asks, and the others are handed the same.
class OfferedLine
{
public:
    explicit OfferedLine(std::string_view text) : m_text(text) {}

    std::string_view text() const { return m_text; }

    /// ReadSyslogFront of the text, views into it.
    const std::optional<SyslogFront>& Front() const
    {
        if (!m_frontRead) {
            m_front = ReadSyslogFront(m_text);
            m_frontRead = true;
        }
        return m_front;
    }

private:
    std::string_view m_text;
    mutable std::optional<SyslogFront> m_front;
    mutable bool m_frontRead = false;
};

/// One kind of log line (netfilter kernel lines, pfirewall.log, filterlog). Each line is recognised
/// by itself, so one source may mix kinds; a format that keeps state (pfirewall.log's #Fields
/// header) keeps it per source and forgets it at Reset.
///
/// Read never throws and never keeps a view of the line past its return; any bytes (invalid UTF-8,
/// NUL, control characters, any length) are allowed and none of them reaches the event's texts
/// unchecked: the texts are only ever built from what the format's rules accept (digits, addresses,
/// known protocol and flag names).
class LogFormat
{
public:
    virtual ~LogFormat() = default;
    /// Reads one line without its line end. On Kind::Event every field of `event` is set.
    virtual LineOutcome Read(std::string_view line, const LogClock& clock, LogEvent& event) = 0;
    /// The same for a line that other formats may be asked about too: a format that reads the
    /// syslog front takes the one `line` holds, so a line is cut into its front once, not once
    /// for each format. By default, Read of the line's text.
    virtual LineOutcome ReadOffered(const OfferedLine& line, const LogClock& clock, LogEvent& event)
    {
        return Read(line.text(), clock, event);
    }
    /// A new source begins: forget what earlier lines taught.
    virtual void Reset() {}
};

/// What a syslog line that carries no tagged message is to every syslog format: without a front it
/// is not theirs; syslog's "last message repeated N times" repeats the line before (N of 0 repeats
/// nothing and is skipped). Nothing when the line is a tagged message for the format to read.
inline std::optional<LineOutcome> UntaggedSyslogOutcome(const std::optional<SyslogFront>& front)
{
    if (!front) {
        return LineOutcome::NotMine();
    }
    if (front->kind == SyslogFront::Kind::LastRepeated) {
        if (front->repeats == 0) {
            return LineOutcome::Skipped();
        }
        return LineOutcome{LineOutcome::Kind::RepeatLast, front->repeats};
    }
    return std::nullopt;
}

} // namespace corvane::logs
