// SPDX-License-Identifier: GPL-3.0-or-later
#include "AddressList.h"

#include "Error.h"
#include "TextTrim.h"

#include <cstddef>

namespace corvane {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text)
{
    return Trimmed(text, IsBlank);
}

/// Walks an entry the way RFC 5322 reads it, so that the caller can act only on characters that
/// stand outside quoted strings and comments.
class Scanner
{
public:
    explicit Scanner(std::string_view text) : m_text(text) {}

    /// Position of the first character c (from `from` on) that is outside quotes and comments,
    /// or npos.
    std::size_t findOutside(char c, std::size_t from = 0) const
    {
        bool quoted = false;
        int commentDepth = 0;
        for (std::size_t i = from; i < m_text.size(); ++i) {
            const char ch = m_text[i];
            if ((quoted || commentDepth > 0) && ch == '\\') {
                ++i; // the escaped character never ends anything
                continue;
            }
            if (quoted) {
                quoted = ch != '"';
                continue;
            }
            if (commentDepth > 0) {
                commentDepth += ch == '(' ? 1 : ch == ')' ? -1 : 0;
                continue;
            }
            if (ch == c) {
                return i;
            }
            if (ch == '"') {
                quoted = true;
            } else if (ch == '(') {
                commentDepth = 1;
            }
        }
        return std::string_view::npos;
    }

private:
    std::string_view m_text;
};

/// A display name that is one quoted string loses its quotes and escapes.
std::string UnquoteName(std::string_view name)
{
    name = Trim(name);
    if (name.size() < 2 || name.front() != '"' || name.back() != '"') {
        return std::string(name);
    }
    std::string result;
    for (std::size_t i = 1; i + 1 < name.size(); ++i) {
        if (name[i] == '\\' && i + 2 < name.size()) {
            ++i;
        } else if (name[i] == '"') {
            return std::string(name); // more than one quoted string: keep the text as typed
        }
        result += name[i];
    }
    return result;
}

/// A bare address may carry comments; the first one names the mailbox.
MailAddress ParseBareAddress(std::string_view entry)
{
    MailAddress mailbox;
    std::string address;
    std::size_t i = 0;
    while (i < entry.size()) {
        const std::size_t open = Scanner(entry).findOutside('(', i);
        address += entry.substr(i, open == std::string_view::npos ? std::string_view::npos : open - i);
        if (open == std::string_view::npos) {
            break;
        }
        // Find the matching parenthesis, honouring nesting and escapes.
        int depth = 0;
        std::size_t close = open;
        for (; close < entry.size(); ++close) {
            if (entry[close] == '\\') {
                ++close;
            } else if (entry[close] == '(') {
                ++depth;
            } else if (entry[close] == ')' && --depth == 0) {
                break;
            }
        }
        if (mailbox.name.empty()) {
            const std::size_t end = close < entry.size() ? close : entry.size();
            mailbox.name = std::string(Trim(entry.substr(open + 1, end - open - 1)));
        }
        i = close < entry.size() ? close + 1 : entry.size();
    }
    mailbox.address = std::string(Trim(address));
    return mailbox;
}

MailAddress ParseEntry(std::string_view entry)
{
    const Scanner scanner(entry);
    const std::size_t open = scanner.findOutside('<');
    if (open == std::string_view::npos) {
        return ParseBareAddress(entry);
    }
    const std::size_t close = entry.find('>', open + 1);
    MailAddress mailbox;
    mailbox.name = UnquoteName(entry.substr(0, open));
    mailbox.address = std::string(Trim(
        entry.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1)));
    return mailbox;
}

} // namespace

std::vector<MailAddress> ParseAddressList(std::string_view text)
{
    std::vector<MailAddress> list;
    while (true) {
        // A comma inside angle brackets belongs to the address (a source route), so scan past
        // a bracketed part before looking for the separator.
        const Scanner scanner(text);
        std::size_t comma = scanner.findOutside(',');
        const std::size_t open = scanner.findOutside('<');
        if (open != std::string_view::npos && comma != std::string_view::npos && open < comma) {
            const std::size_t close = text.find('>', open + 1);
            comma =
                close == std::string_view::npos ? std::string_view::npos : scanner.findOutside(',', close);
        }
        const std::string_view entry = Trim(text.substr(0, comma));
        if (!entry.empty()) {
            MailAddress mailbox = ParseEntry(entry);
            if (!mailbox.address.empty()) {
                list.push_back(std::move(mailbox));
            }
        }
        if (comma == std::string_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
    }
    return list;
}

void RequireMailAddress(std::string_view address)
{
    bool valid = address.size() <= kMaxMailAddressLength;
    for (std::size_t i = 0; valid && i < address.size(); ++i) {
        const auto c = static_cast<unsigned char>(address[i]);
        valid = c > ' ' && c != 0x7F && c != '<' && c != '>';
    }
    if (!valid) {
        throw Error(FormatText("'%s' is not a valid mail address", {address}));
    }
}

} // namespace corvane
