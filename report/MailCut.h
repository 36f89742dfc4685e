// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvane {

/// One mail of a report cut to a size limit: the body lines [begin, end) of the whole report.
struct MailPart
{
    std::size_t begin = 0;
    std::size_t end = 0;
    bool sevenBit = true;     ///< the body goes as 7bit (else quoted-printable), as RenderMailMessage chooses
    std::uint64_t octets = 0; ///< the rendered message's size (RFC 1870's message size)
    std::uint64_t wire = 0;   ///< what DATA puts on the wire: dot-stuffed, with the terminating ".\r\n"
};

/// The rendered header (fields and the empty line) of the mail-th mail of the report, for a 7bit
/// or a quoted-printable body. Called at most twice per mail, in mail order; both calls of one
/// mail must describe the same message.
using MailHeaderSource = std::function<std::string(std::size_t mail, bool sevenBit)>;

/// Cuts the body lines, in order and at line boundaries, into the fewest consecutive mails of
/// which none puts more than largestMail octets on the wire (header, dot-stuffed body and the
/// terminating "." line: a server that counts any of them, RFC 1870 or not, takes the mail).
/// Every line goes into exactly one mail. Returns nullopt, having cut nothing, when a single line
/// with its mail's header would pass the limit. No lines give no mails.
std::optional<std::vector<MailPart>> CutIntoMails(std::span<const std::string> lines,
                                                  std::uint64_t largestMail, const MailHeaderSource& header);

} // namespace corvane
