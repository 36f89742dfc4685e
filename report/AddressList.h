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

} // namespace corvane
