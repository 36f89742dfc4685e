// SPDX-License-Identifier: GPL-3.0-or-later
// Cutting copied text into the lines the loading pass reads.
#include "TextLines.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Line cutting is checked from text and from raw bytes. A table fixes where lines begin and end,
// the pointer checks show that the lines are views into one buffer, the byte cases are compared
// with the same content decoded to text, and a long input uses carriage returns alone.
struct SplitCase
{
    // Printed only when the case fails, to tell which row of the table it was.
    const char* name;
    QString text;
    std::vector<std::string> lines;
};

// Returns copies, since the lines are views and the local TextLines is gone once the function
// returns.
std::vector<std::string> split(const QString& text)
{
    const TextLines lines(text);
    return {lines.lines().begin(), lines.lines().end()};
}

TEST(TextLines, FollowsTheStringListRule)
{
    // Appended as a character, because a QString built from a plain literal would stop at a NUL
    // inside it.
    const QChar nul(u'\0');
    // Only CR directly followed by LF counts as a pair. In "a\r\r\nb" the first CR is a break
    // alone and the CR LF is the second, leaving one empty line between a and b. "a\n\rb" gives
    // the same lines, as LF and CR in that order do not pair.
    const std::vector<SplitCase> cases = {
        {"empty text gives no lines", QString(), {}},
        {"one line without a break", "a", {"a"}},
        {"CR LF is one break, the final one adds nothing", "a\r\nb\r\n", {"a", "b"}},
        {"LF alone", "a\nb", {"a", "b"}},
        {"CR alone", "a\rb\r", {"a", "b"}},
        {"LF LF leaves an empty line between", "a\n\nb", {"a", "", "b"}},
        {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
        {"CR CR LF is two breaks", "a\r\r\nb", {"a", "", "b"}},
        {"a lone break is one empty line", "\n", {""}},
        {"leading break keeps an empty first line", "\r\na", {"", "a"}},
        {"blanks stay", " a \n ", {" a ", " "}},
        {"NUL ends the text", QString("a\nb") + nul + "c\nd", {"a", "b"}},
        {"NUL first gives nothing", QString(nul) + "a", {}},
        {"non-ASCII as UTF-8",
         QString::fromUtf8("Zürich\n東京"),
         {"Z\xc3\xbcrich", "\xe6\x9d\xb1\xe4\xba\xac"}},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(split(c.text), c.lines) << c.name;
    }
}

TEST(TextLines, ViewsShareOneBuffer)
{
    const TextLines lines(QStringLiteral("first\r\nsecond\nthird"));
    ASSERT_EQ(lines.lines().size(), 3U);
    // "first" is 5 bytes and its CR LF 2, so the second line starts 7 bytes on. "second" is 6
    // bytes and its LF 1, which makes 7 again.
    EXPECT_EQ(lines.lines()[1].data(), lines.lines()[0].data() + 7);
    EXPECT_EQ(lines.lines()[2].data(), lines.lines()[1].data() + 7);
}

// The decoded text serves as the expected result, so no lines are written out here. Arrays with a
// NUL inside are given their length, since the plain constructor would stop at it.
TEST(TextLines, BytesGiveTheLinesOfTheirText)
{
    // A clipboard's UTF-8 bytes must give exactly the lines their text gives, malformed bytes
    // included (the text has replacement characters there).
    const std::vector<QByteArray> cases = {
        QByteArray(),
        "a\r\nb\r\n",
        "a\n\rb\r\r\nc\rd",
        QByteArray("a\nb\0c\nd", 7),
        QByteArray("\0a", 2),
        "Z\xc3\xbcrich\n\xe6\x9d\xb1\xe4\xba\xac\r\n\xf0\x9f\x94\xa5",
        "\xef\xbb\xbf"
        "first line after a byte order mark\nsecond",
        "lone continuation \x80 byte\r\nnext",
        "overlong \xc0\xaf slash\n",
        "surrogate \xed\xa0\x80 half\n",
        "above U+10FFFF \xf4\x90\x80\x80\n",
        "truncated \xe6\x9d",
        "noncharacters \xef\xbf\xbe \xef\xb7\x90\n",
        "Latin-1 caf\xe9\r\n",
        QByteArray("invalid \xff then NUL \0 rest", 25),
    };
    for (const QByteArray& bytes : cases) {
        const TextLines fromBytes(bytes);
        const TextLines fromText(QString::fromUtf8(bytes));
        EXPECT_EQ(std::vector<std::string>(fromBytes.lines().begin(), fromBytes.lines().end()),
                  std::vector<std::string>(fromText.lines().begin(), fromText.lines().end()))
            << bytes.toStdString();
    }
    // Well-formed bytes are not copied: the lines point into them.
    const QByteArray shared("first\r\nsecond");
    // The array is a named variable because it must outlive the views into it, and its address is
    // compared below.
    const TextLines lines(shared);
    ASSERT_EQ(lines.lines().size(), 2U);
    EXPECT_EQ(lines.lines()[0].data(), shared.constData());
}

// With no LF anywhere, a splitter that looked for the next LF anew at each line would scan to the
// end 200000 times over a million bytes. The final CR adds no empty line, so the count equals the
// number of breaks.
TEST(TextLines, TextBrokenByCarriageReturnsAloneIsSplitInOnePass)
{
    QByteArray bytes;
    for (int i = 0; i < 200000; ++i) {
        bytes += "line\r";
    }
    const TextLines lines(bytes);
    EXPECT_EQ(lines.lines().size(), 200000U);
}

} // namespace
