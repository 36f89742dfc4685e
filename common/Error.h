// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvane {

/// A failure that carries the message the user sees (after "Error - " in the status bar, or in
/// the error box).
class Error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// The messages the program's conversions fail with. "%s" stands for the text that failed.
namespace messages {
inline constexpr std::string_view kInvalidDateTime = "'%s' is not a valid date and time";
inline constexpr std::string_view kInvalidInteger = "'%s' is not a valid integer value";
inline constexpr std::string_view kInvalidVariantConversion = "Invalid variant type conversion";
inline constexpr std::string_view kInvalidTimeEncode = "Invalid argument to time encode";
} // namespace messages

/// The program's one message formatter: each "%s" of a pattern replaced by the next argument, in
/// turn ("Failed to set data for '%s'" with "cc"). A "%s" past the last argument stays as it is, and
/// so does an argument's own "%s". (Not named FormatMessage: windows.h makes that a macro.)
std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> arguments);

} // namespace corvane
