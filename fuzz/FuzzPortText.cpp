// SPDX-License-Identifier: GPL-3.0-or-later
// The port text rule on any text: a number or nothing, never a crash; a decimal answer must
// write back to the digits it was read from.
#include "PortText.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto port = ParsePortText(text);
    if (!port)
        return 0;
    std::string_view digits = text.substr(text.find_first_not_of(' '));
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-' || (digits[0] >= '0' && digits[0] <= '9')) &&
        digits.find_first_of("xX") == std::string_view::npos) {
        const bool negative = digits[0] == '-';
        if (digits[0] == '+' || digits[0] == '-')
            digits.remove_prefix(1);
        digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size() - 1));
        std::string written = std::to_string(static_cast<long long>(*port));
        if (negative && *port != 0)
            written.erase(0, 1);
        if (written != digits)
            std::abort();
    }
    return 0;
}
