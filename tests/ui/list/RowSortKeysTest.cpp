// SPDX-License-Identifier: GPL-3.0-or-later
#include "RowSortKeys.h"

#include "EventRow.h"

#include <QCollator>
#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace {

// A cell text with the number it must read as under each regional setting; nullopt means it must
// not read as a number.
struct NumberCase
{
    const char* text;
    std::optional<double> us;
    std::optional<double> german;
};

TEST(RowSortKeysTest, ReadsTheNumberBeforeTheFirstBlank)
{
    const RowSortKeys us(corvane::RegionalSettings::EnglishUnitedStates(), QLocale::c());
    const RowSortKeys german(corvane::RegionalSettings::German(), QLocale::c());
    // The same text can give different numbers. "1,025" is 1025 where the comma groups thousands
    // and 1.025 where it marks decimals. In "1.025,5" the US reading drops the comma and gets
    // 1.0255, the German one drops the point and gets 1025.5. " 80" has nothing before its first
    // blank, and "1e999" is too large for a double, so neither gives a number.
    const std::vector<NumberCase> cases{
        {"80", 80, 80},
        {"80 (http)", 80, 80},
        {" 80", std::nullopt, std::nullopt},
        {"1,025", 1025, 1.025},
        {"1.5", 1.5, 1.5},
        {"1.025,5", 1.0255, 1025.5},
        {"1,234,567.5", 1234567.5, std::nullopt},
        {"-3", -3, -3},
        {"+5", 5, 5},
        {"1e3", 1000, 1000},
        {".5", 0.5, 0.5},
        {"", std::nullopt, std::nullopt},
        {".", std::nullopt, std::nullopt},
        {"1e", std::nullopt, std::nullopt},
        {"1e999", std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt},
        {"nan", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
        {"10.0.0.1", std::nullopt, 10001}, // the "." are thousands separators there
    };
    for (const NumberCase& number : cases) {
        // Compares optionals, so "no number" must match as well, and values must be exactly equal.
        EXPECT_EQ(us.ReadNumber(number.text), number.us) << number.text;
        EXPECT_EQ(german.ReadNumber(number.text), number.german) << number.text;
    }
}

TEST(RowSortKeysTest, ReadsADateTimeOnlyWithItsSeparators)
{
    const RowSortKeys us(corvane::RegionalSettings::EnglishUnitedStates(), QLocale::c());
    const auto date = us.ReadDateTime("1/2/2007");
    ASSERT_TRUE(date);
    // Dates count days from 1899-12-30, and the US pattern puts the month first: 2 January 2007 is
    // day 39084.
    EXPECT_DOUBLE_EQ(*date, 39084.0);
    const auto time = us.ReadDateTime("12:30");
    ASSERT_TRUE(time);
    // A time alone is a fraction of a day: 12 hours are 0.5, and 30 minutes are 30 of 1440.
    EXPECT_DOUBLE_EQ(*time, 0.5 + 30.0 / 1440.0);
    const auto both = us.ReadDateTime("1/2/2007 12:00:00.000");
    ASSERT_TRUE(both);
    EXPECT_DOUBLE_EQ(*both, 39084.5);
    // One date separator that is not the last character: no date part.
    EXPECT_FALSE(us.ReadDateTime("1/2"));
    EXPECT_FALSE(us.ReadDateTime("10.0.0.1"));
    // Both separators are there, but 99 is no month, so having the right shape is not enough.
    EXPECT_FALSE(us.ReadDateTime("99/99/2007"));

    // Where the date separator is ".", an address has a date part but reads as no date.
    const RowSortKeys german(corvane::RegionalSettings::German(), QLocale::c());
    EXPECT_FALSE(german.ReadDateTime("10.0.0.1"));
    EXPECT_TRUE(german.ReadDateTime("02.01.2007"));
}

TEST(RowSortKeysTest, InconsistentRuleIsSortedSafely)
{
    // 9 < 10 as numbers, "10" < "5a" and "5a" < "9" as texts: a cycle.
    const RowSortKeys keys(corvane::RegionalSettings::EnglishUnitedStates(), QLocale::c());
    EXPECT_LT(keys.Compare("9", "10"), 0);
    EXPECT_LT(keys.Compare("10", "5a"), 0);
    EXPECT_LT(keys.Compare("5a", "9"), 0);

    std::vector<corvane::EventRow> rows;
    for (int i = 0; i < 1000; ++i) {
        const std::string_view cell = i % 3 == 0 ? "9" : i % 3 == 1 ? "10" : "5a";
        // Texts has no entry for the check flag, so its positions are one below the list's column
        // numbers: the cell at index 3 is column 4 in Order.
        rows.emplace_back(true, corvane::EventRow::Texts{"", "", "", cell, "", ""});
    }
    // std::sort and std::stable_sort require a consistent ordering, which this cycle breaks, so no
    // particular order is expected. The test asks only that the result be a permutation: once
    // sorted, position i must hold i.
    for (const bool descending : {false, true}) {
        std::vector<std::uint32_t> order = keys.Order(rows, 4, descending);
        std::sort(order.begin(), order.end());
        for (std::uint32_t i = 0; i < order.size(); ++i) {
            ASSERT_EQ(order[i], i); // every row exactly once
        }
    }
}

// Even rows are UDP and odd rows TCP, 50 of each. Descending, rows 0, 2 .. 98 must come first and
// then 1, 3 .. 99. Reversing an ascending result would also put UDP first, but with its rows
// backwards, which the strict comparisons catch.
TEST(RowSortKeysTest, EqualRowsKeepTheirOrder)
{
    const RowSortKeys keys(corvane::RegionalSettings::EnglishUnitedStates(), QLocale::c());
    std::vector<corvane::EventRow> rows;
    for (int i = 0; i < 100; ++i) {
        rows.emplace_back(true, corvane::EventRow::Texts{"", i % 2 ? "TCP" : "UDP", "", "", "", ""});
    }
    const std::vector<std::uint32_t> order = keys.Order(rows, 2, true);
    for (std::size_t k = 1; k < 50; ++k) {
        EXPECT_LT(order[k - 1], order[k]);
        EXPECT_EQ(order[k] % 2, 0u); // UDP first in a descending sort
    }
    // Starts at 51 because positions 49 and 50 hold the last UDP and the first TCP row, 98 and 1,
    // which are not in ascending order.
    for (std::size_t k = 51; k < 100; ++k) {
        EXPECT_LT(order[k - 1], order[k]);
    }
}

} // namespace

namespace {

/// The ranks must order every pair exactly as the collator does, whichever way a text is ranked
/// (by its bytes or by its collation key).
void ExpectRanksFollowTheCollator(const QLocale& locale, const std::vector<std::string>& texts)
{
    const RowSortKeys keys(corvane::RegionalSettings::EnglishUnitedStates(), locale);
    QCollator collator(locale);
    // The expected order distinguishes case, so "TCP" and "tcp" must not share a rank.
    collator.setCaseSensitivity(Qt::CaseSensitive);
    // The views point into `texts`, which must stay unchanged while they are in use.
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    const std::vector<std::uint32_t> ranks = keys.CollationRanks(views);
    ASSERT_EQ(ranks.size(), texts.size());
    for (std::size_t a = 0; a < texts.size(); ++a) {
        for (std::size_t b = 0; b < texts.size(); ++b) {
            const int expected =
                collator.compare(QString::fromStdString(texts[a]), QString::fromStdString(texts[b]));
            // Reduces both sides to -1, 0 or 1. The ranks are unsigned, so subtracting them
            // directly would wrap, and only the sign of the collator's result has a meaning. Texts
            // the collator finds equal must share a rank.
            const int actual = (ranks[a] > ranks[b]) - (ranks[a] < ranks[b]);
            ASSERT_EQ(actual, (expected > 0) - (expected < 0))
                << locale.name().toStdString() << ": '" << texts[a] << "' vs '" << texts[b] << "'";
        }
    }
}

TEST(RowSortKeysTest, CollationRanksMatchTheCollator)
{
    // Includes repeats, case variants, prefixes, punctuation, a blank against a tab, and an
    // umlaut. "CH", "CHA", "H" and "HZ" matter for Czech, which sorts "ch" as one letter after
    // "h". The umlaut's literal is split so that the hex escape does not swallow the letters after
    // it.
    std::vector<std::string> mixed{"10.0.0.1",
                                   "9.0.0.1",
                                   "TCP",
                                   "tcp",
                                   "Tcp",
                                   "10.0.0.1",
                                   "abc",
                                   "ABC",
                                   "a-b",
                                   "A-B",
                                   "-5",
                                   "1.2.3",
                                   "",
                                   "\xc3\x84"
                                   "BC",
                                   "ICMP",
                                   "icmp",
                                   "10.0.0.10",
                                   "CH",
                                   "CHA",
                                   "HZ",
                                   "H",
                                   "C",
                                   "1234567890.1234567890.1",
                                   "1234567890.1234567890.2",
                                   "1234567890.1234567890.1",
                                   "1234567890.1234567890",
                                   "UDP",
                                   "UDP",
                                   "a b",
                                   "a\tb",
                                   "10:00"};
    // Many bytewise texts and a few others: the others are placed by binary search.
    std::vector<std::string> mostlyAddresses{"icmp", "Udp", "\xc3\xa9t\xc3\xa9"};
    for (int i = 0; i < 120; ++i) {
        // 7919 and 1000 share no factor, so the 120 leading numbers are all different and come in
        // scattered order: "0.0", "919.1", "838.2" and so on.
        mostlyAddresses.push_back(std::to_string(i * 7919 % 1000) + "." + std::to_string(i % 13));
    }
    // Enough bytewise texts to be split byte by byte, among them long ones that share their first
    // 16 bytes, repeats and prefixes of each other.
    std::vector<std::string> longAddresses;
    for (int i = 0; i < 300; ++i) {
        const std::string tail = std::to_string(i * 37 % 50);
        // "1234567890.12345" is exactly 16 bytes, so these texts differ only after that point: i =
        // 3 gives "1234567890.1234511". Others are short, such as "4.48" for i = 4. Tails repeat
        // after 50 steps, so the same text turns up more than once.
        longAddresses.push_back(i % 3 == 0 ? "1234567890.12345" + tail : std::to_string(i % 40) + "." + tail);
    }
    // The shared 16 bytes alone, then 15 of them: both are prefixes of the long texts and must
    // rank before them.
    longAddresses.push_back("1234567890.12345");
    longAddresses.push_back("1234567890.1234");
    for (const QLocale& locale :
         {QLocale(QLocale::English, QLocale::UnitedStates), QLocale::c(),
          QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::Czech, QLocale::Czechia)}) {
        ExpectRanksFollowTheCollator(locale, mixed);
        ExpectRanksFollowTheCollator(locale, mostlyAddresses);
        ExpectRanksFollowTheCollator(locale, longAddresses);
    }
}

TEST(RowSortKeysTest, OrderIsTheStableSortByTheRule)
{
    // Columns where every pair compares the same way (dates, numbers, texts) are sorted by their
    // values; the result must be the stable sort by the comparison itself, in both directions.
    const RowSortKeys keys(corvane::RegionalSettings::EnglishUnitedStates(), QLocale::c());
    // One column each of dates, numbers and texts. The dates lie on both sides of 1899-12-30 and
    // would sort differently as texts. Among the numbers, "-0", "0", "0.0" and "+0" must tie, as
    // must "1e3" and "1,000", while "-1e-300" is still below zero.
    const std::vector<std::vector<std::string>> columns{
        {"12/30/2006 10:00:00", "1/2/2007 10:00:00", "12/30/2006 09:59:59", "1/2/2007 10:00:00",
         "12/31/1899 00:00:00", "12/29/1899 12:00:00", "12/30/1899 00:00:00", "12/30/2006 10:00:00"},
        {"80", "-0", "0", "1025", "137", "-3.5", "1e3", "0.0", "-1e-300", "80", "1,000", "+0", "-3.5"},
        {"10.0.0.1", "9.0.0.1", "TCP", "UDP", "10.0.0.1", "ICMP", "10.0.0.10", "TCP", "-", "9.0.0.1"},
    };
    for (const std::vector<std::string>& cells : columns) {
        std::vector<corvane::EventRow> rows;
        // Twenty copies give 160, 260 and 200 rows with many ties, so a sort that is not stable
        // would show.
        for (int copy = 0; copy < 20; ++copy) {
            for (const std::string& cell : cells) {
                rows.emplace_back(true, corvane::EventRow::Texts{"", "", "", cell, "", ""});
            }
        }
        for (const bool descending : {false, true}) {
            std::vector<std::uint32_t> expected(rows.size());
            std::iota(expected.begin(), expected.end(), std::uint32_t{0});
            std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
                const int result = keys.Compare(rows[a].text(corvane::Field::SrcPort),
                                                rows[b].text(corvane::Field::SrcPort));
                // Descending swaps the test but keeps it strict, so equal rows stay in row order
                // in both directions.
                return descending ? result > 0 : result < 0;
            });
            EXPECT_EQ(keys.Order(rows, 4, descending), expected)
                << cells.front() << " descending " << descending;
        }
    }
}

} // namespace
