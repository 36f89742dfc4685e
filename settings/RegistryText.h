// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SettingsStore.h"

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

/// One value of a key as the settings file keeps it.
struct StoredValue
{
    std::string name;
    ValueType type = ValueType::None;
    std::vector<std::uint8_t> data;

    bool operator==(const StoredValue&) const = default;
};

/// The settings file's text: the form of a registry export, so a person can read it and every
/// value keeps its type and bytes exactly.
///
///     Windows Registry Editor Version 5.00
///
///     [HKEY_CURRENT_USER\SOFTWARE\Corvane\Settings]
///     "AuthorID"="12345"
///     "LastEvent"=hex:00,00,00,00,00,e0,e3,40
///     "cc"=dword:00000001
///     "Note"=hex(2):25,54,4d,50,25,00
///
/// A REG_SZ is written as a quoted text ("\\" and "\"" escaped) only when it is printable text
/// ending in its one NUL, a REG_DWORD as dword: only when it has 4 bytes; every other value as
/// hex: (REG_BINARY) or hex(type): bytes.
namespace registry_text {

inline constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
inline constexpr std::string_view kKeyLine = "[HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\Settings]";

/// Whether a value name can be kept: not empty, and no control characters.
bool IsStorableName(std::string_view name);

/// The file's text for the values, in their order. Precondition: every name is storable.
std::string Serialize(const std::vector<StoredValue>& values);

/// The values of a file's text, in file order. An empty text is an empty key.
/// Throws Error("line N: <what is wrong>") for text that is not in this form, including a value
/// name given twice.
std::vector<StoredValue> Parse(std::string_view text);

} // namespace registry_text
} // namespace corvane
