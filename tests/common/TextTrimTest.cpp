// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextTrim.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// Blanks go from the two ends alone, so the one inside "a b" stays, and text made up of blanks
// becomes empty.
TEST(TrimmedTest, ControlOrSpaceRemovesCodesUpTo32AtBothEnds)
{
    EXPECT_EQ(Trimmed("", IsControlOrSpace), "");
    EXPECT_EQ(Trimmed(" \t\r\n", IsControlOrSpace), "");
    EXPECT_EQ(Trimmed(" a b ", IsControlOrSpace), "a b");
    // Where plain char is signed these bytes are negative, so a signed comparison with 32 would
    // strip the letter.
    EXPECT_EQ(Trimmed("\xc3\xa9 ", IsControlOrSpace), "\xc3\xa9") << "bytes above 127 are text";
}

} // namespace
} // namespace corvane
