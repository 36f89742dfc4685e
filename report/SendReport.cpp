// SPDX-License-Identifier: GPL-3.0-or-later
#include "SendReport.h"

#include "AddressList.h"
#include "DateTimeText.h"
#include "Error.h"
#include "MailCut.h"
#include "MailMessage.h"
#include "PortText.h"
#include "ReportComposition.h"
#include "SmtpClient.h"
#include "Version.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <vector>

namespace corvane {

namespace {

constexpr int kDefaultSmtpPort = 25;

/// A CR or LF would end a header line or an SMTP command early and let the rest of the text be
/// read as a header or a command of its own, so such text never reaches the wire.
void RefuseLineBreaks(std::string_view text, std::string_view what)
{
    if (text.find_first_of("\r\n") != std::string_view::npos) {
        throw Error(std::string(what) + " holds a line break, which cannot go into a mail");
    }
}

/// A host name that can stand on the right of a Message-ID's "@".
std::string MessageIdDomain(const std::string& hostName)
{
    const bool usable = !hostName.empty() && hostName.front() != '.' && hostName.back() != '.' &&
                        hostName.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                   "0123456789-.") == std::string::npos;
    return usable ? hostName : "localhost";
}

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

std::vector<std::string> Addresses(const std::vector<MailAddress>& list)
{
    std::vector<std::string> addresses;
    for (const MailAddress& mailbox : list) {
        addresses.push_back(mailbox.address);
    }
    return addresses;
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
void MailReport(const SendForm& form, const std::string& host, int port, std::span<const std::string> body,
                const MailTransportFactory& transports, const SendStop* stop, StatusSink& status,
                unsigned gaugeStart, Delivery& delivery)
{
    RefuseLineBreaks(form.host, "The SMTP server text");
    RefuseLineBreaks(form.to, "The Send To text");
    RefuseLineBreaks(form.from, "The Sent From text");
    RefuseLineBreaks(form.user, "The user name");
    RefuseLineBreaks(form.authorId, "The Author ID");
    RefuseLineBreaks(form.subjectZone, "The time-zone text");
    for (const std::string& line : body) {
        RefuseLineBreaks(line, "An event");
    }

    // The headers every mail of the report carries; each mail adds its own Message-ID and Date.
    MailMessage headers;
    const std::vector<MailAddress> senders = ParseAddressList(form.from);
    if (!senders.empty()) {
        headers.from = senders.front();
    }
    headers.replyTo = senders;
    headers.to = ParseAddressList(form.to);
    if (form.cc) {
        headers.cc = senders;
    }
    headers.subject = FormatReportSubject(form.authorId, form.subjectZone);
    headers.mailer = kMailerName;

    SmtpSettings settings;
    settings.host = host;
    settings.port = port;
    settings.heloName = LocalHostName();
    if (!form.user.empty()) {
        settings.user = form.user;
        settings.password = form.password;
    }
    const std::string idDomain = MessageIdDomain(settings.heloName);

    SmtpEnvelope envelope;
    envelope.from = headers.from ? headers.from->address : std::string();
    envelope.recipients = Addresses(headers.to);
    for (std::string& address : Addresses(headers.cc)) {
        envelope.recipients.push_back(std::move(address));
    }
    // Before connecting: a ">" or a blank would end the path early and the rest of the text
    // would ride into MAIL FROM or RCPT TO as parameters. Every Sent From address is checked,
    // not just the envelope's: Reply-To carries them all, cc or not.
    for (const MailAddress& mailbox : senders) {
        RequireMailAddress(mailbox.address);
    }
    for (const MailAddress& mailbox : headers.to) {
        RequireMailAddress(mailbox.address);
    }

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
    const std::uint64_t limit = serverLimit ? capabilities.maxSize : form.largestMail;

    std::vector<MailMessage> messages;
    const auto header = [&](std::size_t mail, bool sevenBit) {
        if (mail == messages.size()) {
            MailMessage& message = messages.emplace_back(headers);
            message.messageId = MakeMessageId(idDomain);
            message.date = std::time(nullptr);
        }
        return RenderMailHeader(messages[mail], sevenBit);
    };
    const std::optional<std::vector<MailPart>> mails = CutIntoMails(body, limit, header);
    if (!mails) {
        client.Close();
        throw Error(std::string(serverLimit ? kRecordTooLargeForServer : kRecordTooLargeForSetting));
    }

    for (std::size_t i = 0; i < mails->size(); ++i) {
        const MailPart& part = (*mails)[i];
        if (stop != nullptr && stop->requested()) {
            client.Abort();
            throw Error(std::string(kSendingStopped));
        }
        const std::string rendered =
            RenderMailMessage(messages[i], body.subspan(part.begin, part.end - part.begin));
        // The cut measured every mail; a mail that came out otherwise would be refused, or worse,
        // cut short by the server.
        if (DotStuffedSize(rendered) != part.wire) {
            client.Close();
            throw Error("A report mail came out larger than it was measured");
        }
        client.SendMail(envelope, rendered);
        ++delivery.mails;
        delivery.records += part.end - part.begin;
        if (i + 1 < mails->size()) {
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
            rows, form.authorId, lastEvent, form.recordZone, settings, body, [&](std::size_t position) {
                // A long list need not be composed to its end for a report that will not go out.
                if (stop != nullptr && stop->requested()) {
                    throw CompositionStopped{};
                }
                positions.push_back(position);
                gauge = static_cast<unsigned>(position * 100 / divisor);
                status.SetGaugePosition(gauge);
            });
    } catch (const CompositionStopped&) {
        fail(kSendingStopped);
        return {};
    }

    SendOutcome outcome;
    const std::size_t records = body.size();
    outcome.recordsTotal = records;
    if (records > 0) {
        std::string host = form.host;
        int port = kDefaultSmtpPort;
        // The line-break rule goes first: such a server text is refused whole by MailReport,
        // whatever its port part says.
        const bool lineBreak = form.host.find_first_of("\r\n") != std::string::npos;
        if (const std::size_t colon = form.host.find(':'); colon != std::string::npos && !lineBreak) {
            host = form.host.substr(0, colon);
            const std::optional<std::int32_t> number =
                ParsePortText(std::string_view(form.host).substr(colon + 1));
            if (!number) {
                status.SetGaugePosition(0);
                status.HideGauge();
                status.SetStatusText("Invalid SMTP port assignment: " + form.host);
                return outcome;
            }
            port = *number;
        }
        Delivery delivery;
        try {
            MailReport(form, host, port, body, transports, stop, status, gauge, delivery);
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
