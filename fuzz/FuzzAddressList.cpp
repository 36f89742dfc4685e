// SPDX-License-Identifier: GPL-3.0-or-later
// The address-list reader on any text: entries or nothing, never a crash.
#include "AddressList.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const MailAddress& entry : ParseAddressList(text)) {
        if (entry.address.empty())
            std::abort(); // entries without an address are skipped
    }
    return 0;
}
