// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogFile.h"

#include "FirewallFormats.h"
#include "StandInFormats.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>
#include <zlib.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace corvane::logs;
using namespace corvane::logs::testing;
namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// The date becomes a count of days since 1970-01-01, each worth 86400 seconds, and the time of day
// is added on top: Utc(1970, 1, 2, 1) is 86400 + 3600 = 90000. The product is 64-bit, so dates
// after 2038 do not overflow. The time parts are not range-checked.
std::int64_t Utc(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0)
{
    using namespace std::chrono;
    // The variable is already in scope inside its own initializer and hides the chrono type of the
    // same name, so the type has to be written out in full there.
    const sys_days day{year{y} / month{m} / std::chrono::day{d}};
    return day.time_since_epoch().count() * std::int64_t{86400} + hh * 3600 + mm * 60 + ss;
}

/// A folder of its own under the system's temporary folder, removed with everything in it.
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        std::random_device random;
        // create_directory returns false when the name is already taken, and the loop then draws
        // another number. A folder left by another run is therefore never adopted, and its files
        // never mix with this test's. Other errors throw and end the test.
        for (;;) {
            m_path = fs::temp_directory_path() / ("corvane-logs-" + std::to_string(random()));
            if (fs::create_directory(m_path)) {
                break;
            }
        }
    }
    ~TemporaryFolder()
    {
        // The overload with an error code does not throw, so a file that cannot be removed does
        // not end the process from within a destructor.
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    // The destructor deletes the folder, so a copy would delete it under the object that still
    // uses it.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    /// Writes a file, last modified at the given instant.
    fs::path Write(const std::string& name, std::string_view bytes,
                   std::int64_t modifiedUtc = Utc(2026, 12, 17))
    {
        const fs::path path = m_path / name;
        // The stream is a temporary and closes at the end of this statement, which must come
        // before the time is set: a later flush would move the modification time to now. Opening
        // truncates, so a second Write to the same name replaces the first. Binary mode keeps LF
        // and CRLF exactly as given on every platform.
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // The file clock may count from another epoch than the system clock, so the instant is
        // converted rather than passed as a bare number.
        const auto modified =
            std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(modifiedUtc)));
        fs::last_write_time(path, modified);
        return path;
    }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

/// The bytes of a gzip file (one member) holding `text`.
std::string Gzip(std::string_view text)
{
    // The zeroed structure leaves the allocator fields null, which tells zlib to use its own
    // allocation functions.
    z_stream z{};
    // 15 is the largest window, and the added 16 makes zlib write a gzip header and trailer in
    // place of its own.
    EXPECT_EQ(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives the most the output can take, so the single deflate call with Z_FINISH
    // below has room to reach the end of the stream without a loop.
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // The buffer was sized for the worst case. Without this cut the file would carry unused zero
    // bytes after the gzip member.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

/// `count` event lines, numbered from `first`, a minute apart from 2026-12-16 00:00 (local time).
std::string EventLines(int count, int first = 0)
{
    std::string text;
    for (int i = first; i < first + count; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "EV 2026-12-16 %02d:%02d:00 198.51.%d.%d\n", (i / 60) % 24, i % 60,
                      i / 256 % 256, i % 256);
        text += line;
    }
    return text;
}

// Keeps just the source addresses, in order of arrival. As EventLines numbers its lines through
// the address, a lost, doubled or reordered event shows up in this list.
class RecordingSink final : public LogEventSink
{
public:
    void OnEvent(const LogEvent& event) override { sources.push_back(event.srcIp); }
    std::vector<std::string> sources;
};

const FixedZone kUtc(0);

struct Reading
{
    LogFileResult result;
    std::vector<std::string> sources;
};

// The reader starts with a clock anchored at 0, and it is ReadLogFile that has to supply the
// file's own time. The sink and the reader end with this call, so the result and the addresses are
// moved out to the caller. The default control has no progress callback and no cancel flag set by
// the test.
Reading Read(const fs::path& path, const LogReadControl& control = {})
{
    RecordingSink sink;
    LogReader reader(StandInFormats(), LogClock(0, kUtc), sink);
    LogFileResult result = ReadLogFile(path, kUtc, reader, control);
    return {std::move(result), std::move(sink.sources)};
}

std::vector<std::string> SourcesOf(int count, int first = 0)
{
    std::vector<std::string> sources;
    for (int i = first; i < first + count; ++i) {
        sources.push_back("198.51." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256));
    }
    return sources;
}

TEST(LogFile, PlainAndCompressedFilesReadAlike)
{
    // Over 200 KB: several blocks, lines cut at their ends.
    const std::string text = EventLines(6000);
    std::string crlf;
    for (const char c : text) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    const std::string half1 = EventLines(3000);
    // Numbering goes on from 3000, so the two halves joined give the same lines as the whole text.
    const std::string half2 = EventLines(3000, 3000);
    struct Case
    {
        const char* what;
        std::string bytes;
        bool compressed;
    };
    // Each case holds the same 6000 lines, so one expectation serves all. Gzip allows several
    // members in one file, and a reader that stopped after the first would return 3000 events. The
    // zeros after the last member must add neither an event nor a skipped line.
    const std::vector<Case> cases{
        {"plain", text, false},
        {"plain with CRLF", crlf, false},
        {"plain without the last LF", text.substr(0, text.size() - 1), false},
        {"gzip", Gzip(text), true},
        {"two gzip members one after the other", Gzip(half1) + Gzip(half2), true},
        {"gzip with zeros after it", Gzip(text) + std::string(512, '\0'), true},
    };
    TemporaryFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Compressed cases get this plain name too, so the compression has to be recognized from
        // the content and not from an ending such as .gz.
        const fs::path path = folder.Write("kern.log", c.bytes);
        const Reading got = Read(path);
        EXPECT_EQ(got.result.outcome, LogFileOutcome::Read);
        EXPECT_EQ(got.result.compressed, c.compressed);
        // The second number counts skipped lines. Zero shows that no line was broken at a block
        // end and that the missing last LF cost nothing.
        EXPECT_EQ(got.result.counts, (LogCounts{6000, 0}));
        EXPECT_EQ(got.sources, SourcesOf(6000));
    }
}

TEST(LogFile, TheFileModificationTimeDatesLinesWithoutAYear)
{
    struct Case
    {
        const char* what;
        bool compressed;
        std::int64_t modified;
        std::int64_t expected;
    };
    // All lines say Dec-19 without a year. With a file from 2026-12-17, that day in 2026 would lie
    // two days ahead of the modification time, so the line belongs to 2025. With a file from
    // 2027-01-02, December 2027 is ahead as well, and the line falls in 2026.
    const std::vector<Case> cases{
        {"modified after the line", false, Utc(2026, 12, 20), Utc(2026, 12, 19, 9)},
        {"modified before the line's day", false, Utc(2026, 12, 17), Utc(2025, 12, 19, 9)},
        {"compressed, modified after the line", true, Utc(2026, 12, 20), Utc(2026, 12, 19, 9)},
        {"compressed, modified at New Year", true, Utc(2027, 1, 2), Utc(2026, 12, 19, 9)},
    };
    TemporaryFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = "EV Dec-19 09:00:00 198.51.100.1\n";
        const fs::path path = folder.Write("kern.log", c.compressed ? Gzip(text) : text, c.modified);
        class InstantSink final : public LogEventSink
        {
        public:
            void OnEvent(const LogEvent& event) override { instants.push_back(event.instant.utcSeconds); }
            std::vector<std::int64_t> instants;
        } sink;
        LogReader reader(StandInFormats(), LogClock(0, kUtc), sink);
        const LogFileResult result = ReadLogFile(path, kUtc, reader);
        // The anchor must be the file's modification time, also for gzip files, and not the 0 the
        // reader was built with.
        EXPECT_EQ(result.anchor, c.modified);
        EXPECT_EQ(sink.instants, std::vector<std::int64_t>{c.expected});
    }
}

TEST(LogFile, BadFilesSayWhatIsWrongAndKeepTheReadableLines)
{
    TemporaryFolder folder;
    const std::string text = EventLines(6000);
    const std::string gz = Gzip(text);
    std::string damaged = gz;
    // XOR with a value other than zero changes each of these 64 bytes, so the damage is certain
    // whatever the compressed data holds. It sits in the middle, leaving a readable part before
    // it.
    for (std::size_t i = damaged.size() / 2; i < damaged.size() / 2 + 64; ++i) {
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
    }
    // The NUL stands on a line of its own, which is skipped, while the 4000 lines before it and
    // the 10 after it count: 4010 events. At 34 bytes or more a line, the NUL comes at least
    // 136000 bytes in, and the case holds only while the first block ends before that.
    const std::string nulLate = EventLines(4000) + std::string(1, '\0') + "\n" + EventLines(10, 4000);
    struct Case
    {
        const char* what;
        fs::path path;
        LogFileOutcome outcome;
        std::string reason; ///< "*" for any reason but none
        bool someButNotAll; ///< the readable lines: a first part of the file's events
        std::size_t events;
    };
    // Keep the first two entries in place, as their reasons are filled in by index below. The
    // literals that contain a NUL carry the s suffix, because a plain character pointer would end
    // at it. The ELF literal is split because the E would otherwise be read as part of the hex
    // escape. A file that merely stops short gives no reason, while damaged data must give one.
    std::vector<Case> cases{
        {"missing", folder.path() / "absent.log", LogFileOutcome::CannotOpen, "*", false, 0},
        {"a folder", folder.path(), LogFileOutcome::CannotOpen, "*", false, 0},
        {"a NUL in the first block",
         folder.Write("bin.log", "EV 2026-12-16 09:00:00 198.51.100.1\n\x7f"
                                 "ELF\0\x01\n"s),
         LogFileOutcome::NotText, "", false, 0},
        {"a NUL in the first block of a gzip file", folder.Write("bin.gz", Gzip("\0\0\0\0"s + text)),
         LogFileOutcome::NotText, "", false, 0},
        {"a NUL after the first block", folder.Write("late.log", nulLate), LogFileOutcome::Read, "", false,
         4010},
        {"an empty file", folder.Write("empty.log", ""), LogFileOutcome::Read, "", false, 0},
        {"a gzip file cut short", folder.Write("cut.gz", gz.substr(0, gz.size() * 2 / 3)),
         LogFileOutcome::EndsEarly, "", true, 0},
        {"a gzip file cut inside its header", folder.Write("head.gz", gz.substr(0, 5)),
         LogFileOutcome::EndsEarly, "", false, 0},
        {"a damaged gzip file", folder.Write("damaged.gz", damaged), LogFileOutcome::EndsEarly, "*", true, 0},
    };
#ifndef _WIN32
    const fs::path fifo = folder.path() / "fifo.log";
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so
    // the file type has to be checked without such an open.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    cases.push_back(
        {"a FIFO, which must not hang", fifo, LogFileOutcome::CannotOpen, "Not a regular file", false, 0});
    // The system's own wording is expected, taken from strerror so that it is not tied to one
    // platform's text. On Windows both cases keep "*" and accept any reason.
    cases[0].reason = std::strerror(ENOENT);
    cases[1].reason = std::strerror(EISDIR);
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Reading got = Read(c.path);
        EXPECT_EQ(got.result.outcome, c.outcome);
        if (c.reason == "*") {
            EXPECT_FALSE(got.result.reason.empty());
        } else {
            EXPECT_EQ(got.result.reason, c.reason);
        }
        // Holds for every outcome: even when reading fails part of the way, the count covers
        // exactly the events that reached the sink.
        EXPECT_EQ(got.result.counts.events, got.sources.size());
        if (c.someButNotAll) {
            // Whole lines only: the events are the file's first ones, every one of them right.
            EXPECT_GT(got.sources.size(), 0U);
            // The upper bound proves that the cut or damage really took lines away. How many
            // survive depends on the compressor's output, so no exact number is expected, and the
            // events column is not used for these cases.
            EXPECT_LT(got.sources.size(), 6000U);
            EXPECT_EQ(got.sources, SourcesOf(static_cast<int>(got.sources.size())));
        } else {
            EXPECT_EQ(got.sources.size(), c.events);
        }
    }
}

#ifndef _WIN32
// Only regular files are read, and the check has to look at the link's target. Judging the link
// itself would refuse this file as it refuses the FIFO.
TEST(LogFile, ALinkIsFollowed)
{
    TemporaryFolder folder;
    const fs::path target = folder.Write("kern.log", EventLines(3));
    const fs::path link = folder.path() / "link.log";
    fs::create_symlink(target, link);
    const Reading got = Read(link);
    EXPECT_EQ(got.result.outcome, LogFileOutcome::Read);
    EXPECT_EQ(got.sources, SourcesOf(3));
}
#endif

TEST(LogFile, ProgressByBytesOfTheFileAndStopBetweenBlocks)
{
    TemporaryFolder folder;
    const std::string text = EventLines(20000);
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "gzip" : "plain");
        const std::string bytes = compressed ? Gzip(text) : text;
        const fs::path path = folder.Write(compressed ? "kern.log.1.gz" : "kern.log", bytes);

        std::vector<std::uint64_t> reported;
        LogReadControl control;
        // The total is the size on disk. For the gzip file that is the compressed size, so
        // progress does not depend on knowing the length of the text beforehand.
        control.progress = [&](std::uint64_t done, std::uint64_t total) {
            EXPECT_EQ(total, bytes.size());
            reported.push_back(done);
        };
        const Reading whole = Read(path, control);
        EXPECT_EQ(whole.result.outcome, LogFileOutcome::Read);
        ASSERT_FALSE(reported.empty());
        EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
        // The last report must reach the full size, or a progress display would stay short of its
        // end after a complete read.
        EXPECT_EQ(reported.back(), bytes.size());

        // Raised during the second block: the reading stops before the third, with whole lines only.
        std::atomic<bool> cancel{false};
        // Counting works because progress is reported once for each block. The flag goes up in the
        // second report, and the count staying at 2 shows that no third block was read.
        int blocks = 0;
        // The control holds only a pointer, so the flag must outlive the reading.
        control.cancel = &cancel;
        control.progress = [&](std::uint64_t, std::uint64_t) {
            if (++blocks == 2) {
                cancel.store(true);
            }
        };
        const Reading stopped = Read(path, control);
        EXPECT_EQ(stopped.result.outcome, LogFileOutcome::Stopped);
        EXPECT_EQ(blocks, 2);
        // The lines that end inside the first two blocks of text; the one cut at their end is skipped.
        const auto expected = static_cast<std::size_t>(
            std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(2 * kLogBlockBytes), '\n'));
        // Plain and gzip runs share this expectation, so blocks are measured in text and not in
        // compressed bytes.
        EXPECT_EQ(stopped.sources, SourcesOf(static_cast<int>(expected)));
        // The cut line counts as one skipped line. This needs a text longer than two blocks whose
        // second block ends inside a line; a change to the line format or the block size can move
        // that boundary onto a line end.
        EXPECT_EQ(stopped.result.counts, (LogCounts{expected, 1}));
    }
}

TEST(LogFile, ARotatedSampleLogReadsTheSamePlainAndCompressedWithEveryFormat)
{
    std::ifstream sample(std::string(CORVANE_LOG_SAMPLES) + "/kern.log", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(sample)), std::istreambuf_iterator<char>());
    // A sample that cannot be opened leaves the text empty. Stopping here keeps the comparisons
    // below from running on nothing.
    ASSERT_FALSE(text.empty());

    class TextSink final : public LogEventSink
    {
    public:
        void OnEvent(const LogEvent& e) override
        {
            // All compared fields go into one string, so a difference in any of them between
            // pasted text and file fails the comparison and shows up in the message.
            events.push_back(std::to_string(e.instant.utcSeconds) + " " +
                             std::to_string(e.instant.offsetSeconds) + " " + e.proto + " " + e.srcIp + ":" +
                             e.srcPort + " " + e.dstIp + ":" + e.dstPort + " " + e.tcpFlags + " x" +
                             std::to_string(e.count));
        }
        std::vector<std::string> events;
    };
    // Modified on New Year's Day: the December lines belong to the year before.
    const FixedZone zone(3600);
    const std::int64_t modified = Utc(2027, 1, 1, 12);
    TextSink pasted;
    LogReader fromText(LogClock(modified, zone), pasted);
    fromText.Feed(text);
    fromText.Finish();
    ASSERT_FALSE(pasted.events.empty());
    // In the zone one hour ahead of UTC this is 23:58:10 on December 31, so both the offset and
    // the year 2026 must be right for it to match.
    EXPECT_NE(pasted.events.front().find(std::to_string(Utc(2026, 12, 31, 22, 58, 10))), std::string::npos);

    TemporaryFolder folder;
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "kern.log.1.gz" : "kern.log.1");
        const fs::path path = folder.Write(compressed ? "kern.log.1.gz" : "kern.log.1",
                                           compressed ? Gzip(text) : text, modified);
        TextSink sink;
        // Anchored at 0 on purpose for the comparison: the events can equal the pasted ones only
        // if ReadLogFile dates the lines from the file's modification time.
        LogReader reader(LogClock(0, zone), sink);
        const LogFileResult result = ReadLogFile(path, zone, reader);
        EXPECT_EQ(result.outcome, LogFileOutcome::Read);
        EXPECT_EQ(result.counts, fromText.counts());
        EXPECT_EQ(sink.events, pasted.events);
    }
}

TEST(LogFile, ALogThatGrowsWhileReadIsReadToItsNewEnd)
{
    TemporaryFolder folder;
    const std::string text = EventLines(6000);
    const fs::path path = folder.Write("kern.log", text);
    bool appended = false;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reported;
    LogReadControl control;
    control.progress = [&](std::uint64_t done, std::uint64_t total) {
        reported.emplace_back(done, total);
        // Appending once is enough, and needed: adding lines at every report would keep the end
        // moving away from the reader.
        if (!appended) {
            // The firewall logs more while the first block is read.
            appended = true;
            // The numbering continues at 6000, so the whole file reads as 9000 lines in a row. The
            // temporary stream closes with the statement, which puts the lines in the file before
            // the reading goes on.
            std::ofstream(path, std::ios::binary | std::ios::app) << EventLines(3000, 6000);
        }
    };
    const Reading got = Read(path, control);
    EXPECT_EQ(got.result.outcome, LogFileOutcome::Read);
    EXPECT_EQ(got.sources, SourcesOf(9000));
    ASSERT_FALSE(reported.empty());
    for (const auto& [done, total] : reported) {
        // The total has to grow along with the file. If it stayed at the size found at the start,
        // the bytes done would pass it.
        EXPECT_LE(done, total);
    }
    EXPECT_EQ(reported.back().first, reported.back().second);
    EXPECT_GT(reported.back().second, text.size());
}

TEST(LogFile, SeveralFilesAreOrderedByTheirFirstEvents)
{
    TemporaryFolder folder;
    // Every call builds a fresh set of formats, so looking into one file leaves no state behind
    // for the next.
    const LogFormatsFactory formats = [] { return StandInFormats(); };
    // Rotated logs, each modified when the next one began, listed newest first.
    const fs::path current = folder.Write("kern.log", "SKIP\n" + EventLines(10, 600), Utc(2026, 12, 17));
    const fs::path older = folder.Write("kern.log.1", EventLines(10, 300), Utc(2026, 12, 16, 10));
    const fs::path oldest = folder.Write("kern.log.2.gz", Gzip(EventLines(10, 0)), Utc(2026, 12, 16, 5));
    // No event in it: its modification time stands in for the first event.
    const fs::path quiet = folder.Write("messages", "SKIP\nSKIP\n", Utc(2026, 12, 16, 7));
    // The same first event as the oldest, but modified later.
    const fs::path twin = folder.Write("ufw.log", EventLines(1, 0), Utc(2026, 12, 16, 6));
    const fs::path absent = folder.path() / "absent.log";

    EXPECT_EQ(PeekFirstEvent(older, kUtc, formats)->utcSeconds, Utc(2026, 12, 16, 5));
    EXPECT_FALSE(PeekFirstEvent(quiet, kUtc, formats));
    EXPECT_FALSE(PeekFirstEvent(absent, kUtc, formats));

    const std::vector<fs::path> files{current, quiet, older, twin, oldest, absent};
    // The result holds positions in the list passed in, not paths, and the names are looked up
    // through them.
    const std::vector<std::size_t> order = OrderByFirstEvent(files, kUtc, formats);
    std::vector<std::string> names;
    for (const std::size_t i : order) {
        names.push_back(files[i].filename().string());
    }
    // The keys are 00:00 for both kern.log.2.gz and ufw.log, 05:00 for kern.log.1, 07:00 for
    // messages by its file time, and 10:00 for kern.log after its skipped line. The tie goes to
    // the earlier modification, 05:00 before 06:00. A file that cannot be opened has neither key
    // and comes first.
    EXPECT_EQ(names, (std::vector<std::string>{"absent.log", "kern.log.2.gz", "ufw.log", "kern.log.1",
                                               "messages", "kern.log"}));
}

TEST(LogFile, SeveralFilesReadAsOneLogWithOneProgress)
{
    TemporaryFolder folder;
    const LogFormatsFactory formats = [] { return StandInFormats(); };
    // Each a few hours of one day, a minute a line.
    const std::string currentText = EventLines(400, 800);
    const std::string olderText = EventLines(400, 400);
    const std::string oldestBytes = Gzip(EventLines(400, 0));
    const fs::path current = folder.Write("kern.log", currentText, Utc(2026, 12, 17));
    const fs::path older = folder.Write("kern.log.1", olderText, Utc(2026, 12, 16, 10));
    const fs::path oldest = folder.Write("kern.log.2.gz", oldestBytes, Utc(2026, 12, 16, 5));
    const fs::path absent = folder.path() / "absent.log";
    // The common total adds sizes on disk: the gzip file counts with its compressed size, and the
    // absent file adds nothing.
    const std::uint64_t allBytes = currentText.size() + olderText.size() + oldestBytes.size();

    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped during the oldest file" : "read whole");
        RecordingSink sink;
        LogReader reader(StandInFormats(), LogClock(0, kUtc), sink);
        std::atomic<bool> cancel{false};
        std::vector<std::pair<std::uint64_t, std::uint64_t>> reported;
        LogReadControl control;
        control.cancel = &cancel;
        control.progress = [&](std::uint64_t done, std::uint64_t total) {
            reported.emplace_back(done, total);
            // A report of zero bytes does not raise the flag, so the stop falls in the first file
            // that has data, which is the oldest one.
            if (stop && done > 0) {
                cancel.store(true);
            }
        };
        // The files are passed out of order on purpose. The entries come back in reading order,
        // and files not reached before a stop have no entry.
        const std::vector<LogFilesEntry> entries =
            ReadLogFiles({current, absent, oldest, older}, kUtc, reader, control, formats);

        std::vector<std::string> names;
        for (const LogFilesEntry& entry : entries) {
            names.push_back(entry.path.filename().string());
        }
        if (stop) {
            // The oldest file is small enough for one block: it ends before the flag is looked at.
            EXPECT_EQ(names, (std::vector<std::string>{"absent.log", "kern.log.2.gz"}));
            EXPECT_EQ(sink.sources, SourcesOf(400));
        } else {
            EXPECT_EQ(names,
                      (std::vector<std::string>{"absent.log", "kern.log.2.gz", "kern.log.1", "kern.log"}));
            // 1200 addresses in sequence prove that the files were joined oldest first, with no
            // event lost or held back where one ends and the next begins.
            EXPECT_EQ(sink.sources, SourcesOf(1200));
            ASSERT_EQ(entries.size(), 4U);
            EXPECT_EQ(entries[0].result.outcome, LogFileOutcome::CannotOpen);
            // Entry 0 is the absent file, checked above. Its failure must not keep the others from
            // being read.
            for (std::size_t i = 1; i < entries.size(); ++i) {
                EXPECT_EQ(entries[i].result.outcome, LogFileOutcome::Read);
                EXPECT_EQ(entries[i].result.counts, (LogCounts{400, 0}));
            }
            ASSERT_FALSE(reported.empty());
            EXPECT_EQ(reported.back(), std::make_pair(allBytes, allBytes));
        }
        for (std::size_t i = 0; i < reported.size(); ++i) {
            EXPECT_LE(reported[i].first, reported[i].second);
            EXPECT_EQ(reported[i].second, allBytes);
            if (i > 0) {
                // Progress runs across all files: it must not fall back to zero when the next file
                // starts, and the total stays the same from the first report, also in the stopped
                // run.
                EXPECT_GE(reported[i].first, reported[i - 1].first);
            }
        }
    }
}

} // namespace
