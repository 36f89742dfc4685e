// SPDX-License-Identifier: GPL-3.0-or-later
#include "MailCut.h"

#include <string_view>

namespace corvane {

namespace {

// Cuts a report's body lines greedily: each mail takes lines until the next would push its wire
// size past the limit, and that line opens the following mail. Line sizes come from a
// BodyLineSizes, header sizes from rendering the header for the mail's index. A mail starts as
// 7bit and turns to quoted-printable for good at its first line that 7bit cannot carry.
constexpr std::uint64_t kTerminator = 3; // ".\r\n"

/// The header's octets and its octets once dot-stuffed.
BodyLineSize HeaderSize(const std::string& header)
{
    BodyLineSize size{header.size(), header.size()};
    const std::string_view text(header);
    size.stuffed += text.starts_with('.') ? 1 : 0;
    for (std::size_t dot = text.find("\n."); dot != std::string_view::npos; dot = text.find("\n.", dot + 2)) {
        ++size.stuffed;
    }
    return size;
}

} // namespace

std::optional<BodyLineSize> TextLineSizes::SevenBit(std::size_t line) const
{
    const std::string& text = m_lines[line];
    return BodyLineIs7Bit(text) ? std::optional<BodyLineSize>(SevenBitLineSize(text)) : std::nullopt;
}

BodyLineSize TextLineSizes::QuotedPrintable(std::size_t line) const
{
    return QuotedPrintableLineSize(m_lines[line]);
}

std::optional<std::vector<MailPart>> CutIntoMails(std::span<const std::string> lines,
                                                  std::uint64_t largestMail, const MailHeaderSource& header)
{
    return CutIntoMails(TextLineSizes(lines), largestMail, header);
}

std::optional<std::vector<MailPart>> CutIntoMails(const BodyLineSizes& lines, std::uint64_t largestMail,
                                                  const MailHeaderSource& header)
{
    std::vector<MailPart> mails;
    std::size_t next = 0;
    const std::size_t count = lines.count();
    while (next < count) {
        const std::size_t mail = mails.size();
        const BodyLineSize head7 = HeaderSize(header(mail, true));
        std::optional<BodyLineSize> headQp; // asked for once a line needs quoted-printable

        // The mail as it stands, in both encodings: 7bit while every line allows it.
        MailPart part{next, next, true, head7.octets, head7.stuffed + kTerminator};
        std::uint64_t qpOctets = 0;
        std::uint64_t qpWire = 0;
        for (std::size_t i = next; i < count; ++i) {
            const std::optional<BodyLineSize> sevenBit = part.sevenBit ? lines.SevenBit(i) : std::nullopt;
            if (sevenBit) {
                // The wire size already counts header and terminator: with a limit of 1000, a
                // 300-octet header without leading dots and 98-character lines, it runs from 303
                // to 903 after six lines, and a seventh would make 1003.
                if (part.wire + sevenBit->stuffed > largestMail) {
                    break;
                }
                part.octets += sevenBit->octets;
                part.wire += sevenBit->stuffed;
                part.end = i + 1;
                continue;
            }
            if (part.sevenBit) {
                // The whole mail would go as quoted-printable: its lines so far are measured again.
                if (!headQp) {
                    headQp = HeaderSize(header(mail, false));
                }
                qpOctets = headQp->octets;
                qpWire = headQp->stuffed + kTerminator;
                for (std::size_t j = part.begin; j < i; ++j) {
                    const BodyLineSize size = lines.QuotedPrintable(j);
                    qpOctets += size.octets;
                    qpWire += size.stuffed;
                }
            }
            const BodyLineSize size = lines.QuotedPrintable(i);
            // Until this check passes, part keeps its 7bit sizes, so when the switch does not fit,
            // the mail ends before line i and stays 7bit.
            if (qpWire + size.stuffed > largestMail) {
                break;
            }
            qpOctets += size.octets;
            qpWire += size.stuffed;
            part.sevenBit = false;
            part.octets = qpOctets;
            part.wire = qpWire;
            part.end = i + 1;
        }
        // Not even the first line fitted. Going on would leave next where it is and loop forever,
        // so the mails cut so far are dropped too.
        if (part.end == part.begin) {
            return std::nullopt;
        }
        next = part.end;
        mails.push_back(part);
    }
    return mails;
}

} // namespace corvane
