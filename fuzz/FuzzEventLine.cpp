// SPDX-License-Identifier: GPL-3.0-or-later
// An event line of any content must give an event or a conversion error, never a crash, and the
// texts it gives must lie within the line.
#include "Error.h"
#include "ParseEventLine.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace corvane;

namespace {
void CheckInside(std::string_view text, std::string_view line)
{
    if (text.empty() || text == " ")
        return; // the token halves' default blank lives outside the line
    if (text.data() < line.data() || text.data() + text.size() > line.data() + line.size())
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const RegionalSettings kSettings = RegionalSettings::EnglishUnitedStates();
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    try {
        const TDateTime instant = ParseEventLine::InstantStep(line, kSettings);
        (void)ParseEventLine::DateTimeText(instant, kSettings);
    } catch (const Error&) {
    }
    try {
        const EventFields fields = ParseEventLine::FieldStep(line);
        CheckInside(fields.proto, line);
        CheckInside(fields.srcIp, line);
        CheckInside(fields.destIp, line);
    } catch (const Error&) {
    }
    return 0;
}
