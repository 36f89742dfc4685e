#include "ReportComposition.h"

#include "DateTimeText.h"

namespace corvane {

TDateTime ComposeReport(std::span<const EventRow> rows, std::string_view authorId, TDateTime lastEvent,
                        std::string_view recordZone, const RegionalSettings& settings,
                        std::vector<std::string>& body, const ReportProgress& progress)
{
    TDateTime newest = lastEvent;
    const std::size_t count = rows.size();
    for (std::size_t i = 0; i < count; ++i) {
        const EventRow& row = rows[i];
        if (!row.send()) {
            continue;
        }
        const TDateTime instant = ReadDisplayDateTime(row.text(Field::DateTime), settings);
        if (instant > newest) {
            newest = instant;
        }
        body.push_back(FormatReportLine(row, instant, authorId, recordZone, settings));
        if (progress) {
            progress(i);
        }
    }
    return newest;
}

std::string FormatReportLine(const EventRow& row, TDateTime instant, std::string_view authorId,
                             std::string_view recordZone, const RegionalSettings& settings)
{
    std::string line = FormatReportDateTime(instant, settings);
    line += recordZone;
    const auto field = [&line](std::string_view text) {
        line += '\t';
        line += text;
    };
    field(authorId);
    field("1");
    field(row.text(Field::SrcIp));
    field(row.text(Field::SrcPort));
    field(row.text(Field::DestIp));
    field(row.text(Field::DestPort));
    field(row.text(Field::Proto));
    return line;
}

std::string FormatReportSubject(std::string_view authorId, std::string_view subjectZone)
{
    std::string subject = "FORMAT DSHIELD USERID ";
    subject += authorId;
    subject += subjectZone;
    return subject;
}

} // namespace corvane
