// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowsRegistryStore.h"

#include "Error.h"
#include "SecretText.h"
#include "SettingsMessages.h"
#include "Utf8.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <windows.h>

namespace corvane {
namespace {

bool IsText(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

/// UTF-16 of a UTF-8 text (NULs inside included). Nothing when the bytes are not UTF-8.
std::optional<std::wstring> Utf8ToWide(std::string_view utf8)
{
    if (utf8.empty())
        return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                           static_cast<int>(utf8.size()), nullptr, 0);
    if (length <= 0)
        return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                        wide.data(), length);
    return wide;
}

/// The text in a code page; nothing when some character has no exact form in it.
std::optional<std::string> WideToCodePage(std::wstring_view wide, UINT codePage)
{
    if (wide.empty())
        return std::string();
    // The UTF-8 code page takes every character, and refuses the "used default" question.
    BOOL usedDefault = FALSE;
    const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL* askDefault = codePage == CP_UTF8 ? nullptr : &usedDefault;
    const int length = WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, askDefault);
    if (length <= 0 || usedDefault)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), text.data(), length,
                        nullptr, nullptr);
    return text;
}

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

/// The program's UTF-8 bytes of a stored text (its UTF-16 data, as the registry keeps it).
/// Older programs wrote through the registry's ANSI functions: a text that was already UTF-8
/// then came out of the ANSI code page as other characters, and comes back exactly as those bytes
/// in the ANSI form; such a form that is well-formed UTF-8, and not plain ASCII, is that older
/// text. Anything else (a text written in the ANSI code page, or by this program) is the
/// characters the registry holds.
std::vector<std::uint8_t> ProgramText(const std::vector<std::uint8_t>& data)
{
    std::wstring wide(data.size() / sizeof(wchar_t), L'\0');
    std::memcpy(wide.data(), data.data(), wide.size() * sizeof(wchar_t));
    std::optional<std::string> text;
    if (GetACP() != CP_UTF8) {
        if (std::optional<std::string> ansi = WideToCodePage(wide, CP_ACP);
            ansi && !IsAscii(*ansi) && IsValidUtf8(*ansi))
            text = std::move(ansi);
    }
    if (!text)
        text = WideToCodePage(wide, CP_UTF8);
    WipeBytes(wide.data(), wide.size() * sizeof(wchar_t));
    if (!text)
        return {};
    std::vector<std::uint8_t> bytes(text->begin(), text->end());
    WipeBytes(text->data(), text->size());
    return bytes;
}

/// A value's type and data as the registry keeps them.
struct StoredData
{
    LONG status = ERROR_FILE_NOT_FOUND;
    DWORD type = REG_NONE;
    std::vector<std::uint8_t> data;
};

StoredData ReadStored(HKEY key, const std::wstring& name)
{
    StoredData stored;
    // The value may grow between asking its size and reading it: asked again, a few times.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = 0;
        stored.status = RegQueryValueExW(key, name.c_str(), nullptr, &stored.type, nullptr, &size);
        if (stored.status != ERROR_SUCCESS)
            return stored;
        // A buffer is always passed, so that a read of zero bytes is a read and not a size query.
        stored.data.assign(std::max<DWORD>(size, 1), 0);
        stored.status = RegQueryValueExW(key, name.c_str(), nullptr, &stored.type, stored.data.data(), &size);
        if (stored.status != ERROR_MORE_DATA) {
            stored.data.resize(size);
            return stored;
        }
    }
    return stored;
}

/// A value as the program sees it: texts as their UTF-8 bytes (see ProgramText).
StoredData ReadForProgram(HKEY key, std::string_view name)
{
    const std::wstring wideName = Utf8ToWide(name).value_or(std::wstring());
    StoredData stored = ReadStored(key, wideName);
    if (stored.status == ERROR_SUCCESS && IsText(stored.type)) {
        std::vector<std::uint8_t> text = ProgramText(stored.data);
        WipeBytes(stored.data.data(), stored.data.size());
        stored.data = std::move(text);
    }
    return stored;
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
        StoredData stored = ReadForProgram(m_key, name);
        WipeBytes(stored.data.data(), stored.data.size());
        if (stored.status != ERROR_SUCCESS)
            return std::nullopt;
        return ValueInfo{static_cast<ValueType>(stored.type), stored.data.size()};
    }

    ReadResult Read(std::string_view name, std::size_t capacity) override
    {
        ReadResult result;
        StoredData stored = ReadForProgram(m_key, name);
        result.type = static_cast<ValueType>(stored.type);
        result.size = stored.data.size();
        switch (stored.status) {
        case ERROR_SUCCESS:
            if (stored.data.size() > capacity) {
                WipeBytes(stored.data.data(), stored.data.size());
                result.status = ReadStatus::MoreData;
                break;
            }
            result.status = ReadStatus::Ok;
            result.data = std::move(stored.data);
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

    /// Texts go in as UTF-16 through the registry's wide functions, so that every reader sees
    /// the right characters (readers of the ANSI form get the system's conversion). Text data
    /// that is not UTF-8 is stored as the bytes it is, through the ANSI functions, as before.
    void Write(std::string_view name, ValueType type, std::span<const std::uint8_t> data) override
    {
        const std::wstring wideName = Utf8ToWide(name).value_or(std::wstring());
        LONG status = ERROR_INVALID_DATA;
        std::optional<std::wstring> wide;
        if (IsText(static_cast<DWORD>(type)))
            wide = Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
        if (wide) {
            status = RegSetValueExW(m_key, wideName.c_str(), 0, static_cast<DWORD>(type),
                                    reinterpret_cast<const BYTE*>(wide->data()),
                                    static_cast<DWORD>(wide->size() * sizeof(wchar_t)));
            WipeBytes(wide->data(), wide->size() * sizeof(wchar_t));
        } else if (IsText(static_cast<DWORD>(type))) {
            const std::string valueName(name);
            status = RegSetValueExA(m_key, valueName.c_str(), 0, static_cast<DWORD>(type), data.data(),
                                    static_cast<DWORD>(data.size()));
        } else {
            status = RegSetValueExW(m_key, wideName.c_str(), 0, static_cast<DWORD>(type), data.data(),
                                    static_cast<DWORD>(data.size()));
        }
        if (status != ERROR_SUCCESS)
            throw Error(FormatText(messages::kFailedToSetData, {name}));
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
