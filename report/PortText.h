// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane {

/// Reads the port part of the SMTP server text as one integer, or returns nothing.
/// Accepted: leading blanks, then either decimal digits with an optional "+" or "-" (within the
/// 32-bit signed range), or hexadecimal digits introduced by "$", "x", "X", "0x" or "0X" without a
/// sign (up to 32 bits; values above 0x7FFFFFFF wrap to negative numbers). Anything after the
/// number, an empty text, or a prefix or sign without digits gives nothing. No range check beyond
/// that: 0 and negative numbers are returned as they are.
std::optional<std::int32_t> ParsePortText(std::string_view text);

} // namespace corvane
