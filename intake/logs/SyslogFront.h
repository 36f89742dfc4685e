// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "LogClock.h"
#include "LogEvent.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane::logs {

/// The front of a syslog line, cut off its message: when the line was written and by which
/// program. Takes every front the kernel's and the firewalls' lines reach a user with:
///
/// - an optional "<PRI>";
/// - a BSD syslog time (RFC 3164, "Dec 16 09:05:31", no year and no zone), with or without a
///   fraction of a second (journalctl's short-precise form);
/// - an RFC 3339 time with its offset ("2026-12-16T09:05:31.123456+01:00", rsyslog's and
///   journalctl's short-iso forms, the offset also as "+0100" or "Z");
/// - OpenWrt logread's time ("Wed Dec 16 09:05:31 2026", a year but no zone);
/// - each followed by an optional host, an optional facility and level ("kern.warn", as logread
///   and busybox's syslogd write it) and the program's tag, "kernel:" or "filterlog[123]:";
/// - or an RFC 5424 header ("<134>1 2026-12-16T09:05:31+01:00 host filterlog 123 - [...] msg").
///
/// rsyslog's "message repeated N times: [ msg ]" is unwrapped to msg with a count of N; syslog's
/// "last message repeated N times" is told apart.
struct SyslogFront
{
    enum class Kind : std::uint8_t {
        Message,      ///< tag and message are set
        LastRepeated, ///< "last message repeated N times": repeats is N
    };
    Kind kind = Kind::Message;
    /// False for RFC 5424's nil time ("-"): such a line cannot be an event.
    bool hasTime = false;
    LocalDateTime time;
    bool hasOffset = false;
    std::int32_t offsetSeconds = 0;
    /// The program's name without its "[pid]" and ":" ("kernel", "filterlog").
    std::string_view tag;
    /// The message after the tag, without the blanks in front (or the BOM of RFC 5424's UTF-8
    /// messages).
    std::string_view message;
    /// How many times the message stood in the log (1, or N of a repeat).
    std::uint32_t repeats = 1;

    /// The instant of the line through the clock's rules; nothing when there is no time or the
    /// clock refuses it.
    std::optional<LogInstant> Instant(const LogClock& clock) const;
};

/// Cuts the front of a line into `front`, views into `line`. Nothing when the line does not begin
/// with one of the fronts above.
std::optional<SyslogFront> ReadSyslogFront(std::string_view line);

} // namespace corvane::logs
