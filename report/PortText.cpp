// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortText.h"

namespace corvane {

namespace {

// Turns the text of a port into a 32-bit signed integer, or into nothing when the text does not
// fit the form. ParsePortText skips leading blanks and picks the base by the prefix; ParseHex or
// ParseDecimal must then accept every character left. Both add up in 64 bits and check the bound
// after each digit, so a long text cannot overflow the sum.
int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::optional<std::int32_t> ParseHex(std::string_view digits)
{
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : digits) {
        const int digit = HexDigitValue(c);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<std::uint64_t>(digit);
        if (value > 0xFFFF'FFFFu) {
            return std::nullopt;
        }
    }
    // A hexadecimal number fills all 32 bits, so the top bit makes it negative.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

std::optional<std::int32_t> ParseDecimal(std::string_view text)
{
    bool negative = false;
    // Only one sign is taken off, so "+-5" fails at the "-".
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    // The negative side reaches one further: "-2147483648" passes and "2147483648" does not.
    const std::int64_t limit = negative ? 2'147'483'648LL : 2'147'483'647LL;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        if (value > limit) {
            return std::nullopt;
        }
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

} // namespace

std::optional<std::int32_t> ParsePortText(std::string_view text)
{
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    // Without this test the leading "0" would send "0x19" to ParseDecimal, which fails at the "x".
    if (text.starts_with("0x") || text.starts_with("0X")) {
        return ParseHex(text.substr(2));
    }
    if (!text.empty() && (text.front() == '$' || text.front() == 'x' || text.front() == 'X')) {
        return ParseHex(text.substr(1));
    }
    // A sign before a hexadecimal prefix also ends up here, and "-$19" fails at its "$".
    return ParseDecimal(text);
}

} // namespace corvane
