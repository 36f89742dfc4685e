// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace corvane::logs {

/// A regular file opened for reading, closed with the object. One file per platform
/// (InputFilePosix.cpp, InputFileWindows.cpp).
class InputFile
{
public:
    InputFile() = default;
    ~InputFile();
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    /// Opens a file for reading. Links are followed (users open them on purpose), but anything
    /// other than a regular file is refused, and opening never waits: a FIFO or a device would
    /// otherwise hang the reader until some writer came. False with the system's reason on failure.
    bool Open(const std::filesystem::path& path, std::string& reason);

    bool isOpen() const { return m_handle != kClosed; }
    std::uint64_t size() const { return m_size; }
    /// The last modification, in seconds since 1970-01-01 UTC.
    std::int64_t modifiedUtcSeconds() const { return m_modified; }

    /// Reads up to `capacity` bytes: the count read, 0 at the end of the file, or -1 with the
    /// system's reason.
    std::ptrdiff_t Read(char* buffer, std::size_t capacity, std::string& reason);

private:
    void Close();

    static constexpr std::intptr_t kClosed = -1;
    std::intptr_t m_handle = kClosed; // a file descriptor, or a Windows HANDLE
    std::uint64_t m_size = 0;
    std::int64_t m_modified = 0;
};

} // namespace corvane::logs
