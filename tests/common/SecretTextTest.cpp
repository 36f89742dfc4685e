// SPDX-License-Identifier: GPL-3.0-or-later
#include "SecretText.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace corvane {
namespace {

/// True when every byte of the string's buffer, the short-string buffer included, is zero (the
/// raw buffer is inspected, past the text's end).
bool BufferIsZero(const std::string& text)
{
    for (std::size_t i = 0; i < text.capacity(); ++i) {
        if (text.data()[i] != 0) {
            return false;
        }
    }
    return true;
}

TEST(WipeText, ClearsShortAndLongSecretsInPlace)
{
    std::vector<std::string> secrets;
    secrets.emplace_back("pw");
    secrets.emplace_back(200, 's');
    std::string shortened(200, 's');
    shortened.resize(3); // what the longer secret left past the end is wiped too
    secrets.push_back(std::move(shortened));
    for (std::string& secret : secrets) {
        const std::size_t capacity = secret.capacity();
        WipeText(secret);
        EXPECT_TRUE(secret.empty());
        EXPECT_EQ(secret.capacity(), capacity);
        EXPECT_TRUE(BufferIsZero(secret));
    }
}

TEST(WipedString, WipesWhatAMoveLeavesInTheSource)
{
    // A short secret is copied out of the source's own buffer by the move, not taken over.
    for (std::string source : {std::string("cGFzcw=="), std::string(100, 'p')}) {
        const std::string expected = source;
        WipedString kept(std::move(source));
        EXPECT_EQ(kept.value(), expected);
        EXPECT_TRUE(BufferIsZero(source));
    }
}

} // namespace
} // namespace corvane
