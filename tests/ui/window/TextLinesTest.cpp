// Cutting copied text into the lines the loading pass reads.
#include "TextLines.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct SplitCase
{
    const char* name;
    QString text;
    std::vector<std::string> lines;
};

std::vector<std::string> split(const QString& text)
{
    const TextLines lines(text);
    return {lines.lines().begin(), lines.lines().end()};
}

TEST(TextLines, FollowsTheStringListRule)
{
    const QChar nul(u'\0');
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
    EXPECT_EQ(lines.lines()[1].data(), lines.lines()[0].data() + 7);
    EXPECT_EQ(lines.lines()[2].data(), lines.lines()[1].data() + 7);
}

} // namespace
