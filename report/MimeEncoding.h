// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

/// Base64 of the bytes (RFC 4648, with padding, no line breaks).
std::string Base64Encode(std::string_view bytes);

/// Appends the Base64 of the bytes to out, in place: a secret's encoding then lives only where
/// the caller keeps (and wipes) it.
void AppendBase64(std::string& out, std::string_view bytes);

/// True when the text can stand in a header or a 7bit body as it is: printable ASCII and TAB.
bool IsPlainAscii(std::string_view text);

/// RFC 2047 "B" encoded words for UTF-8 text, each at most 75 characters and never splitting a
/// character, joined by the separator (a blank, or CRLF and a blank to fold). firstLineUsed is
/// the number of characters before the first word on its line, which that word makes room for.
std::string EncodeWords(std::string_view text, std::string_view separator, std::size_t firstLineUsed = 0);

/// A complete unstructured header field ("Name: value" with its CRLF), folded at blanks to keep
/// lines short. A value that is not plain ASCII, that holds "=?" (which a reader would take for
/// an encoded word), or that cannot be folded under 998 octets is written as encoded words, so
/// that every reader gets back exactly the text given.
std::string FormatUnstructuredHeader(std::string_view name, std::string_view value);

/// The body lines as quoted-printable text (RFC 2045): every line ends in CRLF, no encoded line
/// is longer than 76 characters, and the decoded lines are exactly the given ones.
std::string EncodeQuotedPrintable(const std::vector<std::string>& lines);

/// The date-time of a moment as RFC 5322 writes it, in local time with its offset:
/// "Wed, 16 Dec 2026 15:55:58 +0100". Day and month names are always English.
std::string FormatRfc5322Date(std::time_t moment);

} // namespace corvane
