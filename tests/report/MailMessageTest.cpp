// SPDX-License-Identifier: GPL-3.0-or-later
#include "MailMessage.h"

#include "MimeEncoding.h"
#include "SmtpClient.h"

#include <gtest/gtest.h>
#include <regex>

namespace corvane {
namespace {

// The complete message from which the tests start, changing just the parts they examine. It has no
// Cc, and everything in it is ASCII, so it can go out as 7bit. Body lines carry no line ends;
// rendering adds them.
MailMessage ReportMail()
{
    MailMessage message;
    message.from = MailAddress{"Corvane Reporter", "reporter@example.org"};
    // The second mailbox has an empty name, so it must be written as the bare address without
    // angle brackets.
    message.replyTo = {{"Corvane Reporter", "reporter@example.org"}, {"", "ops@example.org"}};
    message.to = {{"", "reports@dshield.example"}};
    message.subject = "FORMAT DSHIELD USERID 4711 TZ + 00:00";
    message.mailer = "Corvane";
    message.date = 1142327131; // 2006-03-14 09:05:31 UTC
    message.messageId = "1.2@host.example";
    message.body = {"2006-03-14 09:05:31 +00:00\t4711\t1\t192.0.2.7\t 80\t198.51.100.20\t445\tTCP",
                    "2006-03-14 09:05:32 +00:00\t4711\t1\t192.0.2.8\t 80\t198.51.100.20\t445\tTCP"};
    return message;
}

// Cuts at the blank line but keeps the CRLF of the last header, so a search for a header with its
// line end also works for the last one. The text must contain a blank line.
std::string Headers(const std::string& text)
{
    return text.substr(0, text.find("\r\n\r\n") + 2);
}
// Skips all four characters of the blank line's CRLF pair, so what is left starts with the first
// record.
std::string Body(const std::string& text)
{
    return text.substr(text.find("\r\n\r\n") + 4);
}

// Most searches include the CRLF on both sides, so they match a whole header line and not a part
// of a longer one.
TEST(RenderMailMessage, WritesHeadersAndRecordsWithCrlf)
{
    const std::string text = RenderMailMessage(ReportMail());
    const std::string headers = Headers(text);
    EXPECT_NE(headers.find("\r\nFrom: Corvane Reporter <reporter@example.org>\r\n"), std::string::npos)
        << headers;
    EXPECT_NE(headers.find("\r\nReply-To: Corvane Reporter <reporter@example.org>, ops@example.org\r\n"),
              std::string::npos);
    EXPECT_NE(headers.find("\r\nTo: reports@dshield.example\r\n"), std::string::npos);
    EXPECT_NE(headers.find("\r\nSubject: FORMAT DSHIELD USERID 4711 TZ + 00:00\r\n"), std::string::npos);
    EXPECT_NE(headers.find("\r\nX-Mailer: Corvane\r\n"), std::string::npos);
    EXPECT_NE(headers.find("\r\nMessage-ID: <1.2@host.example>\r\n"), std::string::npos);
    EXPECT_NE(headers.find("\r\nMIME-Version: 1.0\r\n"), std::string::npos);
    EXPECT_NE(headers.find("\r\nContent-Type: text/plain; charset=utf-8\r\n"), std::string::npos);
    EXPECT_NE(headers.find("\r\nContent-Transfer-Encoding: 7bit\r\n"), std::string::npos);
    // Checks the form of the date but not its value, because the hour and offset may depend on the
    // time zone of the machine running the test.
    EXPECT_TRUE(std::regex_search(headers, std::regex("^Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d{1,2} "
                                                      "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                                      "\\d{4} \\d\\d:\\d\\d:\\d\\d [+-]\\d{4}\r\n")))
        << headers;
    EXPECT_EQ(headers.find("Cc:"), std::string::npos);
    // Each record ends in CRLF, the last one included, and its tabs and blanks pass through
    // unchanged.
    EXPECT_EQ(Body(text), ReportMail().body[0] + "\r\n" + ReportMail().body[1] + "\r\n");
    // No bare LF anywhere.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
        }
    }
}

TEST(RenderMailMessage, LeavesOutEmptyHeaders)
{
    MailMessage message = ReportMail();
    message.from.reset();
    message.replyTo.clear();
    message.to.clear();
    message.cc.clear();
    const std::string headers = Headers(RenderMailMessage(message));
    EXPECT_EQ(headers.find("From:"), std::string::npos);
    EXPECT_EQ(headers.find("Reply-To:"), std::string::npos);
    // The leading CRLF matters, as "Reply-To:" also ends in "To:" and would match a shorter
    // search.
    EXPECT_EQ(headers.find("\r\nTo:"), std::string::npos);
    EXPECT_EQ(headers.find("Cc:"), std::string::npos);
    // The same message gets its Cc line once the list has an entry, which shows that the header
    // was left out for being empty.
    message.cc = {{"", "ops@example.org"}};
    EXPECT_NE(Headers(RenderMailMessage(message)).find("\r\nCc: ops@example.org\r\n"), std::string::npos);
}

// Three names take three forms. A comma would separate mailboxes, so that name is quoted. Zoë is
// not ASCII, so its bytes 5A 6F C3 AB become the Base64 text Wm/Dqw== in an encoded word.
// Quotation marks inside a name are escaped with backslashes.
TEST(RenderMailMessage, QuotesAndEncodesDisplayNames)
{
    MailMessage message = ReportMail();
    message.to = {
        {"Doe, Jane", "jane@example.org"}, {"Zoë", "zoe@example.org"}, {"Say \"hi\"", "hi@example.org"}};
    const std::string headers = Headers(RenderMailMessage(message));
    // The search stops at the second comma because the list may be folded right after it.
    EXPECT_NE(headers.find("To: \"Doe, Jane\" <jane@example.org>, =?UTF-8?B?Wm/Dqw==?= <zoe@example.org>,"),
              std::string::npos)
        << headers;
    EXPECT_NE(headers.find("\"Say \\\"hi\\\"\" <hi@example.org>"), std::string::npos) << headers;
}

/// Every header line, folds included, within the usual width (76 where an encoded word stands).
void ExpectFoldedHeaders(const std::string& headers)
{
    std::size_t start = 0;
    while (start < headers.size()) {
        const std::size_t end = headers.find("\r\n", start);
        const std::string line = headers.substr(start, end - start);
        const std::size_t width = line.find("=?UTF-8?B?") != std::string::npos ? 76 : 78;
        EXPECT_LE(line.size(), width) << line;
        start = end + 2;
    }
}

TEST(RenderMailMessage, FoldsLongAddressListsAndLongDisplayNames)
{
    MailMessage message = ReportMail();
    message.to.clear();
    for (int i = 0; i < 300; ++i) {
        MailAddress mailbox;
        mailbox.address = 'r';
        mailbox.address += std::to_string(i);
        mailbox.address += "@example.org";
        // Every third mailbox, starting with the first, stays a bare address, so the list mixes
        // both forms.
        if (i % 3 != 0) {
            mailbox.name = "Recipient ";
            mailbox.name += std::to_string(i);
        }
        message.to.push_back(std::move(mailbox));
    }
    message.to.push_back({std::string(2000, 'N'), "atom@example.org"});             // one long atom
    message.to.push_back({"Doe, " + std::string(1500, 'J'), "quoted@example.org"}); // a long quoted string
    // This name does have a blank to fold at, but its first word alone is far longer than a line.
    message.to.push_back({std::string(400, 'a') + " " + std::string(20, 'b'), "w@example.org"});
    std::string accented;
    for (int i = 0; i < 600; ++i) {
        // Three bytes a round, two for the letter and one for the blank, so the name reaches 1800
        // bytes and needs many encoded words.
        accented += "é ";
    }
    message.cc = {{accented, "cc@example.org"}};
    message.from = MailAddress{std::string(90, 'F') + " Reporter", "reporter@example.org"};
    // Copied after From is set, so both headers carry the long name.
    message.replyTo = {*message.from};
    const std::string headers = Headers(RenderMailMessage(message));
    ExpectFoldedHeaders(headers);
    // The names that cannot fold as they are become encoded words; the short ones stay readable.
    EXPECT_NE(headers.find(" Recipient 1 <r1@example.org>,"), std::string::npos) << headers;
    // A run of 100 letters would mean that the name was written as it is, on a line past the
    // limit.
    EXPECT_EQ(headers.find(std::string(100, 'N')), std::string::npos);
    EXPECT_EQ(headers.find(std::string(100, 'J')), std::string::npos);
    EXPECT_NE(headers.find("<quoted@example.org>,"), std::string::npos);
}

// One non-ASCII letter changes the transfer encoding from 7bit to quoted-printable, where ë
// becomes =C3=AB. The blank at the end of a line becomes =20, since blanks there can get lost on
// the way, while inner blanks and tabs stay. The leading dot is not doubled here; DotStuff does
// that.
TEST(RenderMailMessage, NonAsciiGoesEncodedAndSevenBitClean)
{
    MailMessage message = ReportMail();
    message.subject = "FORMAT DSHIELD USERID Zoë TZ + 00:00";
    message.body = {"2006-03-14 09:05:31 +00:00\tZoë\t1\t192.0.2.7\t 80\t198.51.100.20\t445\tTCP",
                    ".starts with a dot "};
    const std::string text = RenderMailMessage(message);
    EXPECT_NE(text.find("Subject: =?UTF-8?B?"), std::string::npos);
    EXPECT_NE(text.find("Content-Transfer-Encoding: quoted-printable\r\n"), std::string::npos);
    EXPECT_EQ(Body(text),
              "2006-03-14 09:05:31 +00:00\tZo=C3=AB\t1\t192.0.2.7\t 80\t198.51.100.20\t445\tTCP\r\n"
              ".starts with a dot=20\r\n");
    for (const char c : text) {
        // The cast is needed where char is signed: bytes from 0x80 up would be negative there and
        // pass the comparison.
        ASSERT_LT(static_cast<unsigned char>(c), 0x80);
    }
}

// A record of 2000 characters exceeds what a mail line may hold. It is split by soft breaks, and
// the loop undoes them to show that nothing was added or lost.
TEST(RenderMailMessage, OverlongRecordIsWrappedReversibly)
{
    MailMessage message = ReportMail();
    message.body = {std::string(2000, 'a')};
    const std::string body = Body(RenderMailMessage(message));
    std::size_t start = 0;
    std::string decoded;
    while (start < body.size()) {
        const std::size_t end = body.find("\r\n", start);
        std::string line = body.substr(start, end - start);
        EXPECT_LE(line.size(), 76u);
        // An equals sign at the end marks a soft break: it is dropped and the next line joined on.
        // Any other line end is a real one and becomes a newline, so the result must contain
        // exactly one.
        if (!line.empty() && line.back() == '=') {
            line.pop_back();
        } else {
            line += "\n";
        }
        decoded += line;
        start = end + 2;
    }
    EXPECT_EQ(decoded, std::string(2000, 'a') + "\n");
}

TEST(FormatUnstructuredHeader, FoldsLongTextAtBlanksAndKeepsEveryBlank)
{
    // With "Subject: " this comes to 114 characters, so it has to be folded. The two blanks in the
    // middle would reveal a fold that swallows or adds one.
    const std::string value =
        "FORMAT DSHIELD USERID " + std::string(30, 'x') + "  " + std::string(40, 'y') + " TZ + 00:00";
    const std::string field = FormatUnstructuredHeader("Subject", value);
    EXPECT_NE(field.find("\r\n "), std::string::npos) << field;
    // Takes off the CRLF that ends the field, so those left in the text are folds.
    std::string unfolded = field.substr(0, field.size() - 2);
    for (std::size_t at; (at = unfolded.find("\r\n")) != std::string::npos;) {
        // Removes the CRLF alone. The blank after it belongs to the value, because a fold goes in
        // front of a blank that is already there.
        unfolded.erase(at, 2);
    }
    EXPECT_EQ(unfolded, "Subject: " + value);
}

TEST(FormatUnstructuredHeader, UnbreakableOrEncodedLookingTextBecomesEncodedWords)
{
    // Plain ASCII, but a mail reader could take it for an encoded word, so it is encoded to arrive
    // unchanged.
    EXPECT_EQ(FormatUnstructuredHeader("Subject", "=?x?="), "Subject: =?UTF-8?B?PT94Pz0=?=\r\n");
    // Without a blank there is nowhere to fold, so the text is divided among encoded words, each
    // line within 76 characters.
    const std::string field = FormatUnstructuredHeader("Subject", std::string(1200, 'z'));
    std::size_t start = 0;
    while (start < field.size()) {
        const std::size_t end = field.find("\r\n", start);
        EXPECT_LE(end - start, 76u);
        start = end + 2;
    }
}

// Collects six bits per character and gives out a byte whenever eight are present. For "Zm8=", Z
// and m make 12 bits, giving 'f' with 4 left over; 8 brings them to 10, giving 'o', and the
// padding ends the loop. Old bits shift out at the top without harm. The input must contain only
// Base64 characters.
std::string Base64Decode(std::string_view text)
{
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '=') {
            break;
        }
        bits = bits << 6 | static_cast<unsigned>(kAlphabet.find(c));
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>(bits >> count & 0xFF);
        }
    }
    return out;
}

// The leading x puts the characters off a multiple of three: after it and 14 euro signs 43 bytes
// are used, so a cut at 45 would fall inside the next sign.
TEST(EncodeWords, NeverSplitsACharacter)
{
    std::string text = "x";
    for (int i = 0; i < 40; ++i) {
        text += "\u20ac"; // three bytes each: 45 bytes per word would cut one in two without care
    }
    const std::string encoded = EncodeWords(text, "\r\n ");
    std::string decoded;
    std::size_t words = 0;
    for (std::size_t at = 0; (at = encoded.find("=?UTF-8?B?", at)) != std::string::npos;) {
        ++words;
        const std::size_t end = encoded.find("?=", at + 10);
        // 75 is the limit for one encoded word, markers included. The 10 is the length of the
        // opening marker and the 2 that of the closing one.
        EXPECT_LE(end + 2 - at, 75u);
        const std::string chunk = Base64Decode(encoded.substr(at + 10, end - at - 10));
        ASSERT_FALSE(chunk.empty());
        // In UTF-8 a byte whose top two bits are 10 continues a character, so no word may begin
        // with one.
        EXPECT_NE(static_cast<unsigned char>(chunk.front()) & 0xC0, 0x80u)
            << "word starts inside a character";
        decoded += chunk;
        at = end + 2;
    }
    // The text has 1 + 40 * 3 = 121 bytes, and at 45 a word that takes at least three.
    EXPECT_GE(words, 3u);
    EXPECT_EQ(decoded, text);
}

// The inputs cover each remainder of division by three: one byte left over gives two padding
// signs, two give one, none gives no padding.
TEST(Base64Encode, MatchesRfc4648Vectors)
{
    EXPECT_EQ(Base64Encode(""), "");
    EXPECT_EQ(Base64Encode("f"), "Zg==");
    EXPECT_EQ(Base64Encode("fo"), "Zm8=");
    EXPECT_EQ(Base64Encode("foo"), "Zm9v");
    EXPECT_EQ(Base64Encode("foob"), "Zm9vYg==");
    EXPECT_EQ(Base64Encode("fooba"), "Zm9vYmE=");
    EXPECT_EQ(Base64Encode("foobar"), "Zm9vYmFy");
    std::string line = "x";
    // Adds to the string and keeps what was in it.
    AppendBase64(line, "foob");
    EXPECT_EQ(line, "xZm9vYg==");
}

// A lone dot would end the SMTP data early, so a dot at the start of a line is doubled, on the
// first line too; the one in "c.d" stays. The closing dot line is then added, after a CRLF if the
// text lacks one.
TEST(DotStuff, DoublesLeadingDotsAndEndsTheData)
{
    EXPECT_EQ(DotStuff("a\r\n.\r\n..b\r\nc.d\r\n"), "a\r\n..\r\n...b\r\nc.d\r\n.\r\n");
    EXPECT_EQ(DotStuff(".first\r\n"), "..first\r\n.\r\n");
    EXPECT_EQ(DotStuff("no end"), "no end\r\n.\r\n");
}

// Accepts any address starting with 127, IPv6 loopback with or without brackets, and localhost in
// any case. The second list holds near misses: too few or too many parts, a part above 255, a
// leading blank, and a longer name that begins with localhost.
TEST(IsLoopbackHost, KnowsTheLoopbackNames)
{
    for (const char* host : {"localhost", "LocalHost", "127.0.0.1", "127.255.3.4", "::1", "[::1]"}) {
        EXPECT_TRUE(IsLoopbackHost(host)) << host;
    }
    for (const char* host : {"", "localhost.example", "128.0.0.1", "127.0.0", "127.0.0.1.5", "127.0.0.256",
                             " 127.0.0.1", "mail.example.org", "0.0.0.0", "::2"}) {
        EXPECT_FALSE(IsLoopbackHost(host)) << host;
    }
}

} // namespace
} // namespace corvane
