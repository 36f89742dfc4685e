// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DateTime.h"
#include "EventList.h"
#include "RegionalSettings.h"
#include "ReportOptions.h"
#include "StatusSink.h"

#include <ctime>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace corvane {

/// The answers of the "keep older event?" prompt. Closing the box without a button is Ok.
enum class OlderEventAnswer { No, Ok, NoToAll, YesToAll };

/// The time-zone suffixes of the last loaded batch: the subject's and the record's.
struct ZoneSuffixes
{
    std::string subject = " TZ + 00:00";
    std::string record = " +00:00";
};

/// The suffixes of a local-time batch for a zone bias (see GetZoneBias): " TZ + hh:mm" and
/// " +hh:mm", "-" for a zone west of Greenwich, always with ":".
ZoneSuffixes LocalZoneSuffixes(double bias);

/// What the loading pass needs of the window besides the list and the status bar.
class LoadWindow
{
public:
    virtual ~LoadWindow() = default;
    /// The text of the Last Event label: empty or a display date-time text.
    virtual std::string LastEventText() const = 0;
    /// The state of the "Exclude NETBIOS NameService (port 137)" box, read each time it matters.
    virtual bool Toss137Checked() const = 0;
    /// Asks "Event is older then last sent event, keep it?" (the window's modal prompt).
    virtual OlderEventAnswer AskKeepOlderEvent() = 0;
    /// The Report Options' exclusions: a matching row is loaded with its Send box unticked.
    /// Read once per block. By default nothing is excluded.
    virtual const ReportExclusions& Exclusions() const
    {
        static const ReportExclusions none;
        return none;
    }
};

/// The zone bias: minutes added to local time to reach UTC (positive west of Greenwich), divided
/// by 1440. Throws Error with the system's text when the zone cannot be determined.
double GetZoneBias();
/// The same for a given moment (so a winter and a summer day can be asked about).
double GetZoneBiasAt(std::time_t moment);

using ZoneBiasSource = std::function<double()>;

/// Loads a block of event lines into the list (one pass). Raises the first failure it meets as
/// Error; rows appended before it stay, and the list's update bracket is closed on that path too.
void AddEvents(std::span<const std::string_view> lines, LoadWindow& window, EventList& list,
               StatusSink& status, ZoneSuffixes& zones, const RegionalSettings& settings,
               const ZoneBiasSource& zoneBias = &GetZoneBias);

/// Whether a pasted or dropped block goes through AddEvents: its first line that is not empty
/// (nor only blanks and tabs) is a display line (ParseEventLine::ReadsAsDisplayLine). Every other
/// block, an empty one included, is read as a firewall's log. Looks at that one line only.
bool IsDisplayBlock(std::span<const std::string_view> lines, const RegionalSettings& settings);

} // namespace corvane
