// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MailMessage.h"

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

    bool operator==(const MailPart&) const = default;
};

/// The body lines as the cut sees them: how many there are and what each adds to a mail. A
/// source may know a line's sizes without holding its text (a preview of a million records
/// measures them from the rows).
class BodyLineSizes
{
public:
    virtual ~BodyLineSizes() = default;

    virtual std::size_t count() const = 0;
    /// The line's size in a 7bit body (SevenBitLineSize), or nothing when the line cannot go as
    /// 7bit (BodyLineIs7Bit is false).
    virtual std::optional<BodyLineSize> SevenBit(std::size_t line) const = 0;
    /// The line's size in a quoted-printable body (QuotedPrintableLineSize). Asked only once a
    /// mail meets a line that cannot go as 7bit: of that line, the mail's lines before it and
    /// the lines after it in that mail.
    virtual BodyLineSize QuotedPrintable(std::size_t line) const = 0;
};

/// The sizes of lines held as texts.
class TextLineSizes final : public BodyLineSizes
{
public:
    explicit TextLineSizes(std::span<const std::string> lines) : m_lines(lines) {}

    std::size_t count() const override { return m_lines.size(); }
    std::optional<BodyLineSize> SevenBit(std::size_t line) const override;
    BodyLineSize QuotedPrintable(std::size_t line) const override;

private:
    std::span<const std::string> m_lines;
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
std::optional<std::vector<MailPart>> CutIntoMails(const BodyLineSizes& lines, std::uint64_t largestMail,
                                                  const MailHeaderSource& header);

/// The same cut of lines held as texts.
std::optional<std::vector<MailPart>> CutIntoMails(std::span<const std::string> lines,
                                                  std::uint64_t largestMail, const MailHeaderSource& header);

} // namespace corvane
