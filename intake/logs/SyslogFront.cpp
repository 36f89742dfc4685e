// SPDX-License-Identifier: GPL-3.0-or-later
#include "SyslogFront.h"

#include "LogText.h"

#include <algorithm>
#include <array>

namespace corvane::logs {

namespace {

using text::IsDigit;

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 7> kWeekdays = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

/// RFC 5424's longest APP-NAME; RFC 3164 tags are shorter still.
constexpr std::size_t kTagMax = 48;
/// RFC 5424's longest HOSTNAME.
constexpr std::size_t kHostMax = 255;

/// Reads from the front of a text, giving false (and leaving the rest unspecified) on the first
/// byte that does not fit.
class Cursor
{
public:
    explicit Cursor(std::string_view rest) : m_rest(rest) {}

    std::string_view rest() const { return m_rest; }
    bool empty() const { return m_rest.empty(); }
    char peek() const { return m_rest.empty() ? '\0' : m_rest.front(); }

    bool Skip(char c)
    {
        if (m_rest.empty() || m_rest.front() != c) {
            return false;
        }
        m_rest.remove_prefix(1);
        return true;
    }

    bool Skip(std::string_view word)
    {
        // The first byte alone turns most texts away, without a call to compare the rest.
        if (m_rest.empty() || m_rest.front() != word.front() || m_rest.substr(0, word.size()) != word) {
            return false;
        }
        m_rest.remove_prefix(word.size());
        return true;
    }

    /// One blank or more.
    bool Blanks()
    {
        if (!Skip(' ')) {
            return false;
        }
        while (Skip(' ')) {
        }
        return true;
    }

    /// Exactly `count` digits.
    bool Digits(std::size_t count, int& value)
    {
        if (m_rest.size() < count) {
            return false;
        }
        int result = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (!IsDigit(m_rest[i])) {
                return false;
            }
            result = result * 10 + (m_rest[i] - '0');
        }
        m_rest.remove_prefix(count);
        value = result;
        return true;
    }

    /// One or two digits.
    bool ShortNumber(int& value)
    {
        if (!Digits(1, value)) {
            return false;
        }
        int second = 0;
        if (IsDigit(peek()) && Digits(1, second)) {
            value = value * 10 + second;
        }
        return true;
    }

    /// One of three-letter names, as 1 for the first.
    template <std::size_t N> bool Name(const std::array<std::string_view, N>& names, int& index)
    {
        if (m_rest.size() < 3) {
            return false;
        }
        for (std::size_t i = 0; i < N; ++i) {
            if (m_rest[0] == names[i][0] && m_rest[1] == names[i][1] && m_rest[2] == names[i][2]) {
                m_rest.remove_prefix(3);
                index = static_cast<int>(i) + 1;
                return true;
            }
        }
        return false;
    }

    /// Bytes up to the next blank or the end; at least one.
    bool Token(std::string_view& token)
    {
        const std::size_t end = text::WordEnd(m_rest, 0);
        if (end == 0) {
            return false;
        }
        token = m_rest.substr(0, end);
        m_rest.remove_prefix(end);
        return true;
    }

private:
    std::string_view m_rest;
};

/// "hh:mm:ss" with an optional fraction, cut to milliseconds.
bool ReadClock(Cursor& in, LocalDateTime& time)
{
    if (!in.Digits(2, time.hour) || !in.Skip(':') || !in.Digits(2, time.minute) || !in.Skip(':') ||
        !in.Digits(2, time.second)) {
        return false;
    }
    time.millisecond = 0;
    if (in.Skip('.')) {
        if (!IsDigit(in.peek())) {
            return false;
        }
        int scale = 100;
        int digit = 0;
        while (IsDigit(in.peek()) && in.Digits(1, digit)) {
            time.millisecond += digit * scale;
            scale /= 10;
        }
    }
    return true;
}

/// "Dec 16 09:05:31", the day also space-padded ("Dec  6").
bool ReadBsdTime(Cursor& in, LocalDateTime& time)
{
    time.year = 0;
    return in.Name(kMonths, time.month) && in.Blanks() && in.ShortNumber(time.day) && in.Skip(' ') &&
           ReadClock(in, time);
}

/// "Wed Dec 16 09:05:31 2026", as OpenWrt's logread writes it.
bool ReadLogreadTime(Cursor& in, LocalDateTime& time)
{
    int weekday = 0;
    return in.Name(kWeekdays, weekday) && in.Skip(' ') && in.Name(kMonths, time.month) && in.Blanks() &&
           in.ShortNumber(time.day) && in.Skip(' ') && ReadClock(in, time) && in.Skip(' ') &&
           in.Digits(4, time.year);
}

/// RFC 3339's date-time ("2026-12-16T09:05:31.123+01:00", "...Z"), the offset also without its
/// colon as journalctl's short-iso writes it ("+0100").
bool ReadRfc3339Time(Cursor& in, LocalDateTime& time, std::int32_t& offsetSeconds)
{
    if (!in.Digits(4, time.year) || !in.Skip('-') || !in.Digits(2, time.month) || !in.Skip('-') ||
        !in.Digits(2, time.day) || !(in.Skip('T') || in.Skip('t')) || !ReadClock(in, time)) {
        return false;
    }
    if (in.Skip('Z') || in.Skip('z')) {
        offsetSeconds = 0;
        return true;
    }
    int sign = 0;
    if (in.Skip('+')) {
        sign = 1;
    } else if (in.Skip('-')) {
        sign = -1;
    } else {
        return false;
    }
    int hours = 0;
    int minutes = 0;
    if (!in.Digits(2, hours)) {
        return false;
    }
    in.Skip(':');
    if (!in.Digits(2, minutes) || hours > 23 || minutes > 59) {
        return false;
    }
    offsetSeconds = sign * (hours * 3600 + minutes * 60);
    return true;
}

/// The bytes a program's name may hold: printable ASCII without blanks, brackets or colons.
constexpr std::array<bool, 256> kTagBytes = [] {
    std::array<bool, 256> bytes{};
    for (int c = '!'; c <= '~'; ++c) {
        bytes[static_cast<std::size_t>(c)] = c != '[' && c != ']' && c != ':';
    }
    return bytes;
}();

/// A program's name as a tag carries it.
bool IsTagName(std::string_view name)
{
    if (name.empty() || name.size() > kTagMax) {
        return false;
    }
    for (const char c : name) {
        if (!kTagBytes[static_cast<unsigned char>(c)]) {
            return false;
        }
    }
    return true;
}

/// "kernel:" or "filterlog[123]:": the name without "[pid]" and ":"; nothing for another token.
std::optional<std::string_view> TagOf(std::string_view token)
{
    if (token.size() < 2 || token.back() != ':') {
        return std::nullopt;
    }
    token.remove_suffix(1);
    if (token.back() == ']') {
        const std::size_t open = token.find('[');
        if (open == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view pid = token.substr(open + 1, token.size() - open - 2);
        for (const char c : pid) {
            if (!IsDigit(c)) {
                return std::nullopt;
            }
        }
        token = token.substr(0, open);
    }
    if (!IsTagName(token)) {
        return std::nullopt;
    }
    return token;
}

std::optional<std::uint32_t> ReadCount(Cursor& in)
{
    const std::string_view rest = in.rest();
    std::size_t digits = 0;
    while (digits < rest.size() && IsDigit(rest[digits])) {
        ++digits;
    }
    const auto count = text::ParseDecimal(rest.substr(0, digits), UINT32_MAX);
    if (count) {
        in = Cursor(rest.substr(digits));
    }
    return count;
}

/// LastRepeated for a text that begins as such a line may.
std::optional<std::uint32_t> ReadLastRepeated(std::string_view text)
{
    Cursor in(text);
    const bool dashed = in.Skip("--- ");
    if (!in.Skip("last message repeated ")) {
        return std::nullopt;
    }
    const auto count = ReadCount(in);
    if (!count || !(in.Skip(" times") || in.Skip(" time"))) {
        return std::nullopt;
    }
    if (dashed && !in.Skip(" ---")) {
        return std::nullopt;
    }
    while (in.Skip(' ')) {
    }
    if (!in.empty()) {
        return std::nullopt;
    }
    return count;
}

/// syslog's "last message repeated N times" (FreeBSD's and macOS's with "--- " around it). Most
/// texts are turned away by their first byte, here, where the call costs nothing.
inline std::optional<std::uint32_t> LastRepeated(std::string_view text)
{
    if (text.empty() || (text.front() != 'l' && text.front() != '-')) {
        return std::nullopt;
    }
    return ReadLastRepeated(text);
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

/// rsyslog's "message repeated N times: [ msg ]": msg and N; the message itself otherwise.
void Unwrap(SyslogFront& front)
{
    Cursor in(front.message);
    if (!in.Skip("message repeated ")) {
        return;
    }
    const auto count = ReadCount(in);
    if (!count || *count == 0 || !in.Skip(" times: [")) {
        return;
    }
    std::string_view inner = TrimBlanks(in.rest());
    if (inner.empty() || inner.back() != ']') {
        return;
    }
    inner.remove_suffix(1);
    front.message = TrimBlanks(inner);
    front.repeats = *count;
}

/// Structured data of RFC 5424: "-" or one or more "[id param=\"value\" ...]".
bool SkipStructuredData(Cursor& in)
{
    if (in.Skip('-')) {
        return true;
    }
    if (in.peek() != '[') {
        return false;
    }
    std::string_view rest = in.rest();
    std::size_t i = 0;
    while (i < rest.size() && rest[i] == '[') {
        bool quoted = false;
        ++i;
        for (; i < rest.size(); ++i) {
            const char c = rest[i];
            if (quoted && c == '\\') {
                ++i; // the escaped byte ('"', '\\' or ']') is part of the value
            } else if (c == '"') {
                quoted = !quoted;
            } else if (!quoted && c == ']') {
                break;
            }
        }
        if (i >= rest.size()) {
            return false;
        }
        ++i;
    }
    in = Cursor(rest.substr(i));
    return true;
}

/// RFC 5424 after "<PRI>1 ": TIMESTAMP HOSTNAME APP-NAME PROCID MSGID STRUCTURED-DATA [MSG].
bool ReadRfc5424(Cursor& in, SyslogFront& front)
{
    if (in.Skip('-')) {
        front.hasTime = false;
    } else {
        if (!ReadRfc3339Time(in, front.time, front.offsetSeconds)) {
            return false;
        }
        front.hasTime = true;
        front.hasOffset = true;
    }
    std::string_view host;
    std::string_view app;
    std::string_view procId;
    std::string_view msgId;
    if (!in.Skip(' ') || !in.Token(host) || host.size() > kHostMax || !in.Skip(' ') || !in.Token(app) ||
        !in.Skip(' ') || !in.Token(procId) || !in.Skip(' ') || !in.Token(msgId) || !in.Skip(' ') ||
        !SkipStructuredData(in)) {
        return false;
    }
    if (!IsTagName(app)) {
        return false;
    }
    front.tag = app;
    if (!in.empty() && !in.Skip(' ')) {
        return false;
    }
    in.Skip("\xEF\xBB\xBF");
    front.message = TrimBlanks(in.rest());
    if (const auto count = LastRepeated(front.message)) {
        front.kind = SyslogFront::Kind::LastRepeated;
        front.repeats = *count;
        return true;
    }
    Unwrap(front);
    return true;
}

/// syslog's facility and level as busybox's syslogd and OpenWrt's logread write them
/// ("kern.warn", "local0.info").
bool IsFacilityLevel(std::string_view token)
{
    const std::size_t dot = token.find('.');
    if (dot == 0 || dot == std::string_view::npos || dot + 1 == token.size()) {
        return false;
    }
    for (std::size_t i = 0; i < token.size(); ++i) {
        const char c = token[i];
        const bool letter = c >= 'a' && c <= 'z';
        if (i == dot ? c != '.' : !(letter || (i < dot && IsDigit(c)))) {
            return false;
        }
    }
    return true;
}

/// After a time of the other fronts: [host] [facility.level] tag ": " message, or "last message
/// repeated".
bool ReadTagAndMessage(Cursor& in, SyslogFront& front)
{
    for (int skipped = 0;; ++skipped) {
        if (const auto count = LastRepeated(in.rest())) {
            front.kind = SyslogFront::Kind::LastRepeated;
            front.repeats = *count;
            return true;
        }
        std::string_view token;
        if (!in.Token(token)) {
            return false;
        }
        if (const auto tag = TagOf(token)) {
            front.tag = *tag;
            front.message = TrimBlanks(in.rest());
            if (const auto count = LastRepeated(front.message)) {
                front.kind = SyslogFront::Kind::LastRepeated;
                front.repeats = *count;
                return true;
            }
            Unwrap(front);
            return true;
        }
        // The host (or logread's facility.level), then only a facility.level after a host.
        const bool passed = skipped == 0 ? token.size() <= kHostMax : skipped == 1 && IsFacilityLevel(token);
        if (!passed || !in.Blanks()) {
            return false;
        }
    }
}

} // namespace

std::optional<LogInstant> SyslogFront::Instant(const LogClock& clock) const
{
    if (!hasTime) {
        return std::nullopt;
    }
    return hasOffset ? clock.WithOffset(time, offsetSeconds) : clock.InLogZone(time);
}

std::optional<SyslogFront> ReadSyslogFront(std::string_view line)
{
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    Cursor in(line);
    SyslogFront front;
    bool hasPri = false;
    if (in.Skip('<')) {
        int pri = 0;
        if (!in.ShortNumber(pri)) {
            return std::nullopt;
        }
        int third = 0;
        if (IsDigit(in.peek()) && in.Digits(1, third)) {
            pri = pri * 10 + third;
        }
        if (!in.Skip('>') || pri > 191) {
            return std::nullopt;
        }
        hasPri = true;
    }
    if (hasPri && in.Skip("1 ")) {
        return ReadRfc5424(in, front) ? std::optional(front) : std::nullopt;
    }
    const char first = in.peek();
    if (IsDigit(first)) {
        if (!ReadRfc3339Time(in, front.time, front.offsetSeconds)) {
            return std::nullopt;
        }
        front.hasOffset = true;
    } else {
        const Cursor start = in;
        if (!ReadBsdTime(in, front.time)) {
            in = start;
            if (!ReadLogreadTime(in, front.time)) {
                return std::nullopt;
            }
        }
    }
    front.hasTime = true;
    if (!in.Blanks() || !ReadTagAndMessage(in, front)) {
        return std::nullopt;
    }
    return front;
}

} // namespace corvane::logs
