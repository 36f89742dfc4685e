// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

/// The kinds of data a stored value holds. The numbers are those of the Windows registry, so a
/// value keeps its kind on every platform and in the settings file.
enum class ValueType : std::uint32_t {
    None = 0,
    String = 1,       ///< REG_SZ: text followed by one NUL byte
    ExpandString = 2, ///< REG_EXPAND_SZ: text with %-references, not expanded by us
    Binary = 3,       ///< REG_BINARY
    Dword = 4,        ///< REG_DWORD: 4 bytes, little-endian
};

/// Type and size of a stored value.
struct ValueInfo
{
    ValueType type = ValueType::None;
    std::size_t size = 0;
};

enum class ReadStatus {
    Ok,       ///< the data fitted the buffer
    NotFound, ///< no such value
    MoreData, ///< the data is larger than the buffer; type and size still tell the stored ones
    Failed,   ///< any other failure
};

struct ReadResult
{
    ReadStatus status = ReadStatus::Failed;
    ValueType type = ValueType::None;
    std::size_t size = 0;           ///< stored size (also when it did not fit)
    std::vector<std::uint8_t> data; ///< the data when status is Ok
};

/// One open key of named values. Destroying it closes it; writes that a store collects are
/// committed only by Close(). Failures are corvane::Error, carrying the text the user sees.
class SettingsKey
{
public:
    virtual ~SettingsKey() = default;

    /// Type and size of a value, or nothing when the value does not exist.
    virtual std::optional<ValueInfo> Query(std::string_view name) = 0;

    /// Reads a value into a buffer of `capacity` bytes. A value larger than that gives MoreData.
    virtual ReadResult Read(std::string_view name, std::size_t capacity) = 0;

    /// Writes (creates or replaces) a value.
    /// Throws Error("Failed to set data for '<name>'") when the store refuses it.
    virtual void Write(std::string_view name, ValueType type, std::span<const std::uint8_t> data) = 0;

    /// Closes the key. A store that collects writes commits them here.
    /// Throws Error with what went wrong when that failed (then none of the collected writes is
    /// stored); the key is closed all the same.
    virtual void Close() = 0;

    /// Something wrong with the stored data found while opening (for example a settings file that
    /// cannot be parsed). The key then reads as empty; the user should be told.
    virtual std::optional<std::string> OpenProblem() const { return std::nullopt; }
};

/// The place where the settings key lives.
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;

    /// Opens the key with full access, creating it (and the path above it) when missing.
    /// Returns nothing when it cannot be opened or created (as a key without full access: not a
    /// failure the user is told of). Throws Error, with what the user is to be told, when the
    /// place is unsafe to use and is refused.
    virtual std::unique_ptr<SettingsKey> OpenOrCreate() = 0;
};

} // namespace corvane
