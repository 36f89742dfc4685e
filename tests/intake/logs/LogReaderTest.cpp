// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogReader.h"

#include "StandInFormats.h"

#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

using namespace corvane::logs;
using namespace corvane::logs::testing;
using namespace std::string_literals;

namespace {

// Days since 1970-01-01 times 86400, plus the seconds of the day, with no zone applied. The
// expected instants can thus be written as dates.
std::int64_t Utc(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0)
{
    using namespace std::chrono;
    const sys_days day{year{y} / month{m} / std::chrono::day{d}};
    return day.time_since_epoch().count() * std::int64_t{86400} + hh * 3600 + mm * 60 + ss;
}

/// Each event as "source*count@utc".
class RecordingSink final : public LogEventSink
{
public:
    // Putting the count in the string makes a wrongly added repeat as visible as a wrong address
    // or time.
    void OnEvent(const LogEvent& event) override
    {
        events.push_back(event.srcIp + "*" + std::to_string(event.count) + "@" +
                         std::to_string(event.instant.utcSeconds));
    }
    std::vector<std::string> events;
};

struct Result
{
    std::vector<std::string> events;
    LogCounts counts;
};

const FixedZone kUtc(0);
// Noon on December 17 decides the dates in the cases: December 19 at 09:00 is 45 hours later, more
// than the one day allowed, so a full date is skipped and a date without a year moves back to
// 2025.
const std::int64_t kAnchor = Utc(2026, 12, 17, 12);
const std::string kAt = "@" + std::to_string(Utc(2026, 12, 16, 9, 5, 31));

/// Reads a text fed in the given pieces.
Result ReadPieces(const std::vector<std::string_view>& pieces)
{
    const LogClock clock(kAnchor, kUtc);
    RecordingSink sink;
    LogReader reader(StandInFormats(), clock, sink);
    for (const std::string_view piece : pieces) {
        reader.Feed(piece);
    }
    // The last event is held back until the source ends, so Finish has to come before the events
    // and counts are taken.
    reader.Finish();
    return {sink.events, reader.counts()};
}

TEST(LogReader, LinesEventsRepeatsAndSkippedLines)
{
    struct Case
    {
        const char* what;
        std::string text;
        std::vector<std::string> events;
        std::uint64_t skipped;
    };
    const std::string a = "EV 2026-12-16 09:05:31 198.51.100.1";
    const std::string b = "EV 2026-12-16 09:05:31 198.51.100.2";
    const std::string a1 = "198.51.100.1*1" + kAt;
    const std::string b1 = "198.51.100.2*1" + kAt;
    // Counts start at 1 and a repeat adds its number: 1 + 4 = 5, and 1 + 2 + 3 = 6. Adding
    // 4294967295 to 1 would pass the 32-bit maximum, so the count stays there, and the 7 after it
    // changes nothing. A byte order mark is dropped only at the very start, so the second marked
    // line is skipped. Events of the OTHER format carry the instant 0, hence "@0".
    const std::vector<Case> cases{
        {"nothing", "", {}, 0},
        {"blank lines, other text, NUL and invalid UTF-8 are skipped lines",
         "\n\nhello\n\0gar\xff\xfe"
         "bage\n"s,
         {},
         4},
        {"one event", a + "\n", {a1}, 0},
        {"a last line without its LF", a, {a1}, 0},
        {"CRLF line ends", a + "\r\n" + b + "\r\n", {a1, b1}, 0},
        {"a lone CR at the end of the text", a + "\r", {a1}, 0},
        {"a byte order mark before the first line", "\xEF\xBB\xBF" + a + "\n\xEF\xBB\xBF" + b, {a1}, 1},
        {"alike lines are two events", a + "\n" + a + "\n", {a1, a1}, 0},
        {"a repeat adds to the event before it", a + "\nREPEAT 4\n", {"198.51.100.1*5" + kAt}, 0},
        {"repeats in a row add up", a + "\nREPEAT 2\nREPEAT 3\n" + b + "\n", {"198.51.100.1*6" + kAt, b1}, 0},
        {"a repeat after a skipped line is skipped", a + "\nSKIP\nREPEAT 2\n", {a1}, 2},
        {"a repeat after a blank line is skipped", a + "\n\nREPEAT 2\n", {a1}, 2},
        {"a repeat at the start is skipped", "REPEAT 2\n" + a, {a1}, 1},
        {"a repeat of the other format's event", "OTHER 203.0.113.9\nREPEAT 1\n", {"203.0.113.9*2@0"}, 0},
        {"a count that would overflow stays at its largest",
         a + "\nREPEAT 4294967295\nREPEAT 7\n",
         {"198.51.100.1*4294967295" + kAt},
         0},
        {"a line more than a day after the anchor is skipped",
         "EV 2026-12-19 09:00:00 198.51.100.1\n" + b,
         {b1},
         1},
        {"a line without a year takes it from the anchor",
         "EV Dec-19 09:00:00 198.51.100.1\n",
         {"198.51.100.1*1@" + std::to_string(Utc(2025, 12, 19, 9))},
         0},
        {"each format in turn", "OTHER 203.0.113.9\n" + a + "\nunknown\n", {"203.0.113.9*1@0", a1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Whole, then cut in two at every place, then a byte at a time: the lines are the same.
        const Result whole = ReadPieces({c.text});
        EXPECT_EQ(whole.events, c.events);
        EXPECT_EQ(whole.counts.events, c.events.size());
        EXPECT_EQ(whole.counts.skippedLines, c.skipped);
        const std::string_view text = c.text;
        // The range includes both ends, so an empty first and an empty second piece are fed too.
        // The cuts also fall between CR and LF and inside the byte order mark, where the reader
        // must remember what it has seen.
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            const Result split = ReadPieces({text.substr(0, cut), text.substr(cut)});
            // ASSERT ends the test at the first bad cut, which avoids the same failure being
            // printed for every later position.
            ASSERT_EQ(split.events, whole.events) << "cut at " << cut;
            ASSERT_EQ(split.counts, whole.counts) << "cut at " << cut;
        }
        std::vector<std::string_view> bytes;
        // With single bytes, a line or a byte order mark is spread over many Feed calls, which one
        // cut in two does not cover.
        for (std::size_t i = 0; i < text.size(); ++i) {
            bytes.push_back(text.substr(i, 1));
        }
        const Result byBytes = ReadPieces(bytes);
        EXPECT_EQ(byBytes.events, whole.events);
        EXPECT_EQ(byBytes.counts, whole.counts);
    }
}

TEST(LogReader, AnEventIsHandedOverOnceTheNextLineIsReadOrTheSourceEnds)
{
    const LogClock clock(kAnchor, kUtc);
    RecordingSink sink;
    LogReader reader(StandInFormats(), clock, sink);
    // The event must wait, because the next line may be a repeat that raises its count.
    reader.ReadLine("EV 2026-12-16 09:05:31 198.51.100.1");
    EXPECT_TRUE(sink.events.empty());
    reader.ReadLine("REPEAT 1");
    EXPECT_TRUE(sink.events.empty());
    // A blank line ends the wait: the event goes out with count 2, the blank line counts as
    // skipped, and no later repeat can join that event.
    reader.ReadLine("");
    EXPECT_EQ(sink.events, std::vector<std::string>{"198.51.100.1*2" + kAt});
    reader.ReadLine("EV 2026-12-16 09:05:31 198.51.100.2");
    EXPECT_EQ(sink.events.size(), 1U);
    reader.Finish();
    EXPECT_EQ(sink.events.size(), 2U);
    // A second Finish has nothing left to hand over and must not deliver the last event again.
    reader.Finish();
    EXPECT_EQ(sink.events.size(), 2U);
    EXPECT_EQ(reader.counts(), (LogCounts{2, 1}));
}

TEST(LogReader, ASourceCutShortSkipsItsCutLine)
{
    // The last line lacks its end: Finish reads it, FinishCut skips it (it may be cut mid-way).
    const std::string text = "EV 2026-12-16 09:05:31 198.51.100.1\nEV 2026-12-16 09:05:31 198.51.100.2";
    for (const bool cut : {false, true}) {
        const LogClock clock(kAnchor, kUtc);
        RecordingSink sink;
        LogReader reader(StandInFormats(), clock, sink);
        reader.Feed(text);
        // Either way the first event is delivered, since its line is complete. They differ in the
        // rest after the last LF: Finish treats it as a line, while FinishCut counts it as
        // skipped, because a shortened address could still look valid.
        cut ? reader.FinishCut() : reader.Finish();
        if (cut) {
            EXPECT_EQ(sink.events, std::vector<std::string>{"198.51.100.1*1" + kAt});
            EXPECT_EQ(reader.counts(), (LogCounts{1, 1}));
        } else {
            EXPECT_EQ(sink.events,
                      (std::vector<std::string>{"198.51.100.1*1" + kAt, "198.51.100.2*1" + kAt}));
            EXPECT_EQ(reader.counts(), (LogCounts{2, 0}));
        }
    }
}

TEST(LogReader, OverlongLinesAreSkippedInBoundedMemory)
{
    struct Case
    {
        const char* what;
        std::size_t length;
        std::size_t block;
        bool formatsSeeIt;
    };
    // The limit is inclusive: exactly kMaxLineBytes still reaches the formats, one byte more does
    // not. Small blocks make the line grow over several Feed calls, so both ways of gathering it
    // must agree on the limit.
    const std::vector<Case> cases{
        {"the longest line a format is shown, in one block", LogReader::kMaxLineBytes, 1 << 20, true},
        {"the longest line a format is shown, across blocks", LogReader::kMaxLineBytes, 4096, true},
        {"a byte longer, in one block", LogReader::kMaxLineBytes + 1, 1 << 20, false},
        {"a byte longer, across blocks", LogReader::kMaxLineBytes + 1, 4096, false},
        {"ten megabytes without a line end, across blocks", 10 << 20, 65536, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LogClock clock(kAnchor, kUtc);
        RecordingSink sink;
        StandInFormat* standIn = nullptr;
        LogReader reader(StandInFormats(&standIn), clock, sink);
        // The long line stands between two good ones. The second shows that reading picks up again
        // right after the LF that ends the skipped line.
        const std::string text = "EV 2026-12-16 09:05:31 198.51.100.1\n" + std::string(c.length, 'x') +
                                 "\nEV 2026-12-16 09:05:31 198.51.100.2\n";
        std::size_t held = 0;
        for (std::size_t at = 0; at < text.size(); at += c.block) {
            reader.Feed(std::string_view(text).substr(at, c.block));
            // Measured after every block, because the peak matters: what is held at the end says
            // nothing about the middle of the long line.
            held = std::max(held, reader.HeldBytes());
        }
        reader.Finish();
        EXPECT_EQ(sink.events, (std::vector<std::string>{"198.51.100.1*1" + kAt, "198.51.100.2*1" + kAt}));
        // The long line counts as skipped exactly once, even at ten megabytes, where it runs
        // through about 160 blocks of 65536 bytes.
        EXPECT_EQ(reader.counts(), (LogCounts{2, 1}));
        // The event lines are 35 bytes, so the longest line seen equals the case's length only if
        // the long line itself was shown to the format.
        EXPECT_EQ(standIn->longestLine == c.length, c.formatsSeeIt);
        // The bound depends on the line limit alone and not on the input, so a source without any
        // line end cannot make the memory grow with it.
        EXPECT_LE(held, 2 * LogReader::kMaxLineBytes);
    }
    // The same through ReadLine.
    const LogClock clock(kAnchor, kUtc);
    RecordingSink sink;
    StandInFormat* standIn = nullptr;
    LogReader reader(StandInFormats(&standIn), clock, sink);
    reader.ReadLine(std::string(LogReader::kMaxLineBytes + 1, 'x'));
    // Zero means that the format was not called at all, so ReadLine applies the limit before any
    // format looks at the line.
    EXPECT_EQ(standIn->longestLine, 0U);
    EXPECT_EQ(reader.counts(), (LogCounts{0, 1}));
}

TEST(LogReader, ResetBeginsANewSourceWithItsOwnClock)
{
    const LogClock first(Utc(2026, 12, 17), kUtc);
    const LogClock second(Utc(2026, 12, 20), kUtc);
    RecordingSink sink;
    StandInFormat* standIn = nullptr;
    LogReader reader(StandInFormats(&standIn), first, sink);
    // The first clock stands at December 17. December 19 is more than a day ahead of it and falls
    // in 2025, while December 16 stays in 2026.
    reader.Feed("EV Dec-19 09:00:00 198.51.100.1\nEV Dec-16 09:00:00 198.51.100.2");
    reader.Reset(second);
    // The first source is finished: its last line without an LF and the event held back.
    EXPECT_EQ(sink.events,
              (std::vector<std::string>{"198.51.100.1*1@" + std::to_string(Utc(2025, 12, 19, 9)),
                                        "198.51.100.2*1@" + std::to_string(Utc(2026, 12, 16, 9))}));
    // The formats are told of the new source as well, once per Reset, so that they can drop what
    // they remember.
    EXPECT_EQ(standIn->resets, 1);
    // A repeat cannot reach back into the source before, and the new anchor dates the lines.
    reader.Feed("REPEAT 3\nEV Dec-19 09:00:00 198.51.100.3\n");
    reader.Finish();
    EXPECT_EQ(sink.events.back(), "198.51.100.3*1@" + std::to_string(Utc(2026, 12, 19, 9)));
    // The counts run on across Reset: two events from the first source and one from the second,
    // with the REPEAT as the single skipped line.
    EXPECT_EQ(reader.counts(), (LogCounts{3, 1}));
}

} // namespace
