// SPDX-License-Identifier: GPL-3.0-or-later
// The zone bias from the C library's zone rules (the tz database on Linux).
#include "AddEvents.h"
#include "Error.h"

#include <cerrno>
#include <cstring>
#include <time.h>

namespace corvane {

double GetZoneBias()
{
    return GetZoneBiasAt(std::time(nullptr));
}

double GetZoneBiasAt(std::time_t moment)
{
    // Reads TZ (or the system's zone) afresh, so a changed zone is seen without a restart.
    tzset();
    std::tm local{};
    if (localtime_r(&moment, &local) == nullptr) {
        throw Error(std::strerror(errno));
    }
    // The three cases of a zone (no daylight-saving rule, standard time, daylight time) all come
    // out of tm_gmtoff, which already holds the shift in force at that moment. The bias counts the
    // other way: the minutes to add to local time to reach UTC.
    const long minutes = -local.tm_gmtoff / 60;
    return static_cast<double>(minutes) / 1440.0;
}

} // namespace corvane
