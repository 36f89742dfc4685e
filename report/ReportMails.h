// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What Send and the preview both make of the form and the records, so that the preview shows
// exactly what Send submits: the same checks with the same texts, the same headers, the same cut.

#include "MailCut.h"
#include "MailMessage.h"
#include "SendReport.h"
#include "SmtpClient.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

/// Where Send connects: the server text's host and port (25 when it names none).
struct ServerAddress
{
    std::string host;
    int port = 25;
};

/// The server text read as Send reads it: a host, or a host, ":" and a port. A text with a line
/// break is taken whole as the host (MakeReportHeaders refuses it). Nothing when the port part is
/// not a port: Send then reads kInvalidPort followed by the server text (no "Error - " before it).
std::optional<ServerAddress> ReadServerText(const std::string& text);

inline constexpr std::string_view kInvalidPort = "Invalid SMTP port assignment: ";

/// Throws Error("<what> holds a line break, which cannot go into a mail") when the text holds CR
/// or LF: such text would end a header line or an SMTP command early and let the rest be read as
/// a header or a command of its own.
void RefuseLineBreaks(std::string_view text, std::string_view what);

/// What names the records in the line-break refusal: "An event holds a line break, ...".
inline constexpr std::string_view kRecordsWhat = "An event";

/// What every mail of one report shares.
struct ReportHeaders
{
    /// From, Reply-To, To, Cc, Subject and X-Mailer; no Date, Message-ID or body.
    MailMessage headers;
    /// MAIL FROM and RCPT TO (the Cc recipients included).
    SmtpEnvelope envelope;
    /// What stands right of the "@" of each mail's Message-ID.
    std::string idDomain;
};

/// The headers of the form's report, after the checks Send makes before it connects, in this
/// order: a line break in the SMTP server, Send To, Sent From, user, Author ID or time-zone text,
/// then in the records (recordsHoldLineBreak, refused as kRecordsWhat), then every Sent From and
/// Send To address (RequireMailAddress). heloName is the name Send greets the server with; the
/// Message-IDs take it when it can stand there, else "localhost". Throws Error with the first
/// refusal's text.
ReportHeaders MakeReportHeaders(const SendForm& form, bool recordsHoldLineBreak, const std::string& heloName);

/// A report cut into mails: the cut, and each mail's message (the shared headers, a fresh
/// Message-ID and the Date of the moment the cut reached it; no body).
struct ReportMails
{
    std::vector<MailPart> parts;
    std::vector<MailMessage> messages;
};

/// Cuts the records into mails under the limit (CutIntoMails). Nothing when one record fits in no
/// mail; no records give no mails.
std::optional<ReportMails> CutReport(const ReportHeaders& report, const BodyLineSizes& records,
                                     std::uint64_t limit);

} // namespace corvane
