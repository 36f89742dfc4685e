// SPDX-License-Identifier: GPL-3.0-or-later
#include "Error.h"

#include <gtest/gtest.h>
#include <vector>

namespace corvane {
namespace {

// Fills patterns through FormatText and compares the whole result. Places are filled from left to
// right; a place without an argument stays as "%s", and an argument without a place is dropped.
TEST(FormatTextTest, EachPlaceTakesTheNextArgument)
{
    struct Case
    {
        std::string_view pattern;
        std::vector<std::string_view> arguments;
        std::string text;
    };
    const Case cases[] = {
        {"Failed to set data for '%s'", {"cc"}, "Failed to set data for 'cc'"},
        {"%s, not %s",
         {"Largest mail (MiB) must be from 1 to 100", "250"},
         "Largest mail (MiB) must be from 1 to 100, not 250"},
        // An argument's own "%s" is text, not a place.
        {"'%s' is not a valid integer value", {"%s"}, "'%s' is not a valid integer value"},
        {"%s and %s", {"one"}, "one and %s"},
        {"no place", {"unused"}, "no place"},
        {"", {}, ""},
    };
    for (const Case& c : cases) {
        const auto& a = c.arguments;
        // A vector cannot be passed as a braced list, so each size is written out. A case with
        // three arguments would silently lose its third here.
        const std::string text = a.empty()       ? FormatText(c.pattern, {})
                                 : a.size() == 1 ? FormatText(c.pattern, {a[0]})
                                                 : FormatText(c.pattern, {a[0], a[1]});
        EXPECT_EQ(text, c.text) << c.pattern;
    }
}

} // namespace
} // namespace corvane
