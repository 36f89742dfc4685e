#pragma once

#include "AddressList.h"

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

/// The report as a mail: headers and the record lines.
struct MailMessage
{
    std::optional<MailAddress> from; ///< no From header when absent
    std::vector<MailAddress> replyTo;
    std::vector<MailAddress> to;
    std::vector<MailAddress> cc;
    std::string subject;
    std::string mailer;            ///< X-Mailer
    std::time_t date = 0;          ///< the moment of sending
    std::string messageId;         ///< without angle brackets; no Message-ID header when empty
    std::vector<std::string> body; ///< one line each, without line ends
};

/// The message as RFC 5322 text: header fields, an empty line and the body, every line ended by
/// CRLF (not yet dot-stuffed for SMTP). A header whose value would be empty is left out. Names
/// and a subject that are not plain ASCII are written as RFC 2047 encoded words; the body goes
/// as 7bit when every line is plain ASCII and fits the 998-octet line limit, else as
/// quoted-printable, so that the message is 7-bit clean and any server carries it unchanged.
/// Header fields are folded at 78 characters where they can be, and no line passes 998 octets
/// (RFC 5322 §2.1.1): display names too long for a line go as encoded words, which fold.
/// Precondition: no text holds CR or LF, and no address is longer than kMaxMailAddressLength
/// (the caller refuses both).
std::string RenderMailMessage(const MailMessage& message);

/// A fresh Message-ID (without angle brackets) on the given domain.
std::string MakeMessageId(std::string_view domain);

} // namespace corvane
