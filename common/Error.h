// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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

/// Replaces the first "%s" of a message pattern by the argument.
std::string FormatMessage(std::string_view pattern, std::string_view argument);

} // namespace corvane
