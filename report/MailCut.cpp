// SPDX-License-Identifier: GPL-3.0-or-later
#include "MailCut.h"

#include "MailMessage.h"

#include <string_view>

namespace corvane {

namespace {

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

std::optional<std::vector<MailPart>> CutIntoMails(std::span<const std::string> lines,
                                                  std::uint64_t largestMail, const MailHeaderSource& header)
{
    std::vector<MailPart> mails;
    std::size_t next = 0;
    while (next < lines.size()) {
        const std::size_t mail = mails.size();
        const BodyLineSize head7 = HeaderSize(header(mail, true));
        std::optional<BodyLineSize> headQp; // asked for once a line needs quoted-printable

        // The mail as it stands, in both encodings: 7bit while every line allows it.
        MailPart part{next, next, true, head7.octets, head7.stuffed + kTerminator};
        std::uint64_t qpOctets = 0;
        std::uint64_t qpWire = 0;
        for (std::size_t i = next; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            if (part.sevenBit && BodyLineIs7Bit(line)) {
                const BodyLineSize size = SevenBitLineSize(line);
                if (part.wire + size.stuffed > largestMail) {
                    break;
                }
                part.octets += size.octets;
                part.wire += size.stuffed;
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
                    const BodyLineSize size = QuotedPrintableLineSize(lines[j]);
                    qpOctets += size.octets;
                    qpWire += size.stuffed;
                }
            }
            const BodyLineSize size = QuotedPrintableLineSize(line);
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
        if (part.end == part.begin) {
            return std::nullopt;
        }
        next = part.end;
        mails.push_back(part);
    }
    return mails;
}

} // namespace corvane
