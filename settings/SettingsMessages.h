// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace corvane::messages {

// The failures of loading and saving the settings. "%s" stands for the value's name.
inline constexpr std::string_view kInvalidDataType = "Invalid data type for '%s'";
inline constexpr std::string_view kFailedToGetData = "Failed to get data for '%s'";
inline constexpr std::string_view kFailedToSetData = "Failed to set data for '%s'";

} // namespace corvane::messages
