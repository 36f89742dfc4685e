// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "LogFormat.h"

#include <memory>
#include <vector>

namespace corvane::logs {

/// Every kind of firewall line Corvane reads, in the order the reader asks them: netfilter kernel
/// lines (the most common), pfSense/OPNsense filterlog, Windows Firewall's pfirewall.log.
std::vector<std::unique_ptr<LogFormat>> MakeFirewallFormats();

} // namespace corvane::logs
