// SPDX-License-Identifier: GPL-3.0-or-later
#include "SendReport.h"

#include "AddressList.h"
#include "DateTimeText.h"
#include "Error.h"
#include "MailCut.h"
#include "MailMessage.h"
#include "ReportComposition.h"
#include "ReportMails.h"
#include "SmtpClient.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <vector>

namespace corvane {

namespace {

/// Thrown out of the composition's progress call when a stop is seen; never leaves SendReport.
struct CompositionStopped
{
};

void ThrowIfStopped(const SendStop* stop)
{
    if (stop != nullptr && stop->requested()) {
        throw Error(std::string(kSendingStopped));
    }
}

/// How far a send got: the mails and records the server accepted.
struct Delivery
{
    std::size_t mails = 0;
    std::size_t records = 0;
};

/// Builds the mails from the form and the records and hands them to the server in one session.
/// Counts every accepted mail in delivery as it goes; throws on every failure (the connection is
/// then closed), and moves the gauge from gaugeStart towards 100 between mails.
void MailReport(const SendForm& form, const ServerAddress& server, std::span<const std::string> body,
                const MailTransportFactory& transports, const SendStop* stop, StatusSink& status,
                unsigned gaugeStart, Delivery& delivery)
{
    SmtpSettings settings;
    settings.host = server.host;
    settings.port = server.port;
    settings.heloName = LocalHostName();
    if (!form.user.empty()) {
        settings.user = form.user;
        settings.password = form.password;
    }
    const bool lineBreak = std::any_of(body.begin(), body.end(), [](const std::string& line) {
        return line.find_first_of("\r\n") != std::string::npos;
    });
    const ReportHeaders report = MakeReportHeaders(form, lineBreak, settings.heloName);

    if (!transports) {
        throw Error("No mail transport is available");
    }
    ThrowIfStopped(stop);
    const std::unique_ptr<MailTransport> transport = transports();
    if (!transport) {
        throw Error("No mail transport is available");
    }
    transport->setStop(stop);
    SmtpClient client(*transport);
    client.Open(settings);

    // The server's fixed limit when it names one (RFC 1870 §4), else the user's.
    const SmtpClient::Capabilities& capabilities = client.capabilities();
    const bool serverLimit = capabilities.size && capabilities.maxSize > 0;
    if (serverLimit && capabilities.maxSize < kSmallestServerLimit) {
        client.Close();
        throw Error(ServerLimitTooSmallMessage(capabilities.maxSize));
    }
    const std::uint64_t limit = serverLimit ? capabilities.maxSize : form.largestMail;

    const std::optional<ReportMails> mails = CutReport(report, TextLineSizes(body), limit);
    if (!mails) {
        client.Close();
        throw Error(std::string(serverLimit ? kRecordTooLargeForServer : kRecordTooLargeForSetting));
    }

    for (std::size_t i = 0; i < mails->parts.size(); ++i) {
        const MailPart& part = mails->parts[i];
        if (stop != nullptr && stop->requested()) {
            client.Abort();
            throw Error(std::string(kSendingStopped));
        }
        const std::string rendered =
            RenderMailMessage(mails->messages[i], body.subspan(part.begin, part.end - part.begin));
        // The cut measured every mail; a mail that came out otherwise would be refused, or worse,
        // cut short by the server.
        if (DotStuffedSize(rendered) != part.wire) {
            client.Close();
            throw Error("A report mail came out larger than it was measured");
        }
        client.SendMail(report.envelope, rendered);
        ++delivery.mails;
        delivery.records += part.end - part.begin;
        if (i + 1 < mails->parts.size()) {
            status.SetGaugePosition(
                static_cast<unsigned>(gaugeStart + (100 - gaugeStart) * delivery.records / body.size()));
        }
    }
    client.Close();
}

/// The instant of a row the composition wrote: the one it carries, or its Date/Time text read back.
TDateTime RowInstant(const EventRow& row, const RegionalSettings& settings)
{
    const std::optional<TDateTime> stored = row.instant();
    return stored ? *stored : ReadDisplayDateTime(row.text(Field::DateTime), settings);
}

} // namespace

SendOutcome SendReport(std::span<const EventRow> rows, const SendForm& form, TDateTime startInstant,
                       StatusSink& status, const MailTransportFactory& transports,
                       const RegionalSettings& settings, const SendStop* stop)
{
    const auto fail = [&status](std::string_view message) {
        status.SetGaugePosition(0);
        status.HideGauge();
        status.SetStatusText("Error - " + std::string(message));
    };
    std::vector<std::string> body;
    // The list position of each record's row: a mail's records map back to its rows.
    std::vector<std::size_t> positions;
    status.ShowGauge();
    status.SetGaugePosition(0);
    const TDateTime lastEvent = ReadInstantLabel(form.lastEventText, settings);
    const std::size_t divisor = rows.size() + 20;
    status.SetStatusText("Sending Events");
    TDateTime newest = 0;
    unsigned gauge = 0;
    try {
        positions.reserve(static_cast<std::size_t>(
            std::count_if(rows.begin(), rows.end(), [](const EventRow& row) { return row.send(); })));
        newest = ComposeReport(
            rows, form.authorId, lastEvent, form.recordZone, settings, body,
            [&](std::size_t position) {
                // A long list need not be composed to its end for a report that will not go out.
                if (stop != nullptr && stop->requested()) {
                    throw CompositionStopped{};
                }
                positions.push_back(position);
                gauge = static_cast<unsigned>(position * 100 / divisor);
                status.SetGaugePosition(gauge);
            },
            form.maskAddress);
    } catch (const CompositionStopped&) {
        fail(kSendingStopped);
        return {};
    }

    SendOutcome outcome;
    const std::size_t records = body.size();
    outcome.recordsTotal = records;
    if (records > 0) {
        const std::optional<ServerAddress> server = ReadServerText(form.host);
        if (!server) {
            status.SetGaugePosition(0);
            status.HideGauge();
            status.SetStatusText(std::string(kInvalidPort) + form.host);
            return outcome;
        }
        Delivery delivery;
        try {
            MailReport(form, *server, body, transports, stop, status, gauge, delivery);
        } catch (const std::exception& error) {
            if (delivery.records == 0) {
                fail(error.what());
                return outcome;
            }
            // Some mails went: their rows are named, and the labels move as far as they reach.
            TDateTime reached = lastEvent;
            for (std::size_t i = 0; i < delivery.records; ++i) {
                reached = std::max(reached, RowInstant(rows[positions[i]], settings));
            }
            outcome.mailed = true;
            outcome.partial = true;
            outcome.recordsSent = delivery.records;
            outcome.acceptedRows = {{positions.front(), positions[delivery.records - 1] + 1}};
            outcome.lastUploadText = FormatDisplayDateTime(startInstant, settings);
            outcome.lastEventText = FormatDisplayDateTime(reached, settings);
            fail(std::string(error.what()) + " (" + std::to_string(delivery.records) + " of " +
                 std::to_string(records) + " events sent)");
            return outcome;
        }
        outcome.mailed = true;
        outcome.recordsSent = records;
        outcome.acceptedRows = {{positions.front(), positions.back() + 1}};
        outcome.lastUploadText = FormatDisplayDateTime(startInstant, settings);
        outcome.lastEventText = FormatDisplayDateTime(newest, settings);
    }
    status.SetGaugePosition(100);
    status.SetStatusText(std::to_string(records) + " Events Sent");
    status.HideGauge();
    return outcome;
}

} // namespace corvane
