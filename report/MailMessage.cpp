// SPDX-License-Identifier: GPL-3.0-or-later
#include "MailMessage.h"

#include "MimeEncoding.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string_view>

namespace corvane {

namespace {

constexpr std::size_t kFoldWidth = 78;
constexpr std::size_t kLineLimit = 998;

bool IsAtext(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) {
        return true;
    }
    return std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

/// One piece of an address header that is never broken: an atom, a quoted string, an encoded
/// word, an address in angle brackets. A header may be folded at the blank before each piece.
struct HeaderPiece
{
    std::string text;
    bool encodedWord = false;
};

/// A display name as a phrase: atoms as they are, other plain ASCII as a quoted string, anything
/// else as encoded words. A quoted string too long for a line, or an atom too long for one, goes
/// as encoded words too, which can be folded between them (RFC 2047 §5), so that the decoded
/// name is exactly the one given. lineUsed counts what stands before the name on its line
/// ("Reply-To:" for the first mailbox, nothing after a fold).
void AppendDisplayName(std::vector<HeaderPiece>& pieces, std::string_view name, std::size_t lineUsed)
{
    // Room for a piece: what stands before it, the blank before it and a comma after it.
    const std::size_t pieceLimit = kFoldWidth - 2 - lineUsed;
    bool encode = !IsPlainAscii(name) || name.find("=?") != std::string_view::npos;
    if (!encode) {
        bool atoms = !name.empty() && name.front() != ' ' && name.back() != ' ';
        for (std::size_t i = 0; atoms && i < name.size(); ++i) {
            atoms = IsAtext(name[i]) || (name[i] == ' ' && name[i + 1] != ' ');
        }
        if (atoms) {
            std::vector<HeaderPiece> words;
            std::size_t start = 0;
            while (start <= name.size()) {
                const std::size_t blank = std::min(name.find(' ', start), name.size());
                words.push_back({std::string(name.substr(start, blank - start)), false});
                encode = encode || blank - start > pieceLimit;
                start = blank + 1;
            }
            if (!encode) {
                pieces.insert(pieces.end(), words.begin(), words.end());
                return;
            }
        } else {
            std::string quoted = "\"";
            for (const char c : name) {
                if (c == '"' || c == '\\') {
                    quoted += '\\';
                }
                quoted += c;
            }
            quoted += '"';
            if (quoted.size() <= pieceLimit) {
                pieces.push_back({std::move(quoted), false});
                return;
            }
            encode = true;
        }
    }
    const std::string words = EncodeWords(name, " ", lineUsed + 1);
    std::size_t start = 0;
    while (start < words.size()) {
        const std::size_t blank = std::min(words.find(' ', start), words.size());
        pieces.push_back({words.substr(start, blank - start), true});
        start = blank + 1;
    }
}

/// An address header: "Name: " and the mailboxes separated by commas, folded before a piece
/// wherever the line would pass 78 characters (RFC 5322 §2.1.1), or 76 on a line that holds an
/// encoded word (RFC 2047 §2). No piece is longer than a line, so no line comes near the limit
/// of 998 octets: addresses are at most 254 octets (checked before sending).
std::string FormatAddressHeader(std::string_view name, const std::vector<MailAddress>& list)
{
    constexpr std::size_t kEncodedLineWidth = 76;
    std::vector<HeaderPiece> pieces;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const MailAddress& mailbox = list[i];
        if (mailbox.name.empty()) {
            pieces.push_back({mailbox.address, false});
        } else {
            AppendDisplayName(pieces, mailbox.name, i == 0 ? name.size() + 1 : 0);
            pieces.push_back({"<" + mailbox.address + ">", false});
        }
        if (i + 1 < list.size()) {
            pieces.back().text += ',';
        }
    }

    std::string field(name);
    field += ":";
    std::size_t lineStart = 0;
    bool lineHasEncodedWord = false;
    bool lineHasPiece = false;
    for (const HeaderPiece& piece : pieces) {
        const bool encoded = lineHasEncodedWord || piece.encodedWord;
        const std::size_t width = encoded ? kEncodedLineWidth : kFoldWidth;
        if (lineHasPiece && field.size() - lineStart + 1 + piece.text.size() > width) {
            field += "\r\n";
            lineStart = field.size();
            lineHasEncodedWord = false;
        }
        field += ' ';
        field += piece.text;
        lineHasPiece = true;
        lineHasEncodedWord = lineHasEncodedWord || piece.encodedWord;
    }
    field += "\r\n";
    return field;
}

bool BodyIs7Bit(std::span<const std::string> body)
{
    for (const std::string& line : body) {
        if (!BodyLineIs7Bit(line)) {
            return false;
        }
    }
    return true;
}

/// How many of the text's lines start with "." (a text that begins a line).
std::size_t LinesStartingWithDot(std::string_view text)
{
    std::size_t count = text.starts_with('.') ? 1 : 0;
    for (std::size_t dot = text.find("\n."); dot != std::string_view::npos; dot = text.find("\n.", dot + 2)) {
        ++count;
    }
    return count;
}

} // namespace

bool BodyLineIs7Bit(std::string_view line)
{
    return line.size() <= kLineLimit && IsPlainAscii(line);
}

std::string RenderMailHeader(const MailMessage& message, bool sevenBit)
{
    std::string text;
    text += "Date: " + FormatRfc5322Date(message.date) + "\r\n";
    if (message.from) {
        text += FormatAddressHeader("From", {*message.from});
    }
    if (!message.replyTo.empty()) {
        text += FormatAddressHeader("Reply-To", message.replyTo);
    }
    if (!message.to.empty()) {
        text += FormatAddressHeader("To", message.to);
    }
    if (!message.cc.empty()) {
        text += FormatAddressHeader("Cc", message.cc);
    }
    if (!message.subject.empty()) {
        text += FormatUnstructuredHeader("Subject", message.subject);
    }
    if (!message.messageId.empty()) {
        text += "Message-ID: <" + message.messageId + ">\r\n";
    }
    if (!message.mailer.empty()) {
        text += FormatUnstructuredHeader("X-Mailer", message.mailer);
    }
    text += "MIME-Version: 1.0\r\n";
    text += "Content-Type: text/plain; charset=utf-8\r\n";
    text +=
        sevenBit ? "Content-Transfer-Encoding: 7bit\r\n" : "Content-Transfer-Encoding: quoted-printable\r\n";
    text += "\r\n";
    return text;
}

std::string RenderMailMessage(const MailMessage& message)
{
    return RenderMailMessage(message, message.body);
}

std::string RenderMailMessage(const MailMessage& message, std::span<const std::string> body)
{
    const bool sevenBit = BodyIs7Bit(body);
    std::string text = RenderMailHeader(message, sevenBit);
    if (sevenBit) {
        // One growth for the whole body: a report runs to megabytes.
        std::size_t size = text.size();
        for (const std::string& line : body) {
            size += line.size() + 2;
        }
        text.reserve(size);
        for (const std::string& line : body) {
            text += line;
            text += "\r\n";
        }
    } else {
        text += EncodeQuotedPrintable(std::vector<std::string>(body.begin(), body.end()));
    }
    return text;
}

BodyLineSize SevenBitLineSize(std::string_view line)
{
    const std::size_t octets = line.size() + 2;
    return {octets, octets + (line.starts_with('.') ? 1 : 0)};
}

BodyLineSize QuotedPrintableLineSize(std::string_view line)
{
    const std::string encoded = EncodeQuotedPrintable({std::string(line)});
    return {encoded.size(), encoded.size() + LinesStartingWithDot(encoded)};
}

std::string MakeMessageId(std::string_view domain)
{
    std::random_device device;
    std::uniform_int_distribution<unsigned long long> distribution;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    char unique[64];
    std::snprintf(unique, sizeof unique, "%llx.%016llx", static_cast<unsigned long long>(now),
                  distribution(device));
    std::string id = unique;
    id += "@";
    id += domain;
    return id;
}

} // namespace corvane
