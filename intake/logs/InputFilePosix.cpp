// SPDX-License-Identifier: GPL-3.0-or-later
#include "InputFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace corvane::logs {

InputFile::~InputFile()
{
    Close();
}

InputFile::InputFile(InputFile&& other) noexcept
    : m_handle(std::exchange(other.m_handle, kClosed)), m_size(other.m_size), m_modified(other.m_modified)
{}

InputFile& InputFile::operator=(InputFile&& other) noexcept
{
    if (this != &other) {
        Close();
        m_handle = std::exchange(other.m_handle, kClosed);
        m_size = other.m_size;
        m_modified = other.m_modified;
    }
    return *this;
}

void InputFile::Close()
{
    if (m_handle != kClosed) {
        ::close(static_cast<int>(m_handle));
        m_handle = kClosed;
    }
}

bool InputFile::Open(const std::filesystem::path& path, std::string& reason)
{
    Close();
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer. It changes nothing
    // for a regular file, and the type is checked on the opened descriptor, so nothing can swap the
    // file between the check and the reads.
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    m_handle = fd;
    struct stat facts
    {
    };
    if (::fstat(fd, &facts) != 0) {
        reason = std::strerror(errno);
        Close();
        return false;
    }
    if (!S_ISREG(facts.st_mode)) {
        reason = S_ISDIR(facts.st_mode) ? std::strerror(EISDIR) : "Not a regular file";
        Close();
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    m_size = static_cast<std::uint64_t>(facts.st_size);
    m_modified = static_cast<std::int64_t>(facts.st_mtime);
    return true;
}

std::ptrdiff_t InputFile::Read(char* buffer, std::size_t capacity, std::string& reason)
{
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(m_handle), buffer, capacity);
        if (got >= 0) {
            return got;
        }
        if (errno != EINTR) {
            reason = std::strerror(errno);
            return -1;
        }
    }
}

} // namespace corvane::logs
