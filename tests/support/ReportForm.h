// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Send form the report tests start from, so that each test sets only what it is about.

#include "SendReport.h"

#include <string>
#include <utility>

namespace corvane::test {

/// A form Send takes as it stands: one recipient, the given sender, Author ID 4711, the subject
/// and the records in UTC.
inline SendForm ReportForm(std::string host, std::string from = "reporter@example.org")
{
    SendForm form;
    form.host = std::move(host);
    form.to = "reports@dshield.example";
    form.from = std::move(from);
    form.authorId = "4711";
    form.subjectZone = " TZ + 00:00";
    form.recordZone = " +00:00";
    return form;
}

} // namespace corvane::test
