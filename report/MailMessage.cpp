#include "MailMessage.h"

#include "MimeEncoding.h"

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

/// A display name as a phrase: atoms as they are, other plain ASCII as a quoted string, anything
/// else as encoded words.
std::string FormatDisplayName(std::string_view name)
{
    if (!IsPlainAscii(name) || name.find("=?") != std::string_view::npos) {
        return EncodeWords(name, " ");
    }
    bool atoms = !name.empty() && name.front() != ' ' && name.back() != ' ';
    for (std::size_t i = 0; atoms && i < name.size(); ++i) {
        atoms = IsAtext(name[i]) || (name[i] == ' ' && name[i + 1] != ' ');
    }
    if (atoms) {
        return std::string(name);
    }
    std::string quoted = "\"";
    for (const char c : name) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string FormatMailbox(const MailAddress& mailbox)
{
    if (mailbox.name.empty()) {
        return mailbox.address;
    }
    return FormatDisplayName(mailbox.name) + " <" + mailbox.address + ">";
}

/// An address header, folded between mailboxes.
std::string FormatAddressHeader(std::string_view name, const std::vector<MailAddress>& list)
{
    std::string field(name);
    field += ":";
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string mailbox = FormatMailbox(list[i]);
        if (i > 0) {
            field += ",";
        }
        if (i > 0 && field.size() - lineStart + 1 + mailbox.size() > kFoldWidth) {
            field += "\r\n";
            lineStart = field.size();
        }
        field += " ";
        field += mailbox;
    }
    field += "\r\n";
    return field;
}

bool BodyIs7Bit(const std::vector<std::string>& body)
{
    for (const std::string& line : body) {
        if (line.size() > kLineLimit || !IsPlainAscii(line)) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string RenderMailMessage(const MailMessage& message)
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
    const bool sevenBit = BodyIs7Bit(message.body);
    text +=
        sevenBit ? "Content-Transfer-Encoding: 7bit\r\n" : "Content-Transfer-Encoding: quoted-printable\r\n";
    text += "\r\n";
    if (sevenBit) {
        // One growth for the whole body: a report runs to megabytes.
        std::size_t size = text.size();
        for (const std::string& line : message.body) {
            size += line.size() + 2;
        }
        text.reserve(size);
        for (const std::string& line : message.body) {
            text += line;
            text += "\r\n";
        }
    } else {
        text += EncodeQuotedPrintable(message.body);
    }
    return text;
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
