// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortText.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// Lists port texts with the number ParsePortText must read from each, or nullopt where it must
// refuse; one parameterised test runs through them all.
struct PortCase
{
    const char* text;
    std::optional<std::int32_t> port;
};

class PortTextTable : public ::testing::TestWithParam<PortCase>
{
};

TEST_P(PortTextTable, ReadsOrRefuses)
{
    // An optional holding 0 differs from nullopt, so "0" being read and "" being refused stay
    // distinct.
    EXPECT_EQ(ParsePortText(GetParam().text), GetParam().port) << "text: '" << GetParam().text << "'";
}

// Values cover 32 bits, not just valid ports. Hexadecimal digits are taken as a bit pattern, so
// $FFFFFFFF is -1, and leading zeros do not count towards the width. A sign goes only with
// decimal, and blanks may lead but not follow.
INSTANTIATE_TEST_SUITE_P(
    Texts, PortTextTable,
    ::testing::Values(
        // decimal
        PortCase{"25", 25}, PortCase{"587", 587}, PortCase{"  2525", 2525}, PortCase{"+25", 25},
        PortCase{"-25", -25}, PortCase{"0", 0}, PortCase{"0025", 25}, PortCase{"2147483647", 2147483647},
        PortCase{"-2147483648", INT32_MIN}, PortCase{"2147483648", std::nullopt},
        PortCase{"-2147483649", std::nullopt}, PortCase{"99999999999999999999", std::nullopt},
        // hexadecimal
        PortCase{"$19", 25}, PortCase{"x19", 25}, PortCase{"X19", 25}, PortCase{"0x19", 25},
        PortCase{"0X1b", 27}, PortCase{" $aBc", 0xABC}, PortCase{"$7FFFFFFF", INT32_MAX},
        PortCase{"$FFFFFFFF", -1}, PortCase{"$80000000", INT32_MIN}, PortCase{"$000000019", 25},
        PortCase{"$100000000", std::nullopt}, PortCase{"-$19", std::nullopt}, PortCase{"+0x19", std::nullopt},
        PortCase{"$", std::nullopt}, PortCase{"0x", std::nullopt}, PortCase{"$1G", std::nullopt},
        // everything else
        PortCase{"", std::nullopt}, PortCase{" ", std::nullopt}, PortCase{"25 ", std::nullopt},
        PortCase{"+", std::nullopt}, PortCase{"-", std::nullopt}, PortCase{"2 5", std::nullopt},
        PortCase{"25:26", std::nullopt}, PortCase{"\t25", std::nullopt}, PortCase{"smtp", std::nullopt},
        PortCase{"25.0", std::nullopt}, PortCase{"1e3", std::nullopt}));

} // namespace
} // namespace corvane
