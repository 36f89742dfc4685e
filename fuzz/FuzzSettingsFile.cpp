// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file reader on any text: values or an Error naming the problem, never a crash;
// what it reads must write out and read back unchanged.
#include "Error.h"
#include "RegistryText.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<StoredValue> values;
    try {
        values = registry_text::Parse(text);
    } catch (const Error&) {
        return 0;
    }
    if (registry_text::Parse(registry_text::Serialize(values)) != values)
        std::abort();
    return 0;
}
