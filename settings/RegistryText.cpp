// SPDX-License-Identifier: GPL-3.0-or-later
#include "RegistryText.h"

#include "Error.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

namespace corvane::registry_text {
namespace {

// Converts stored values to registry-export text and back. Serialize writes one line per value, as
// quoted text, a dword or hex bytes, so that type and data survive the round trip. Parse goes
// through the text line by line and gives each line to a LineParser, whose position moves over
// name, equals sign and data in turn. The header must come first, then the key line, then the
// values; blank lines and lines starting with a semicolon are passed over. A malformed line ends
// the parse with an Error, so a partial list is never returned.
bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7f;
}

/// A REG_SZ that reads back from quotes byte for byte: printable text and exactly one NUL, last.
bool IsPlainText(const StoredValue& value)
{
    // The empty check comes first because back() here and end() - 1 below need at least one byte.
    if (value.type != ValueType::String || value.data.empty() || value.data.back() != 0)
        return false;
    // NUL counts as a control character, so an embedded one sends the value to the hex form. Bytes
    // from 0x80 up pass, and a lone NUL passes too and is written as "".
    return std::none_of(value.data.begin(), value.data.end() - 1,
                        [](std::uint8_t c) { return IsControl(c); });
}

void AppendQuoted(std::string& out, std::string_view text)
{
    out += '"';
    for (const char c : text) {
        // Quoted() accepts a backslash only before these two characters, so both sides must change
        // together. The text a\b is written as a\\b.
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
}

void AppendHex(std::string& out, const std::vector<std::uint8_t>& data)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i)
            out += ',';
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 0xf];
    }
}

std::string AsciiLower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

/// Reads the lines of a file one at a time and tells where a problem is.
class LineParser
{
public:
    LineParser(std::string_view line, std::size_t number) : m_line(line), m_number(number) {}

    [[noreturn]] void Fail(std::string_view what) const
    {
        throw Error("line " + std::to_string(m_number) + ": " + std::string(what));
    }

    bool AtEnd() const { return m_pos == m_line.size(); }
    // Moves past the literal only on a full match; on a mismatch the position stays put, which
    // lets Parse try one value form after another.
    bool Take(std::string_view literal)
    {
        if (m_line.substr(m_pos, literal.size()) != literal)
            return false;
        m_pos += literal.size();
        return true;
    }

    std::string Quoted()
    {
        if (!Take("\""))
            Fail("a quoted name or text was expected");
        std::string text;
        while (m_pos < m_line.size()) {
            const char c = m_line[m_pos++];
            if (c == '"')
                return text;
            if (c == '\\') {
                // The end check guards the read of the next character when a backslash closes the
                // line.
                if (m_pos == m_line.size() || (m_line[m_pos] != '\\' && m_line[m_pos] != '"'))
                    Fail("an unknown escape in a quoted text");
                text += m_line[m_pos++];
            } else if (IsControl(static_cast<unsigned char>(c))) {
                Fail("a control character in a quoted text");
            } else {
                text += c;
            }
        }
        Fail("a quoted text does not end");
    }

    std::uint32_t HexNumber(std::size_t maxDigits)
    {
        std::uint32_t number = 0;
        std::size_t digits = 0;
        // Reads up to one digit more than allowed, so that an overlong number is noticed: with a
        // limit of 8, a ninth digit makes the count 9 and fails below.
        while (m_pos < m_line.size() && digits < maxDigits + 1) {
            const char c = m_line[m_pos];
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0)
                break;
            number = number * 16 + static_cast<std::uint32_t>(digit);
            ++digits;
            ++m_pos;
        }
        if (digits == 0 || digits > maxDigits)
            Fail("a hexadecimal number was expected");
        return number;
    }

    std::vector<std::uint8_t> HexBytes()
    {
        std::vector<std::uint8_t> data;
        // Nothing after the prefix is a valid value of zero bytes, which is what AppendHex leaves
        // for empty data.
        if (AtEnd())
            return data;
        do {
            const std::size_t start = m_pos;
            const std::uint32_t byte = HexNumber(2);
            // HexNumber(2) also accepts a single digit, so the distance moved is checked: "1,02"
            // is refused. A trailing comma fails as well, since the next round finds no digit.
            if (m_pos - start != 2)
                Fail("bytes are written as two hexadecimal digits each");
            data.push_back(static_cast<std::uint8_t>(byte));
        } while (Take(","));
        return data;
    }

private:
    std::string_view m_line;
    std::size_t m_number;
    std::size_t m_pos = 0;
};

} // namespace

bool IsStorableName(std::string_view name)
{
    return !name.empty() && std::none_of(name.begin(), name.end(),
                                         [](char c) { return IsControl(static_cast<unsigned char>(c)); });
}

std::string Serialize(const std::vector<StoredValue>& values)
{
    std::string out;
    out += kHeader;
    out += "\n\n";
    out += kKeyLine;
    out += '\n';
    for (const StoredValue& value : values) {
        AppendQuoted(out, value.name);
        out += '=';
        if (IsPlainText(value)) {
            // Leaves out the closing NUL, which Parse adds again.
            AppendQuoted(out, std::string_view(reinterpret_cast<const char*>(value.data.data()),
                                               value.data.size() - 1));
        } else if (value.type == ValueType::Dword && value.data.size() == 4) {
            // The bytes are little-endian: 78 56 34 12 becomes dword:12345678. The top byte is
            // widened to unsigned first, because shifting a promoted int by 24 could reach its
            // sign bit.
            const std::uint32_t number = value.data[0] | value.data[1] << 8 | value.data[2] << 16 |
                                         static_cast<std::uint32_t>(value.data[3]) << 24;
            char text[16];
            std::snprintf(text, sizeof text, "dword:%08x", number);
            out += text;
        } else if (value.type == ValueType::Binary) {
            out += "hex:";
            AppendHex(out, value.data);
        } else {
            // Takes whatever the forms above cannot hold, such as a String without its NUL or a
            // Dword of 3 bytes. The type number goes into the parentheses in hexadecimal.
            char text[24];
            std::snprintf(text, sizeof text, "hex(%x):", static_cast<unsigned>(value.type));
            out += text;
            AppendHex(out, value.data);
        }
        out += '\n';
    }
    return out;
}

std::vector<StoredValue> Parse(std::string_view text)
{
    std::vector<StoredValue> values;
    std::unordered_set<std::string> names;
    bool seenHeader = false;
    bool seenKey = false;
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        // The last line may lack its newline; the rest of the text is then consumed, which ends
        // the loop.
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        ++number;
        // Accepts files with CRLF line ends; a carriage return left in place would make the header
        // comparison fail.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        LineParser parser(line, number);
        if (line.empty() || line.front() == ';')
            continue;
        if (!seenHeader) {
            if (line != kHeader)
                parser.Fail("the file does not start with \"" + std::string(kHeader) + "\"");
            seenHeader = true;
            continue;
        }
        if (!seenKey) {
            if (line != kKeyLine)
                parser.Fail("the key line " + std::string(kKeyLine) + " was expected");
            seenKey = true;
            continue;
        }
        StoredValue value;
        value.name = parser.Quoted();
        // Quoted() has already refused control characters, so only an empty name can fail here.
        if (!IsStorableName(value.name))
            parser.Fail("an empty value name");
        if (!parser.Take("="))
            parser.Fail("\"=\" was expected after the value name");
        if (parser.Take("dword:")) {
            const std::uint32_t dword = parser.HexNumber(8);
            value.type = ValueType::Dword;
            value.data = {static_cast<std::uint8_t>(dword), static_cast<std::uint8_t>(dword >> 8),
                          static_cast<std::uint8_t>(dword >> 16), static_cast<std::uint8_t>(dword >> 24)};
        } else if (parser.Take("hex:")) {
            value.type = ValueType::Binary;
            value.data = parser.HexBytes();
        } else if (parser.Take("hex(")) {
            value.type = static_cast<ValueType>(parser.HexNumber(8));
            if (!parser.Take("):"))
                parser.Fail("\"):\" was expected after the value type");
            value.data = parser.HexBytes();
        } else {
            const std::string quoted = parser.Quoted();
            value.type = ValueType::String;
            value.data.assign(quoted.begin(), quoted.end());
            value.data.push_back(0);
        }
        if (!parser.AtEnd())
            parser.Fail("unexpected text after the value");
        // Names are compared in lower case, so "CC" after "cc" is a duplicate, while the stored
        // name keeps its spelling.
        if (!names.insert(AsciiLower(value.name)).second)
            parser.Fail("the value \"" + value.name + "\" is given twice");
        values.push_back(std::move(value));
    }
    // Without a header no value line can have been accepted, so a text of only blank lines and
    // comments is an empty key, not an error.
    if (seenHeader && !seenKey)
        throw Error("the key line " + std::string(kKeyLine) + " is missing");
    return values;
}

} // namespace corvane::registry_text
