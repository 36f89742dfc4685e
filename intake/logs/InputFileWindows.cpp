// SPDX-License-Identifier: GPL-3.0-or-later
#include "InputFile.h"

#include <utility>
#include <windows.h>

namespace corvane::logs {

namespace {

// Reads regular files through Win32 handles, kept as an integer in which kClosed (-1) has the same
// value as INVALID_HANDLE_VALUE. Open has to succeed before Read; it takes the size and
// modification time once, so neither follows a file that grows while it is read. Failures come
// back as a false or -1 result, with a UTF-8 text in the caller's reason string.
HANDLE AsHandle(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// The system's message for an error code, in UTF-8, without its closing line end.
std::string SystemReason(DWORD code)
{
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and writes its address into the pointer,
    // hence the cast and the LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 alone,
    // as no arguments are passed for them.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) {
        return "Error " + std::to_string(code);
    }
    std::wstring wide(text, length);
    LocalFree(text);
    while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ')) {
        wide.pop_back();
    }
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                          nullptr, nullptr);
    std::string reason(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), reason.data(), bytes, nullptr,
                        nullptr);
    return reason;
}

} // namespace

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
        // The source is left at kClosed, so its destructor does not close the handle this object
        // now owns.
        m_handle = std::exchange(other.m_handle, kClosed);
        m_size = other.m_size;
        m_modified = other.m_modified;
    }
    return *this;
}

void InputFile::Close()
{
    if (m_handle != kClosed) {
        CloseHandle(AsHandle(m_handle));
        m_handle = kClosed;
    }
}

bool InputFile::Open(const std::filesystem::path& path, std::string& reason)
{
    Close();
    // Shared for writing and deleting too: the firewall goes on logging into the file, and may
    // rotate it, while it is read.
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = SystemReason(GetLastError());
        return false;
    }
    // Stored before the checks, so that Close() can release the handle when they refuse the file.
    m_handle = reinterpret_cast<std::intptr_t>(file);
    BY_HANDLE_FILE_INFORMATION facts{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &facts) ||
        (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        reason = "Not a regular file";
        Close();
        return false;
    }
    m_size = (static_cast<std::uint64_t>(facts.nFileSizeHigh) << 32) | facts.nFileSizeLow;
    // FILETIME counts 100 ns steps from 1601-01-01 UTC.
    const std::uint64_t ticks = (static_cast<std::uint64_t>(facts.ftLastWriteTime.dwHighDateTime) << 32) |
                                facts.ftLastWriteTime.dwLowDateTime;
    // Whole seconds since 1601, less the 11644473600 seconds from 1601 to 1970: 116444736000000000
    // ticks give 0. The cast to signed comes before the subtraction, so earlier times turn
    // negative instead of wrapping.
    m_modified = static_cast<std::int64_t>(ticks / 10000000) - 11644473600LL;
    return true;
}

std::ptrdiff_t InputFile::Read(char* buffer, std::size_t capacity, std::string& reason)
{
    DWORD got = 0;
    // ReadFile takes a 32-bit count. Without the 1 GiB cap, a capacity of 4 GiB would be cut to 0
    // and the result would look like the end of the file.
    const auto wanted = static_cast<DWORD>(capacity > 0x40000000 ? 0x40000000 : capacity);
    if (!ReadFile(AsHandle(m_handle), buffer, wanted, &got, nullptr)) {
        reason = SystemReason(GetLastError());
        return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
}

} // namespace corvane::logs
