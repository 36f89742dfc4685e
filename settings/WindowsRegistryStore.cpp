// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowsRegistryStore.h"

#include "Error.h"
#include "SettingsMessages.h"
#include "Utf8.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <windows.h>
// windows.h makes FormatMessage a macro for its own; the program's is meant here.
#undef FormatMessage

namespace corvane {
namespace {

/// A text in the ANSI code page as UTF-8, through UTF-16. Nothing when the system cannot convert it.
std::optional<std::string> AnsiToUtf8(std::string_view ansi)
{
    if (ansi.empty())
        return std::string();
    const int wideLength =
        MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    if (wideLength <= 0)
        return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(), wideLength);
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, text.data(), length, nullptr, nullptr);
    return text;
}

/// The program's texts are UTF-8. A stored text that is not (written by an older program in the
/// ANSI code page) is read as ANSI and converted, rather than shown with replacement characters.
/// The text ends at its first NUL, as the load reads it; the converted data keeps one NUL after it.
void ReadTextAsUtf8(std::vector<std::uint8_t>& data)
{
    const auto end = std::find(data.begin(), data.end(), std::uint8_t{0});
    const std::string_view text(reinterpret_cast<const char*>(data.data()),
                                static_cast<std::size_t>(end - data.begin()));
    if (IsValidUtf8(text))
        return;
    if (std::optional<std::string> converted = AnsiToUtf8(text)) {
        std::vector<std::uint8_t> utf8(converted->begin(), converted->end());
        utf8.push_back(0);
        SecureZeroMemory(data.data(), data.size());
        data = std::move(utf8);
    }
}

/// An open registry key; closed when destroyed, on every path.
class WindowsRegistryKey final : public SettingsKey
{
public:
    explicit WindowsRegistryKey(HKEY key) : m_key(key) {}
    ~WindowsRegistryKey() override { Close(); } // never throws
    WindowsRegistryKey(const WindowsRegistryKey&) = delete;
    WindowsRegistryKey& operator=(const WindowsRegistryKey&) = delete;

    std::optional<ValueInfo> Query(std::string_view name) override
    {
        const std::string valueName(name);
        DWORD type = REG_NONE;
        DWORD size = 0;
        if (RegQueryValueExA(m_key, valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return std::nullopt;
        return ValueInfo{static_cast<ValueType>(type), size};
    }

    ReadResult Read(std::string_view name, std::size_t capacity) override
    {
        const std::string valueName(name);
        ReadResult result;
        // A buffer is always passed, so that a read of zero bytes is a read and not a size query.
        std::vector<std::uint8_t> buffer(std::max<std::size_t>(capacity, 1));
        DWORD type = REG_NONE;
        DWORD size = static_cast<DWORD>(capacity);
        const LONG status = RegQueryValueExA(m_key, valueName.c_str(), nullptr, &type, buffer.data(), &size);
        result.type = static_cast<ValueType>(type);
        result.size = size;
        switch (status) {
        case ERROR_SUCCESS:
            result.status = ReadStatus::Ok;
            buffer.resize(size);
            result.data = std::move(buffer);
            if (type == REG_SZ || type == REG_EXPAND_SZ)
                ReadTextAsUtf8(result.data);
            break;
        case ERROR_MORE_DATA:
            result.status = ReadStatus::MoreData;
            break;
        case ERROR_FILE_NOT_FOUND:
            result.status = ReadStatus::NotFound;
            break;
        default:
            result.status = ReadStatus::Failed;
            break;
        }
        return result;
    }

    void Write(std::string_view name, ValueType type, std::span<const std::uint8_t> data) override
    {
        const std::string valueName(name);
        if (RegSetValueExA(m_key, valueName.c_str(), 0, static_cast<DWORD>(type), data.data(),
                           static_cast<DWORD>(data.size())) != ERROR_SUCCESS)
            throw Error(FormatMessage(messages::kFailedToSetData, name));
    }

    void Close() override
    {
        // The registry writes on its own; no flush is asked for.
        if (m_key) {
            RegCloseKey(m_key);
            m_key = nullptr;
        }
    }

private:
    HKEY m_key;
};

} // namespace

WindowsRegistryStore::WindowsRegistryStore(std::string subKeyPath) : m_subKeyPath(std::move(subKeyPath)) {}

std::unique_ptr<SettingsKey> WindowsRegistryStore::OpenOrCreate()
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, m_subKeyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return std::make_unique<WindowsRegistryKey>(key);
}

} // namespace corvane
