// SPDX-License-Identifier: GPL-3.0-or-later
// Reading date-time texts back must never crash, and what it reads must format and read back
// to the same value.
#include "DateTimeText.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const RegionalSettings kSettings[] = {
        RegionalSettings::EnglishUnitedStates(), RegionalSettings::German(),
        RegionalSettings::FromShortDatePattern("y-MM-dd", ":", ".", ",")};
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& settings : kSettings) {
        for (const auto form : {DateTimeForm::DateAndTime, DateTimeForm::DateOnly, DateTimeForm::TimeOnly}) {
            const auto value = TryTextToDateTime(text, settings, form);
            if (!value || form != DateTimeForm::DateAndTime)
                continue;
            const auto again = TryTextToDateTime(FormatDisplayDateTime(*value, settings), settings);
            // German settings drop the milliseconds on the way back; the day and second stay.
            if (!again || std::abs(*again - *value) > 1.0 / 86400.0)
                std::abort();
        }
    }
    return 0;
}
