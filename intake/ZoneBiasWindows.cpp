// SPDX-License-Identifier: GPL-3.0-or-later
// The zone bias from Windows' time-zone information.
#include "AddEvents.h"
#include "Error.h"

#include <string>
#include <windows.h>

namespace corvane {
namespace {

/// The system's text for an error code, in UTF-8 (the wide form, so no code page can garble it).
std::string SystemErrorText(DWORD code)
{
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer != nullptr) {
        const int bytes =
            WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        if (bytes > 0) {
            text.resize(static_cast<std::size_t>(bytes));
            WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), text.data(), bytes, nullptr,
                                nullptr);
        }
    }
    LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    if (text.empty()) {
        text = "System error " + std::to_string(code);
    }
    return text;
}

} // namespace

double GetZoneBias()
{
    TIME_ZONE_INFORMATION info{};
    const DWORD state = GetTimeZoneInformation(&info);
    long minutes = 0;
    switch (state) {
    case TIME_ZONE_ID_UNKNOWN: // the zone has no daylight-saving rule
        minutes = info.Bias;
        break;
    case TIME_ZONE_ID_STANDARD:
        minutes = info.Bias + info.StandardBias;
        break;
    case TIME_ZONE_ID_DAYLIGHT:
        minutes = info.Bias + info.DaylightBias;
        break;
    default:
        throw Error(SystemErrorText(GetLastError()));
    }
    return minutes / 1440.0;
}

double GetZoneBiasAt(std::time_t moment)
{
    // The zone information only describes now; the offset at another moment comes from converting
    // that moment to local time with the current zone's rules.
    constexpr long long kUnixEpochInFileTime = 116444736000000000LL;
    constexpr long long kFileTimeUnitsPerMinute = 600000000LL;
    const long long utcUnits = static_cast<long long>(moment) * 10000000LL + kUnixEpochInFileTime;
    FILETIME utcFile{static_cast<DWORD>(utcUnits & 0xFFFFFFFF), static_cast<DWORD>(utcUnits >> 32)};
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    FILETIME localFile{};
    if (!FileTimeToSystemTime(&utcFile, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) ||
        !SystemTimeToFileTime(&local, &localFile)) {
        throw Error(SystemErrorText(GetLastError()));
    }
    const long long localUnits =
        (static_cast<long long>(localFile.dwHighDateTime) << 32) | localFile.dwLowDateTime;
    return static_cast<double>((utcUnits - localUnits) / kFileTimeUnitsPerMinute) / 1440.0;
}

} // namespace corvane
