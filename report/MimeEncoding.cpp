// SPDX-License-Identifier: GPL-3.0-or-later
#include "MimeEncoding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

namespace corvane {

namespace {

// Turns text, bytes and a time into the parts of a mail message: Base64, header fields,
// quoted-printable body lines and a date. FormatUnstructuredHeader folds a plain ASCII value at
// its blanks and hands a value it cannot write that way to EncodeWords, which cuts the UTF-8 text
// into words and passes each through Base64Encode to AppendBase64. The body encoder and the date
// formatter stand apart from that path. The functions keep no state between calls, so they need no
// order.
constexpr std::size_t kFoldWidth = 78;
constexpr std::size_t kLineLimit = 998;
constexpr std::size_t kEncodedWordLimit = 75;

/// Bytes of UTF-8 per encoded word: "=?UTF-8?B?" and "?=" leave 63 characters, that is 15 groups
/// of four base64 characters for 45 bytes.
constexpr std::size_t kEncodedWordBytes = (kEncodedWordLimit - 12) / 4 * 3;

// In UTF-8 the bytes after a character's first one have 10 as their top two bits: of 0xC3 0xA9,
// the first masks to 0xC0 and the second to 0x80.
bool IsContinuationByte(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

} // namespace

std::string Base64Encode(std::string_view bytes)
{
    std::string out;
    // The exact size, as each started group of three bytes gives four characters: 4 bytes make (4
    // + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    AppendBase64(out, bytes);
    return out;
}

// Reserves nothing itself, so out may move as it grows unless the caller has reserved the room.
// Each call pads its own end, so a text must come in one call to give one Base64 text.
void AppendBase64(std::string& out, std::string_view bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                                    static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1]))
                                        << 8 |
                                    static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[group >> 18 & 63];
        out += kAlphabet[group >> 12 & 63];
        out += kAlphabet[group >> 6 & 63];
        out += kAlphabet[group & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // The bytes missing from the last group count as zero bits, and "=" stands for the characters
    // they alone would fill: "Hi" makes the group 0x486900 and so "SGk=".
    if (rest > 0) {
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (rest == 2) {
            group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        }
        out += kAlphabet[group >> 18 & 63];
        out += kAlphabet[group >> 12 & 63];
        out += rest == 2 ? kAlphabet[group >> 6 & 63] : '=';
        out += '=';
    }
}

// CR and LF do not count as plain, so text with a line break fails; empty text passes.
bool IsPlainAscii(std::string_view text)
{
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t') || c >= 0x7F) {
            return false;
        }
    }
    return true;
}

std::string EncodeWords(std::string_view text, std::string_view separator, std::size_t firstLineUsed)
{
    std::string out;
    while (!text.empty()) {
        // A line that holds encoded words stays within 76 characters (RFC 2047), so the first
        // word leaves room for what stands before it on its line.
        std::size_t wordBytes = kEncodedWordBytes;
        if (out.empty() && firstLineUsed > 0) {
            // After "Subject: " (9 characters) the room is 76 - 9 - 12 = 55, so 13 groups carry 39
            // bytes and the line ends at 9 + 12 + 52 = 73. From 60 characters on the room stays at
            // one group, which also keeps the unsigned subtraction from wrapping.
            const std::size_t room = kEncodedWordLimit + 1 > firstLineUsed + 12 + 4
                                         ? kEncodedWordLimit + 1 - firstLineUsed - 12
                                         : 4;
            wordBytes = std::min(kEncodedWordBytes, std::max<std::size_t>(room / 4, 1) * 3);
        }
        std::size_t take = std::min(text.size(), wordBytes);
        // Back off to a character boundary so that each word decodes on its own.
        while (take < text.size() && take > 0 && IsContinuationByte(static_cast<unsigned char>(text[take]))) {
            // text[take] is the byte the next word would begin with: a cut at 45 inside a
            // character that starts at 44 moves back to 44.
            --take;
        }
        // A take of 0 would remove nothing and the loop would never end, so the word then gets its
        // full width.
        if (take == 0) {
            take = std::min(text.size(), wordBytes);
        }
        if (!out.empty()) {
            out += separator;
        }
        out += "=?UTF-8?B?";
        out += Base64Encode(text.substr(0, take));
        out += "?=";
        text.remove_prefix(take);
    }
    return out;
}

std::string FormatUnstructuredHeader(std::string_view name, std::string_view value)
{
    std::string field(name);
    field += ": ";
    if (IsPlainAscii(value) && value.find("=?") == std::string_view::npos) {
        // Fold before a blank whenever the line would grow past the usual width. Unfolding only
        // removes the CRLF, so the blanks themselves stay where they were.
        std::string folded = field;
        // Offset of the current line in folded; the size less this is the line's length without
        // its CRLF.
        std::size_t lineStart = 0;
        std::size_t longest = 0;
        std::size_t i = 0;
        while (i < value.size()) {
            std::size_t next = i + 1;
            while (next < value.size() && value[next] != ' ' && value[next] != '\t') {
                ++next;
            }
            // A folded line must hold more than blanks, so a run of blanks moves as one piece
            // with the word after it.
            const std::string_view piece = value.substr(i, next - i);
            const bool startsWithBlank = piece.front() == ' ' || piece.front() == '\t';
            const bool hasWord = piece.find_first_not_of(" \t") != std::string_view::npos;
            // There is no fold directly after "Name: ", and a word longer than the width is not
            // split but lengthens its line.
            if (startsWithBlank && hasWord && folded.size() - lineStart + piece.size() > kFoldWidth &&
                folded.size() - lineStart > (lineStart == 0 ? field.size() : 0)) {
                longest = std::max(longest, folded.size() - lineStart);
                folded += "\r\n";
                lineStart = folded.size();
            }
            folded += piece;
            i = next;
        }
        longest = std::max(longest, folded.size() - lineStart);
        // One long word can still push a line past the limit; the folded text is then dropped and
        // the value encoded below.
        if (longest <= kLineLimit) {
            return folded + "\r\n";
        }
    }
    field += EncodeWords(value, "\r\n ", field.size());
    field += "\r\n";
    return field;
}

// Each byte becomes a piece of one or three characters that moves to the next line whole, so a
// soft break never splits an "=XX". An empty line gives just its CRLF.
std::string EncodeQuotedPrintable(const std::vector<std::string>& lines)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    constexpr std::size_t kWidth = 76;
    std::string out;
    for (const std::string& line : lines) {
        std::size_t column = 0;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const auto c = static_cast<unsigned char>(line[i]);
            const bool last = i + 1 == line.size();
            std::string piece;
            // A blank that ends the line is written as "=20" or "=09", because mail systems may
            // strip trailing blanks.
            if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last)) {
                piece = static_cast<char>(c);
            } else {
                piece = {'=', kHex[c >> 4], kHex[c & 15]};
            }
            // Keep room for the "=" of a soft line break, except for the line's last piece.
            const std::size_t room = last ? kWidth : kWidth - 1;
            // A line of 76 letters needs no break, since its last may take column 76; of 77
            // letters, the 76th moves on and "=" takes its place.
            if (column + piece.size() > room) {
                out += "=\r\n";
                column = 0;
            }
            out += piece;
            column += piece.size();
        }
        out += "\r\n";
    }
    return out;
}

std::string FormatRfc5322Date(std::time_t moment)
{
    // Fixed tables, because strftime would take the names from the current locale.
    static constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    std::tm utc{};
#ifdef _WIN32
    localtime_s(&local, &moment);
    gmtime_s(&utc, &moment);
#else
    localtime_r(&moment, &local);
    gmtime_r(&moment, &utc);
#endif
    // The offset is the difference between the two calendars, in minutes.
    const auto daysFromCivil = [](const std::tm& t) {
        // Years are counted from March, so a leap day comes last and January and February belong
        // to the year before. The day the count starts from does not matter, as it cancels out in
        // the subtraction.
        long long y = t.tm_year + 1900L;
        const unsigned m = static_cast<unsigned>(t.tm_mon + 1);
        y -= m <= 2;
        const long long era = (y >= 0 ? y : y - 399) / 400;
        const auto yoe = static_cast<unsigned>(y - era * 400);
        // Days since 1 March: that day gives 0, and 1 January gives (153 * 10 + 2) / 5 = 306. The
        // -3 wraps in unsigned arithmetic and still comes out right.
        const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(t.tm_mday) - 1;
        const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + static_cast<long long>(doe);
    };
    const auto minutes = [&](const std::tm& t) {
        return daysFromCivil(t) * 1440 + t.tm_hour * 60LL + t.tm_min;
    };
    // The dates must count too: 00:30 local against 23:30 UTC on the day before is 1440 + 30 -
    // 1410 = 60, written +0100.
    const long long offset = minutes(local) - minutes(utc);
    // The sign is printed on its own, so that -30 minutes reads -0030 although its hours are 0.
    const long long absOffset = offset < 0 ? -offset : offset;
    char text[64];
    // A leap second (60) is written as 59.
    std::snprintf(text, sizeof text, "%s, %d %s %04d %02d:%02d:%02d %c%02lld%02lld", kDays[local.tm_wday % 7],
                  local.tm_mday, kMonths[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour,
                  local.tm_min, std::min(local.tm_sec, 59), offset < 0 ? '-' : '+', absOffset / 60,
                  absOffset % 60);
    return text;
}

} // namespace corvane
