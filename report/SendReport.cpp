#include "SendReport.h"

#include "AddressList.h"
#include "DateTimeText.h"
#include "Error.h"
#include "MailMessage.h"
#include "PortText.h"
#include "ReportComposition.h"
#include "SmtpClient.h"
#include "Version.h"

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

/// Builds the mail from the form and the records and hands it to the server. Throws on every
/// failure before the server has accepted the message.
void MailReport(const SendForm& form, const std::string& host, int port, std::vector<std::string> body,
                const MailTransportFactory& transports, const SendStop* stop)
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

    MailMessage message;
    const std::vector<MailAddress> senders = ParseAddressList(form.from);
    if (!senders.empty()) {
        message.from = senders.front();
    }
    message.replyTo = senders;
    message.to = ParseAddressList(form.to);
    if (form.cc) {
        message.cc = senders;
    }
    message.subject = FormatReportSubject(form.authorId, form.subjectZone);
    message.mailer = kMailerName;
    // The records move into the message: a report can run to megabytes.
    message.body = std::move(body);

    SmtpSettings settings;
    settings.host = host;
    settings.port = port;
    settings.heloName = LocalHostName();
    if (!form.user.empty()) {
        settings.user = form.user;
        settings.password = form.password;
    }
    message.messageId = MakeMessageId(MessageIdDomain(settings.heloName));
    message.date = std::time(nullptr);

    SmtpEnvelope envelope;
    envelope.from = message.from ? message.from->address : std::string();
    envelope.recipients = Addresses(message.to);
    for (std::string& address : Addresses(message.cc)) {
        envelope.recipients.push_back(std::move(address));
    }
    // Before connecting: a ">" or a blank would end the path early and the rest of the text
    // would ride into MAIL FROM or RCPT TO as parameters. Every Sent From address is checked,
    // not just the envelope's: Reply-To carries them all, cc or not.
    for (const MailAddress& mailbox : senders) {
        RequireMailAddress(mailbox.address);
    }
    for (const MailAddress& mailbox : message.to) {
        RequireMailAddress(mailbox.address);
    }

    if (!transports) {
        throw Error("No mail transport is available");
    }
    const std::string rendered = RenderMailMessage(message);
    ThrowIfStopped(stop);
    const std::unique_ptr<MailTransport> transport = transports();
    if (!transport) {
        throw Error("No mail transport is available");
    }
    transport->setStop(stop);
    SmtpClient(*transport).Send(settings, envelope, rendered);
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
    status.ShowGauge();
    status.SetGaugePosition(0);
    const TDateTime lastEvent = ReadInstantLabel(form.lastEventText, settings);
    const std::size_t divisor = rows.size() + 20;
    status.SetStatusText("Sending Events");
    TDateTime newest = 0;
    try {
        newest = ComposeReport(
            rows, form.authorId, lastEvent, form.recordZone, settings, body, [&](std::size_t position) {
                // A long list need not be composed to its end for a report that will not go out.
                if (stop != nullptr && stop->requested()) {
                    throw CompositionStopped{};
                }
                status.SetGaugePosition(static_cast<unsigned>(position * 100 / divisor));
            });
    } catch (const CompositionStopped&) {
        fail(kSendingStopped);
        return {};
    }

    SendOutcome outcome;
    const std::size_t records = body.size();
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
        try {
            MailReport(form, host, port, std::move(body), transports, stop);
        } catch (const std::exception& error) {
            fail(error.what());
            return outcome;
        }
        outcome.mailed = true;
        outcome.lastUploadText = FormatDisplayDateTime(startInstant, settings);
        outcome.lastEventText = FormatDisplayDateTime(newest, settings);
    }
    status.SetGaugePosition(100);
    status.SetStatusText(std::to_string(records) + " Events Sent");
    status.HideGauge();
    return outcome;
}

} // namespace corvane
