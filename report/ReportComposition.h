// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DateTime.h"
#include "EventRow.h"
#include "RegionalSettings.h"

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

/// Called after each record with the 0-based list position of the row just written.
using ReportProgress = std::function<void(std::size_t position)>;

/// Appends one DShield record per flagged row to the body, in the rows' order, and returns the
/// newest-event instant: the latest of lastEvent and the flagged rows' instants (only a strictly
/// later instant replaces it). A row's instant is the one it carries (EventRow::instant, read
/// when the loading pass appended it); a row of texts alone has its Date/Time text read back
/// here, and throws Error("'%s' is not a valid date and time") when that text does not read back
/// under the settings; the records made before stay in the body. With maskDestination each
/// record's Dest IP is written as FormatReportLine writes it then.
TDateTime ComposeReport(std::span<const EventRow> rows, std::string_view authorId, TDateTime lastEvent,
                        std::string_view recordZone, const RegionalSettings& settings,
                        std::vector<std::string>& body, const ReportProgress& progress,
                        bool maskDestination = false);

/// One record: the instant as "yyyy-mm-dd hh:mm:ss" (always ":" in the time, whatever the
/// desktop's time separator: the report service's wire format; milliseconds truncated) followed
/// directly by the record zone, then after one TAB each: the Author ID, "1", Src IP, Src Port,
/// Dest IP, Dest Port and Proto, all copied unchanged, except that with maskDestination the
/// Dest IP is written as MaskAddress gives it ("Mask my address in reports"). The row is not
/// changed. A row read from a log (EventRow::fromLog) writes its event's own local time and offset
/// (" +hh:mm") in place of `instant` and the record zone, its count in place of "1", and, when
/// its line gave any, its TCP flags after one more TAB.
std::string FormatReportLine(const EventRow& row, TDateTime instant, std::string_view authorId,
                             std::string_view recordZone, bool maskDestination = false);

/// "FORMAT DSHIELD USERID " + the Author ID + the subject zone, nothing in between.
std::string FormatReportSubject(std::string_view authorId, std::string_view subjectZone);

} // namespace corvane
