// SPDX-License-Identifier: GPL-3.0-or-later
#include "SecureWipe.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

/// True when every byte of the string's buffer, the short-string buffer included, is zero.
bool BufferIsZero(const std::string& text)
{
    for (std::size_t i = 0; i < text.capacity(); ++i) {
        if (text.data()[i] != 0) {
            return false;
        }
    }
    return true;
}

TEST(SecureWipe, ClearsShortAndLongSecretsInPlace)
{
    for (std::string secret : {std::string("pw"), std::string(200, 's')}) {
        SecureWipe(secret);
        EXPECT_TRUE(secret.empty());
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
