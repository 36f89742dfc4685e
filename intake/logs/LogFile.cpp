// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogFile.h"

#include "InputFile.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <zlib.h>

namespace corvane::logs {

namespace {

// The first two bytes of every gzip member (RFC 1952, 2.3.1).
constexpr unsigned char kGzipId1 = 0x1f;
constexpr unsigned char kGzipId2 = 0x8b;
// How much of a file a peek for its first event reads at most.
constexpr std::uint64_t kPeekBytes = 1024 * 1024;

/// The text of a file, plain or gzip, a block at a time.
class TextSource
{
public:
    enum class State : std::uint8_t { More, End, EndsEarly, Failed };

    explicit TextSource(InputFile& file) : m_file(file), m_in(new unsigned char[kLogBlockBytes]) {}
    ~TextSource()
    {
        if (m_inflating) {
            inflateEnd(&m_z);
        }
    }
    TextSource(const TextSource&) = delete;
    TextSource& operator=(const TextSource&) = delete;

    /// Tells plain text from gzip by the first bytes. False when even they cannot be read.
    bool Start()
    {
        if (!Refill()) {
            return false;
        }
        if (m_z.avail_in >= 2 && m_in[0] == kGzipId1 && m_in[1] == kGzipId2) {
            // 15 + 16: the largest window, and a gzip wrapper (not zlib's own).
            if (inflateInit2(&m_z, 15 + 16) != Z_OK) {
                m_reason = "out of memory";
                return false;
            }
            m_inflating = true;
            m_gzip = true;
        }
        return true;
    }

    /// Fills `out` as far as the text goes. State::More means there is more to come.
    State Fill(char* out, std::size_t capacity, std::size_t& filled)
    {
        filled = 0;
        return m_gzip ? Inflate(out, capacity, filled) : Copy(out, capacity, filled);
    }

    bool compressed() const { return m_gzip; }
    std::uint64_t bytesRead() const { return m_bytesRead; }
    const std::string& reason() const { return m_reason; }

private:
    // Reads the next raw block into m_in. False on a read error.
    bool Refill()
    {
        const std::ptrdiff_t got = m_file.Read(reinterpret_cast<char*>(m_in.get()), kLogBlockBytes, m_reason);
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            m_fileEnded = true;
        }
        m_bytesRead += static_cast<std::uint64_t>(got);
        m_z.next_in = m_in.get();
        m_z.avail_in = static_cast<uInt>(got);
        return true;
    }

    State Copy(char* out, std::size_t capacity, std::size_t& filled)
    {
        while (filled < capacity) {
            if (m_z.avail_in > 0) {
                const std::size_t n = std::min<std::size_t>(m_z.avail_in, capacity - filled);
                std::memcpy(out + filled, m_z.next_in, n);
                m_z.next_in += n;
                m_z.avail_in -= static_cast<uInt>(n);
                filled += n;
                continue;
            }
            if (m_fileEnded) {
                return State::End;
            }
            // Past the first block, the file is read straight into the caller's buffer.
            const std::ptrdiff_t got = m_file.Read(out + filled, capacity - filled, m_reason);
            if (got < 0) {
                return State::Failed;
            }
            if (got == 0) {
                m_fileEnded = true;
                return State::End;
            }
            m_bytesRead += static_cast<std::uint64_t>(got);
            filled += static_cast<std::size_t>(got);
        }
        return State::More;
    }

    State Inflate(char* out, std::size_t capacity, std::size_t& filled)
    {
        m_z.next_out = reinterpret_cast<Bytef*>(out);
        m_z.avail_out = static_cast<uInt>(capacity);
        const auto done = [&] { filled = capacity - m_z.avail_out; };
        while (m_z.avail_out > 0) {
            if (m_z.avail_in == 0 && !m_fileEnded && !Refill()) {
                done();
                return State::Failed;
            }
            if (m_memberEnded) {
                // Another member may follow (files joined with cat); anything else after a
                // member is padding that gzip itself ignores too.
                if (m_z.avail_in == 0 || m_z.next_in[0] != kGzipId1) {
                    done();
                    return State::End;
                }
                inflateReset(&m_z);
                m_memberEnded = false;
            }
            const int status = inflate(&m_z, Z_NO_FLUSH);
            if (status == Z_STREAM_END) {
                m_memberEnded = true;
                continue;
            }
            if (status == Z_OK) {
                continue;
            }
            done();
            if (status == Z_MEM_ERROR) {
                m_reason = "out of memory";
                return State::Failed;
            }
            // No progress with all the input used (Z_BUF_ERROR): the file stops inside a member.
            // Otherwise the data is damaged, and zlib says how.
            if (status != Z_BUF_ERROR || m_z.avail_in != 0 || !m_fileEnded) {
                m_reason = m_z.msg != nullptr ? m_z.msg : "invalid compressed data";
            }
            return State::EndsEarly;
        }
        done();
        return State::More;
    }

    InputFile& m_file;
    std::unique_ptr<unsigned char[]> m_in;
    z_stream m_z{};
    bool m_inflating = false;
    bool m_gzip = false;
    bool m_fileEnded = false;
    bool m_memberEnded = false;
    std::uint64_t m_bytesRead = 0;
    std::string m_reason;
};

LogCounts Difference(const LogCounts& after, const LogCounts& before)
{
    return {after.events - before.events, after.skippedLines - before.skippedLines};
}

/// Takes the first event handed over and raises the flag that stops the reading.
class FirstEventSink final : public LogEventSink
{
public:
    void OnEvent(const LogEvent& event) override
    {
        if (!first) {
            first = event.instant;
            stop.store(true);
        }
    }
    std::optional<LogInstant> first;
    std::atomic<bool> stop{false};
};

} // namespace

LogFileResult ReadLogFile(const std::filesystem::path& path, const ZoneRules& zone, LogReader& reader,
                          const LogReadControl& control)
{
    LogFileResult result;
    InputFile file;
    if (!file.Open(path, result.reason)) {
        result.outcome = LogFileOutcome::CannotOpen;
        return result;
    }
    result.anchor = file.modifiedUtcSeconds();
    reader.Reset(LogClock(result.anchor, zone));
    const LogCounts before = reader.counts();

    TextSource source(file);
    if (!source.Start()) {
        result.outcome = LogFileOutcome::CannotOpen;
        result.reason = source.reason();
        return result;
    }
    result.compressed = source.compressed();
    const std::unique_ptr<char[]> block(new char[kLogBlockBytes]);
    bool firstBlock = true;
    for (;;) {
        if (control.cancel != nullptr && control.cancel->load(std::memory_order_relaxed)) {
            reader.FinishCut();
            result.outcome = LogFileOutcome::Stopped;
            break;
        }
        std::size_t filled = 0;
        const TextSource::State state = source.Fill(block.get(), kLogBlockBytes, filled);
        if (firstBlock && std::memchr(block.get(), '\0', filled) != nullptr) {
            result.outcome = LogFileOutcome::NotText;
            break;
        }
        firstBlock = false;
        reader.Feed(std::string_view(block.get(), filled));
        if (control.progress) {
            // A log still being written grows while it is read: the gauge never passes its end.
            control.progress(source.bytesRead(), std::max(file.size(), source.bytesRead()));
        }
        if (state == TextSource::State::More) {
            continue;
        }
        if (state == TextSource::State::End) {
            reader.Finish();
        } else {
            reader.FinishCut();
            result.outcome = state == TextSource::State::EndsEarly ? LogFileOutcome::EndsEarly
                                                                   : LogFileOutcome::ReadFailed;
            result.reason = source.reason();
        }
        break;
    }
    result.counts = Difference(reader.counts(), before);
    return result;
}

namespace {

// The first event's instant, and the file's modification time (0 when it cannot be opened).
std::optional<LogInstant> Peek(const std::filesystem::path& path, const ZoneRules& zone,
                               const LogFormatsFactory& makeFormats, std::int64_t& modified)
{
    FirstEventSink sink;
    LogReader reader(makeFormats(), LogClock(0, zone), sink);
    LogReadControl control;
    control.cancel = &sink.stop;
    control.progress = [&sink](std::uint64_t bytesRead, std::uint64_t) {
        if (bytesRead >= kPeekBytes) {
            sink.stop.store(true);
        }
    };
    const LogFileResult result = ReadLogFile(path, zone, reader, control);
    modified = result.anchor;
    return sink.first;
}

} // namespace

std::optional<LogInstant> PeekFirstEvent(const std::filesystem::path& path, const ZoneRules& zone,
                                         const LogFormatsFactory& makeFormats)
{
    std::int64_t modified = 0;
    return Peek(path, zone, makeFormats, modified);
}

std::vector<std::size_t> OrderByFirstEvent(const std::vector<std::filesystem::path>& files,
                                           const ZoneRules& zone, const LogFormatsFactory& makeFormats)
{
    struct Key
    {
        std::int64_t instantMs;
        std::int64_t modified;
        std::size_t index;
    };
    std::vector<Key> keys;
    keys.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::int64_t modified = 0;
        const std::optional<LogInstant> first = Peek(files[i], zone, makeFormats, modified);
        const std::int64_t instantMs =
            first ? first->utcSeconds * 1000 + first->millisecond : modified * 1000;
        keys.push_back({instantMs, modified, i});
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return std::tie(a.instantMs, a.modified, a.index) < std::tie(b.instantMs, b.modified, b.index);
    });
    std::vector<std::size_t> order;
    order.reserve(keys.size());
    for (const Key& key : keys) {
        order.push_back(key.index);
    }
    return order;
}

std::vector<LogFilesEntry> ReadLogFiles(const std::vector<std::filesystem::path>& files,
                                        const ZoneRules& zone, LogReader& reader,
                                        const LogReadControl& control, const LogFormatsFactory& makeFormats)
{
    const std::vector<std::size_t> order = OrderByFirstEvent(files, zone, makeFormats);
    // The sizes as the files are now; a file that cannot be measured counts nothing.
    std::vector<std::uint64_t> sizes(files.size(), 0);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(files[i], error);
        sizes[i] = error ? 0 : static_cast<std::uint64_t>(size);
        total += sizes[i];
    }

    std::vector<LogFilesEntry> entries;
    entries.reserve(files.size());
    std::uint64_t done = 0; // bytes of the files read before the current one
    for (const std::size_t index : order) {
        if (control.cancel != nullptr && control.cancel->load(std::memory_order_relaxed)) {
            break;
        }
        std::uint64_t fileDone = 0;
        std::uint64_t fileTotal = sizes[index];
        LogReadControl fileControl;
        fileControl.cancel = control.cancel;
        if (control.progress) {
            fileControl.progress = [&](std::uint64_t bytesRead, std::uint64_t fileBytes) {
                fileDone = bytesRead;
                fileTotal = fileBytes;
                // A file that grew while it was read counts at its new size.
                const std::uint64_t all = total - sizes[index] + std::max(fileBytes, sizes[index]);
                control.progress(done + bytesRead, std::max(all, done + bytesRead));
            };
        }
        LogFileResult result = ReadLogFile(files[index], zone, reader, fileControl);
        // The whole file counts as done, however little of it a text test or an error read.
        const std::uint64_t counted = std::max({fileDone, fileTotal, sizes[index]});
        total = total - sizes[index] + counted;
        done += counted;
        if (control.progress) {
            control.progress(done, std::max(total, done));
        }
        entries.push_back({files[index], std::move(result)});
    }
    return entries;
}

} // namespace corvane::logs
