// SPDX-License-Identifier: GPL-3.0-or-later
#include "DpapiProtector.h"

#include "Error.h"
#include "SecretText.h"

// windows.h must come before the data protection header.
// clang-format off
#include <windows.h>
#include <dpapi.h>
// clang-format on

namespace corvane {
namespace {

/// The system's text for the calling thread's last error, in UTF-8 like every text of the program
/// (the wide form, converted: the ANSI form would carry the code page's bytes).
std::string LastErrorText()
{
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string result;
    if (length) {
        const int size =
            WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        if (size > 0) {
            result.resize(static_cast<std::size_t>(size));
            WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), result.data(), size, nullptr,
                                nullptr);
        }
    }
    if (text)
        LocalFree(text);
    if (result.empty())
        result = "error " + std::to_string(code);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == '.'))
        result.pop_back();
    return result;
}

/// Output of the data protection calls; wiped and freed on every path.
class ProtectedBlob
{
public:
    ProtectedBlob() = default;
    ~ProtectedBlob()
    {
        if (m_blob.pbData) {
            WipeBytes(m_blob.pbData, m_blob.cbData);
            LocalFree(m_blob.pbData);
        }
    }
    ProtectedBlob(const ProtectedBlob&) = delete;
    ProtectedBlob& operator=(const ProtectedBlob&) = delete;

    DATA_BLOB* get() { return &m_blob; }
    const std::uint8_t* begin() const { return m_blob.pbData; }
    const std::uint8_t* end() const { return m_blob.pbData + m_blob.cbData; }

private:
    DATA_BLOB m_blob{0, nullptr};
};

// A byte that stands in for the data of an empty secret, whose pointer may be null.
std::uint8_t g_emptyData = 0;

} // namespace

std::vector<std::uint8_t> DpapiProtector::Protect(std::string_view plain)
{
    DATA_BLOB in{static_cast<DWORD>(plain.size()),
                 plain.empty() ? &g_emptyData : reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
    ProtectedBlob out;
    if (!CryptProtectData(&in, L"Corvane", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, out.get()))
        throw Error("The password cannot be protected: " + LastErrorText());
    return std::vector<std::uint8_t>(out.begin(), out.end());
}

std::string DpapiProtector::Unprotect(std::span<const std::uint8_t> data)
{
    DATA_BLOB in{static_cast<DWORD>(data.size()),
                 data.empty() ? &g_emptyData : const_cast<BYTE*>(data.data())};
    ProtectedBlob out;
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, out.get()))
        throw Error("it was protected for another user or is damaged (" + LastErrorText() + ")");
    return std::string(out.begin(), out.end());
}

} // namespace corvane
