// SPDX-License-Identifier: GPL-3.0-or-later
#include "FirewallFormats.h"

#include "FilterlogFormat.h"
#include "NetfilterFormat.h"
#include "PfirewallFormat.h"

namespace corvane::logs {

// Builds new format objects on each call and hands the caller sole ownership; the push order
// becomes the vector's order, so moving a line changes precedence.
std::vector<std::unique_ptr<LogFormat>> MakeFirewallFormats()
{
    std::vector<std::unique_ptr<LogFormat>> formats;
    formats.push_back(std::make_unique<NetfilterFormat>());
    formats.push_back(std::make_unique<FilterlogFormat>());
    formats.push_back(std::make_unique<PfirewallFormat>());
    return formats;
}

} // namespace corvane::logs
