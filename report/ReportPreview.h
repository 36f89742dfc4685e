// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EventRow.h"
#include "RegionalSettings.h"
#include "SendReport.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvane {

/// The records a preview shows of the first mail at most; the counts still cover the whole batch.
inline constexpr std::size_t kPreviewRecords = 1000;

/// What Send would submit for the rows and the form at this moment, cut at form.largestMail (a
/// server that names a smaller SIZE cuts the report into more mails: Send learns that only once
/// connected).
struct ReportPreview
{
    /// The first mail as Send renders it (headers, the empty line and the body, with this
    /// moment's Date and a Message-ID made the way Send makes one), line ends "\n", holding the
    /// first `shownRecords` records of that mail. Empty when there is no record or a problem.
    std::string firstMail;
    std::size_t shownRecords = 0;     ///< records of the first mail shown in firstMail
    std::size_t firstMailRecords = 0; ///< records the first mail holds
    std::size_t mails = 0;            ///< mails the report takes
    std::size_t records = 0;          ///< records in all (the ticked rows)
    std::size_t unticked = 0;         ///< rows that are not ticked
    /// Why Send would send nothing, as the status bar would read it after "Error - " (an address
    /// that is not valid, a line break in a field, a record larger than any mail, ...). The
    /// counts above are filled as far as they could be made.
    std::optional<std::string> problem;
};

/// Builds the preview. Runs in time linear in the rows with a small constant, composing only the
/// records it shows (and any record whose size cannot be known without composing it), so it
/// answers at once on a million rows. Never connects and changes nothing. Throws Error only when
/// a row's Date/Time text no longer reads back (as Send would).
ReportPreview PreviewReport(std::span<const EventRow> rows, const SendForm& form,
                            const RegionalSettings& settings, std::size_t shownRecords = kPreviewRecords);

/// The whole first mail as text, line ends "\n" ("Copy"). Empty when there is no record.
/// Throws Error as Send would refuse the report (the same texts).
std::string FirstMailText(std::span<const EventRow> rows, const SendForm& form,
                          const RegionalSettings& settings);

/// Writes every record Send would mail, one per line ending in "\n", in list order, through
/// `write` in pieces ("Save As…"). Throws Error as ComposeReport does; whatever `write` throws
/// passes through.
void WriteReportRecords(std::span<const EventRow> rows, const SendForm& form,
                        const RegionalSettings& settings, const std::function<void(std::string_view)>& write);

} // namespace corvane
