// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FirewallFormats.h"
#include "LogClock.h"
#include "LogEvent.h"
#include "LogFormat.h"
#include "LogReader.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::logs {

/// How reading one log file ended.
enum class LogFileOutcome : std::uint8_t {
    Read,       ///< read to its end
    Stopped,    ///< the cancel flag was raised: the lines before it were read
    CannotOpen, ///< not opened (missing, no permission, not a regular file): `reason` says why
    NotText,    ///< a NUL in its first block: not a text log, nothing was read
    EndsEarly,  ///< a compressed file cut short or damaged: its readable lines were read
    ReadFailed, ///< reading failed part way: the lines before were read; `reason` says why
};

struct LogFileResult
{
    LogFileOutcome outcome = LogFileOutcome::Read;
    /// The system's reason (CannotOpen, ReadFailed) or zlib's (EndsEarly on damaged data), in the
    /// system's words; empty otherwise.
    std::string reason;
    /// The file's modification time (a compressed file's own), which dates lines without a year.
    std::int64_t anchor = 0;
    bool compressed = false;
    /// The lines of this file alone.
    LogCounts counts;
};

/// What the caller may do to a read under way. Both are used between blocks only, on the thread
/// that reads (a worker, so the window never waits on a file).
struct LogReadControl
{
    /// Raised by another thread to stop the reading; the lines read so far stay read.
    const std::atomic<bool>* cancel = nullptr;
    /// After each block: bytes of the file read so far (compressed bytes for a .gz) and its size
    /// (the bytes read, when a log still being written has grown past the size it had when opened).
    std::function<void(std::uint64_t bytesRead, std::uint64_t fileBytes)> progress;
};

/// Bytes read at a time, and the first block in which a NUL marks a file that is not a text log.
inline constexpr std::size_t kLogBlockBytes = 64 * 1024;

/// Reads one log file into `reader`, as a source of its own whose lines without a zone are local
/// time in `zone` and whose lines without a year are dated from the file's modification time.
/// Plain text or gzip (told by its first bytes, streamed, concatenated members included); lines end
/// in LF or CRLF. The file is read a block at a time and never held whole.
LogFileResult ReadLogFile(const std::filesystem::path& path, const ZoneRules& zone, LogReader& reader,
                          const LogReadControl& control = {});

using LogFormatsFactory = std::function<std::vector<std::unique_ptr<LogFormat>>()>;

/// The instant of a file's first event, looked for in about its first megabyte; nothing when there
/// is none there or the file cannot be read.
std::optional<LogInstant> PeekFirstEvent(const std::filesystem::path& path, const ZoneRules& zone,
                                         const LogFormatsFactory& makeFormats);

/// The order in which to read several files so that they read as one log ("kern.log.2.gz kern.log.1
/// kern.log"): by the instant of each file's first event, ties (and files without one, by their
/// modification time in its place) by modification time, else as given. Gives indexes into `files`.
std::vector<std::size_t> OrderByFirstEvent(const std::vector<std::filesystem::path>& files,
                                           const ZoneRules& zone, const LogFormatsFactory& makeFormats);

/// One file of several, as it was read.
struct LogFilesEntry
{
    std::filesystem::path path;
    LogFileResult result;
};

/// Reads several log files into `reader` as one log: in the order of their events
/// (OrderByFirstEvent), each as a source of its own (ReadLogFile). A file that cannot be read says
/// why and the others still load. Progress counts the bytes of all the files together; once the
/// cancel flag is raised, the file being read stops (LogFileOutcome::Stopped) and the ones after it
/// are not read. Gives the files read (or tried), in the order they were read.
std::vector<LogFilesEntry> ReadLogFiles(const std::vector<std::filesystem::path>& files,
                                        const ZoneRules& zone, LogReader& reader,
                                        const LogReadControl& control = {},
                                        const LogFormatsFactory& makeFormats = MakeFirewallFormats);

} // namespace corvane::logs
