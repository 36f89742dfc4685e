// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AddressList.h"

#include <cstddef>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

/// The same message with the given body lines in place of message.body, which is not read: one
/// mail of a report cut into several is written straight from the composed records.
std::string RenderMailMessage(const MailMessage& message, std::span<const std::string> body);

/// True when the body line can go as 7bit: plain ASCII within the 998-octet line limit. A body
/// goes as 7bit when all its lines can, else as quoted-printable.
bool BodyLineIs7Bit(std::string_view line);

/// The header fields and the empty line after them, exactly as RenderMailMessage begins a message
/// whose body goes as 7bit (sevenBit) or as quoted-printable.
std::string RenderMailHeader(const MailMessage& message, bool sevenBit);

/// What one body line adds to a rendered message: its octets with the CRLF (octets), and what it
/// adds once dot-stuffed for SMTP (stuffed: one more for each of its lines that starts with
/// "."). Lines add up: the body's sizes are the sums of its lines' sizes.
struct BodyLineSize
{
    std::size_t octets = 0;
    std::size_t stuffed = 0;
};

/// The line's size in a 7bit body. Precondition: BodyLineIs7Bit(line).
BodyLineSize SevenBitLineSize(std::string_view line);

/// The line's size in a quoted-printable body.
BodyLineSize QuotedPrintableLineSize(std::string_view line);

/// A fresh Message-ID (without angle brackets) on the given domain.
std::string MakeMessageId(std::string_view domain);

} // namespace corvane
