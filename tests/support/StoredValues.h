// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Settings values as the store keeps them, for tests that plant a settings file.

#include "DateTime.h"
#include "SettingsStore.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace corvane::test {

/// A text value (REG_SZ): the UTF-8 bytes and the closing zero.
inline StoredValue Text(const char* name, std::string_view text)
{
    StoredValue value{name, ValueType::String, {text.begin(), text.end()}};
    value.data.push_back(0);
    return value;
}

/// A date-time value as its eight bytes (REG_BINARY).
inline StoredValue Instant(const char* name, TDateTime instant)
{
    StoredValue value{name, ValueType::Binary, std::vector<std::uint8_t>(sizeof instant)};
    std::memcpy(value.data.data(), &instant, sizeof instant);
    return value;
}

/// A check box's state (REG_DWORD).
inline StoredValue Flag(const char* name, bool on)
{
    return {name, ValueType::Dword, {static_cast<std::uint8_t>(on ? 1 : 0), 0, 0, 0}};
}

} // namespace corvane::test
