// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReportPreview.h"

#include "Error.h"
#include "MailCut.h"
#include "MailMessage.h"
#include "MimeEncoding.h"
#include "RecordSizes.h"
#include "ReportComposition.h"
#include "ReportMails.h"
#include "SmtpClient.h"

#include <algorithm>
#include <vector>

namespace corvane {

namespace {

/// The mails Send would make of the records with the form's limit, after the checks it makes
/// before it connects. Throws Error with the text Send would show after "Error - ".
ReportMails PlanMails(const RecordSizes& records, const SendForm& form)
{
    if (!ReadServerText(form.host)) {
        throw Error(std::string(kInvalidPort) + form.host);
    }
    const ReportHeaders report = MakeReportHeaders(form, records.lineBreak(), LocalHostName());
    std::optional<ReportMails> mails = CutReport(report, records, form.largestMail);
    if (!mails) {
        throw Error(std::string(kRecordTooLargeForSetting));
    }
    return std::move(*mails);
}

/// The mail as RenderMailMessage writes it, with the body encoding the whole mail takes (a
/// preview may show only its first records), line ends "\n".
std::string MailText(const MailMessage& message, const MailPart& part,
                     const std::vector<std::string>& records)
{
    std::string text = RenderMailHeader(message, part.sevenBit);
    if (part.sevenBit) {
        for (const std::string& record : records) {
            text += record;
            text += "\r\n";
        }
    } else {
        text += EncodeQuotedPrintable(records);
    }
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t begin = 0; begin < text.size();) {
        const std::size_t end = std::min(text.find("\r\n", begin), text.size());
        lines.append(text, begin, end - begin);
        lines += '\n';
        begin = end + 2;
    }
    return lines;
}

} // namespace

ReportPreview PreviewReport(std::span<const EventRow> rows, const SendForm& form,
                            const RegionalSettings& settings, std::size_t shownRecords)
{
    ReportPreview preview;
    const RecordSizes records(rows, form, settings);
    preview.records = records.count();
    preview.unticked = rows.size() - preview.records;
    if (preview.records == 0) {
        return preview;
    }
    ReportMails mails;
    try {
        mails = PlanMails(records, form);
    } catch (const Error& refusal) {
        preview.problem = refusal.what();
        return preview;
    }
    const MailPart& first = mails.parts.front();
    preview.mails = mails.parts.size();
    preview.firstMailRecords = first.end - first.begin;
    preview.shownRecords = std::min(shownRecords, preview.firstMailRecords);
    preview.firstMail = MailText(mails.messages.front(), first, records.Records(preview.shownRecords));
    return preview;
}

std::string FirstMailText(std::span<const EventRow> rows, const SendForm& form,
                          const RegionalSettings& settings)
{
    const RecordSizes records(rows, form, settings);
    if (records.count() == 0) {
        return {};
    }
    const ReportMails mails = PlanMails(records, form);
    const MailPart& first = mails.parts.front();
    return MailText(mails.messages.front(), first, records.Records(first.end - first.begin));
}

void WriteReportRecords(std::span<const EventRow> rows, const SendForm& form,
                        const RegionalSettings& settings, const std::function<void(std::string_view)>& write)
{
    // A piece at a time: a million records need not be held at once.
    constexpr std::size_t kRowsPerPiece = 4096;
    std::vector<std::string> records;
    std::string piece;
    for (std::size_t begin = 0; begin < rows.size(); begin += kRowsPerPiece) {
        records.clear();
        ComposeReport(rows.subspan(begin, std::min(kRowsPerPiece, rows.size() - begin)), form.authorId, 0,
                      form.recordZone, settings, records, {}, form.maskAddress);
        piece.clear();
        for (const std::string& record : records) {
            piece += record;
            piece += '\n';
        }
        if (!piece.empty()) {
            write(piece);
        }
    }
}

} // namespace corvane
