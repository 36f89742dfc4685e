// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

/// One mailbox as the user wrote it.
struct MailAddress
{
    std::string name;    ///< display name, unquoted; empty when none was given
    std::string address; ///< the address itself, as typed (not validated)

    bool operator==(const MailAddress&) const = default;
};

/// Reads an address list written as RFC 5322 writes it: entries separated by commas, each either
/// a bare address (optionally with a "(comment)" taken as its name) or a display name followed by
/// the address in angle brackets. Commas inside quoted names, comments or angle brackets do not
/// separate entries. Entries without an address (blank ones, a name with empty brackets) are
/// skipped, so a blank text gives an empty list. Nothing is validated and nothing throws.
std::vector<MailAddress> ParseAddressList(std::string_view text);

/// Longest address that fits a reverse-path or forward-path: 256 octets with the angle brackets
/// (RFC 5321 §4.5.3.1.3).
inline constexpr std::size_t kMaxMailAddressLength = 254;

/// Refuses an address that cannot stand between the angle brackets of MAIL FROM or RCPT TO, or
/// of a header's mailbox: one that holds "<", ">", a blank or a control character (it would end
/// the path early and let the rest ride along as parameters of the command, or as a command of
/// its own), or that is longer than kMaxMailAddressLength (which also keeps every header line
/// under the 998-octet limit). The empty address (the null reverse-path) is accepted.
/// Throws Error("'<address>' is not a valid mail address").
void RequireMailAddress(std::string_view address);

} // namespace corvane
