// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReportMails.h"

#include "AddressList.h"
#include "Error.h"
#include "PortText.h"
#include "ReportComposition.h"
#include "Version.h"

#include <ctime>

namespace corvane {

namespace {

// Turns a filled-in send form and the measured records into what a mail submission needs: the
// server's host and port, the headers and envelope all mails share, and one message per mail of
// the cut. MakeReportHeaders does its line-break checks before it parses any address list, and its
// result is what CutReport copies into each mail. Text that must not go into a mail throws Error,
// while an unreadable port or a failed cut comes back as an empty optional, so the caller words
// that refusal.
constexpr int kDefaultSmtpPort = 25;

/// A host name that can stand on the right of a Message-ID's "@".
std::string MessageIdDomain(const std::string& hostName)
{
    // The empty test must stay first, since front() and back() are undefined on an empty string. A
    // name such as "my_pc" fails on the underscore and gives "localhost".
    const bool usable = !hostName.empty() && hostName.front() != '.' && hostName.back() != '.' &&
                        hostName.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                   "0123456789-.") == std::string::npos;
    return usable ? hostName : "localhost";
}

std::vector<std::string> Addresses(const std::vector<MailAddress>& list)
{
    std::vector<std::string> addresses;
    for (const MailAddress& mailbox : list) {
        addresses.push_back(mailbox.address);
    }
    return addresses;
}

[[noreturn]] void ThrowLineBreak(std::string_view what)
{
    throw Error(std::string(what) + " holds a line break, which cannot go into a mail");
}

} // namespace

std::optional<ServerAddress> ReadServerText(const std::string& text)
{
    ServerAddress server{text, kDefaultSmtpPort};
    // The line-break rule goes first: such a text is refused whole, whatever its port part says.
    const bool lineBreak = text.find_first_of("\r\n") != std::string::npos;
    // The split is at the first colon: "relay:587" gives the host "relay" and the port text "587".
    // Without a colon the whole text stays the host, with port 25.
    if (const std::size_t colon = text.find(':'); colon != std::string::npos && !lineBreak) {
        server.host = text.substr(0, colon);
        const std::optional<std::int32_t> number = ParsePortText(std::string_view(text).substr(colon + 1));
        if (!number) {
            return std::nullopt;
        }
        server.port = *number;
    }
    return server;
}

void RefuseLineBreaks(std::string_view text, std::string_view what)
{
    if (text.find_first_of("\r\n") != std::string_view::npos) {
        ThrowLineBreak(what);
    }
}

ReportHeaders MakeReportHeaders(const SendForm& form, bool recordsHoldLineBreak, const std::string& heloName)
{
    RefuseLineBreaks(form.host, "The SMTP server text");
    RefuseLineBreaks(form.to, "The Send To text");
    RefuseLineBreaks(form.from, "The Sent From text");
    RefuseLineBreaks(form.user, "The user name");
    RefuseLineBreaks(form.authorId, "The Author ID");
    RefuseLineBreaks(form.subjectZone, "The time-zone text");
    if (recordsHoldLineBreak) {
        ThrowLineBreak(kRecordsWhat);
    }

    ReportHeaders report;
    MailMessage& headers = report.headers;
    const std::vector<MailAddress> senders = ParseAddressList(form.from);
    // With no sender parsed, From stays unset and the envelope's sender below becomes an empty
    // string.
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

    report.envelope.from = headers.from ? headers.from->address : std::string();
    report.envelope.recipients = Addresses(headers.to);
    // The envelope decides who receives the mail, so Cc mailboxes must be added here too; without
    // the form's cc the list is empty and nothing is added.
    for (std::string& address : Addresses(headers.cc)) {
        report.envelope.recipients.push_back(std::move(address));
    }
    // A ">" or a blank would end the path early and the rest of the text would ride into MAIL
    // FROM or RCPT TO as parameters. Every Sent From address is checked, not just the envelope's:
    // Reply-To carries them all, cc or not.
    for (const MailAddress& mailbox : senders) {
        RequireMailAddress(mailbox.address);
    }
    // Cc needs no loop of its own: it is either empty or a copy of the senders checked above.
    for (const MailAddress& mailbox : headers.to) {
        RequireMailAddress(mailbox.address);
    }
    report.idDomain = MessageIdDomain(heloName);
    return report;
}

std::optional<ReportMails> CutReport(const ReportHeaders& report, const BodyLineSizes& records,
                                     std::uint64_t limit)
{
    ReportMails mails;
    const auto header = [&](std::size_t mail, bool sevenBit) {
        // A message is made only at the first call for its index. A repeated call, say with the
        // other encoding, renders the same Message-ID and Date again, so the header measured stays
        // the header kept. Indexes must arrive without gaps, as only the next one appends.
        if (mail == mails.messages.size()) {
            MailMessage& message = mails.messages.emplace_back(report.headers);
            message.messageId = MakeMessageId(report.idDomain);
            message.date = std::time(nullptr);
        }
        return RenderMailHeader(mails.messages[mail], sevenBit);
    };
    std::optional<std::vector<MailPart>> parts = CutIntoMails(records, limit, header);
    if (!parts) {
        return std::nullopt;
    }
    mails.parts = std::move(*parts);
    return mails;
}

} // namespace corvane
