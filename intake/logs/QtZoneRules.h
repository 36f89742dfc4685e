// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "LogClock.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::logs {

/// The rules of a zone of the IANA database (e.g. "Europe/Berlin", "UTC"), for the clock of logs
/// that carry no offset. Each answer spans from the zone's previous change to its next one, so the
/// clock asks about once per change. Nothing when the system's zone database does not know the ID.
std::unique_ptr<ZoneRules> MakeZoneRules(std::string_view ianaId);

/// This computer's zone (TZ where set), known even when the system gives it no IANA ID (an
/// /etc/localtime copied rather than linked).
std::unique_ptr<ZoneRules> MakeSystemZoneRules();

/// The IANA IDs the system's zone database knows, sorted.
std::vector<std::string> AvailableZoneIds();

/// The IANA ID of this computer's zone (TZ where set); "UTC" when the system names none (its rules
/// are still MakeSystemZoneRules').
std::string SystemZoneId();

} // namespace corvane::logs
