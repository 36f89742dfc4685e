// SPDX-License-Identifier: GPL-3.0-or-later
// A row the loading pass appends carries the readings that sorting and Send need. They must be
// exactly what reading its texts gives: the list may hold rows of either kind, and the order and
// the records must not depend on which.
#include "DateTimeText.h"
#include "EventRow.h"
#include "RowSortKeys.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using corvane::EventRow;
using corvane::Field;
using corvane::RegionalSettings;

struct NamedSettings
{
    const char* name;
    RegionalSettings settings;
};

std::vector<NamedSettings> AllSettings()
{
    return {
        {"English (United States)", RegionalSettings::EnglishUnitedStates()},
        {"German", RegionalSettings::German()},
        // "." between hours, minutes and seconds and "," before decimals, as in Finland.
        {"Finnish", RegionalSettings::FromShortDatePattern("d.M.yyyy", ".", ",", " ")},
        // No separator between the date's fields: the list's test finds no date part.
        {"year-first without separators", RegionalSettings::FromShortDatePattern("yyyyMMdd", ":", ".", ",")},
    };
}

/// Instants across centuries, before 1899-12-30 included, with every millisecond digit in play
/// and the last millisecond of a day.
std::vector<corvane::TDateTime> SomeInstants()
{
    std::vector<corvane::TDateTime> instants{
        corvane::CombineDateTime(corvane::EncodeDate(2006, 3, 14), corvane::EncodeTime(9, 5, 31, 750)),
        corvane::CombineDateTime(corvane::EncodeDate(2006, 12, 31), corvane::EncodeTime(23, 59, 59, 999)),
        corvane::CombineDateTime(corvane::EncodeDate(1899, 12, 29), corvane::EncodeTime(12, 0, 0, 1)),
        corvane::CombineDateTime(corvane::EncodeDate(1, 1, 1), corvane::EncodeTime(0, 0, 0, 0)),
        corvane::CombineDateTime(corvane::EncodeDate(9999, 12, 31), corvane::EncodeTime(23, 59, 59, 999)),
    };
    std::mt19937 random(7);
    std::uniform_int_distribution<int> day(-20000, 60000);
    std::uniform_int_distribution<int> millisecond(0, 86'399'999);
    for (int i = 0; i < 2000; ++i) {
        // As the parser makes them: the time to the second, then the milliseconds added.
        const int ms = millisecond(random);
        const corvane::TDateTime seconds = corvane::CombineDateTime(
            day(random), corvane::EncodeTime(ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60, 0));
        instants.push_back(seconds + (ms % 1000) / corvane::kMillisecondsPerDay);
    }
    return instants;
}

TEST(RowReadingsTest, InstantIsTheOneTheDisplayTextReadsBack)
{
    for (const NamedSettings& named : AllSettings()) {
        for (const corvane::TDateTime instant : SomeInstants()) {
            const std::string text = corvane::FormatDisplayDateTime(instant, named.settings);
            const EventRow row = EventRow::Loaded({text, "TCP", "10.0.0.1", " 1024", "10.0.0.2", "80"},
                                                  instant, 80, named.settings);
            const auto stored = row.instant();
            ASSERT_TRUE(stored.has_value());
            // Bit for bit: the sort and the newest-event instant compare these values.
            ASSERT_EQ(*stored, corvane::ReadDisplayDateTime(text, named.settings))
                << named.name << ": " << text;
            ASSERT_EQ(row.dateTimeReading(Field::DateTime), corvane::ReadCellDateTime(text, named.settings))
                << named.name << ": " << text;
        }
    }
}

TEST(RowReadingsTest, TextOnlyRowsHaveNoReadings)
{
    const EventRow row(true, {"3/14/2006 09:05:31.750", "TCP", "10.0.0.1", " 1024", "10.0.0.2", "80"});
    EXPECT_FALSE(row.hasReadings());
    EXPECT_FALSE(row.instant());
    const EventRow copy = row;
    EXPECT_EQ(copy.text(Field::SrcPort), " 1024");
    EXPECT_TRUE(copy.send());
}

/// Cells as loaded lines give them, odd ones included: TCP/UDP ports with their blank, tokens of
/// other protocols, addresses with a trailing blank or trailing words, texts that read as dates,
/// times or numbers only under some settings, and non-ASCII text.
std::vector<EventRow::Texts> SomeCells()
{
    return {
        {"", "TCP", "192.0.2.10", " 4321", "198.51.100.7", "80"},
        {"", "UDP", "203.0.113.5", " 53", "192.0.2.10", "137"},
        {"", "ICMP", "198.51.100.7 ", "8", "192.0.2.10", "0"},
        {"", "ICMP", "198.51.100.7 ", "<47", "192.0.2.10", " "},
        {"", "ICMP", "198.51.100.7", " ", "92.0.2.10 extra words", " "},
        {"", "tcp", "10.0.0.1", "1,025", "9.0.0.1", "1.025,5"},
        {"", "GRE", "1/2/2007", "12:30", "02.01.2007", "10.00"},
        {"", "TCP", "fe80::1", " 65535", "3/14/2006 09:05:31", "-5"},
        {"", "\xc3\x84gyptisch", "a b", "1e3", "\xc3\xa9t\xc3\xa9", "2147483647"},
        {"", "", "", "", "", ""},
    };
}

TEST(RowReadingsTest, LoadedRowsSortAsTheirTextsDo)
{
    for (const NamedSettings& named : AllSettings()) {
        const RowSortKeys keys(named.settings, QLocale(QLocale::English, QLocale::UnitedStates));
        const std::vector<corvane::TDateTime> instants = SomeInstants();
        std::vector<EventRow> loaded;
        std::vector<EventRow> textOnly;
        const std::vector<EventRow::Texts> cells = SomeCells();
        for (std::size_t i = 0; i < 300; ++i) {
            EventRow::Texts texts = cells[i % cells.size()];
            // Repeated instants too, so that equal keys must keep their order.
            const corvane::TDateTime instant = instants[i % 97];
            const std::string dateTime = corvane::FormatDisplayDateTime(instant, named.settings);
            texts[0] = dateTime;
            const auto port = corvane::ReadCellNumber(texts[5], RegionalSettings::EnglishUnitedStates());
            // Only a TCP or UDP line hands over a port number, and its text is that number.
            const bool tcpOrUdp =
                (texts[1] == "TCP" || texts[1] == "UDP") && port && *port == std::floor(*port);
            const std::optional<std::int32_t> number =
                tcpOrUdp ? std::optional<std::int32_t>(static_cast<std::int32_t>(*port)) : std::nullopt;
            loaded.push_back(EventRow::Loaded(texts, instant, number, named.settings));
            textOnly.emplace_back(true, texts);
        }
        for (int column = 0; column <= 6; ++column) {
            for (const bool descending : {false, true}) {
                EXPECT_EQ(keys.Order(loaded, column, descending), keys.Order(textOnly, column, descending))
                    << named.name << ", column " << column << (descending ? " descending" : " ascending");
            }
        }
        // A list that holds both kinds of row sorts the same as one of texts alone.
        std::vector<EventRow> mixed;
        for (std::size_t i = 0; i < loaded.size(); ++i) {
            mixed.push_back(i % 2 ? loaded[i] : textOnly[i]);
        }
        for (int column = 1; column <= 6; ++column) {
            EXPECT_EQ(keys.Order(mixed, column, true), keys.Order(textOnly, column, true))
                << named.name << ", mixed rows, column " << column;
        }
    }
}

TEST(RowReadingsTest, BlanksAmongByteOrderedTextsFollowTheCollator)
{
    // Ports with their leading blank and addresses with a trailing one are ranked without
    // collation keys where the collation orders blanks before the other characters.
    const std::vector<std::string> texts{
        " 4321",     " 53",       "53",       " ",   "",     "  ",   "1.2.3.4 ", "1.2.3.4", "1.2.3.40",
        "1.2.3.4  ", "10.0.0.1 ", "9.0.0.1 ", "TCP", "TCP ", " TCP", "-1",       " -1",     "A B"};
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    for (const QLocale& locale :
         {QLocale(QLocale::English, QLocale::UnitedStates), QLocale::c(),
          QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::Thai, QLocale::Thailand)}) {
        const RowSortKeys keys(RegionalSettings::EnglishUnitedStates(), locale);
        QCollator collator(locale);
        collator.setCaseSensitivity(Qt::CaseSensitive);
        const std::vector<std::uint32_t> ranks = keys.CollationRanks(views);
        for (std::size_t a = 0; a < texts.size(); ++a) {
            for (std::size_t b = 0; b < texts.size(); ++b) {
                const int expected =
                    collator.compare(QString::fromStdString(texts[a]), QString::fromStdString(texts[b]));
                const int actual = (ranks[a] > ranks[b]) - (ranks[a] < ranks[b]);
                ASSERT_EQ(actual, (expected > 0) - (expected < 0))
                    << locale.name().toStdString() << ": '" << texts[a] << "' vs '" << texts[b] << "'";
            }
        }
    }
}

/// The merge sort the list uses for a column whose kinds are mixed: bottom-up, runs of 32 by
/// insertion, taking from the right only when strictly before. With an inconsistent rule the order
/// depends on every comparison, so the list must ask exactly these.
std::vector<std::uint32_t> ReferenceMergeOrder(std::size_t n,
                                               const std::function<bool(std::uint32_t, std::uint32_t)>& less)
{
    std::vector<std::uint32_t> items(n);
    std::iota(items.begin(), items.end(), std::uint32_t{0});
    constexpr std::size_t kRun = 32;
    for (std::size_t start = 0; start < n; start += kRun) {
        const std::size_t end = std::min(start + kRun, n);
        for (std::size_t i = start + 1; i < end; ++i) {
            const std::uint32_t item = items[i];
            std::size_t j = i;
            while (j > start && less(item, items[j - 1])) {
                items[j] = items[j - 1];
                --j;
            }
            items[j] = item;
        }
    }
    std::vector<std::uint32_t> buffer(n);
    for (std::size_t width = kRun; width < n; width *= 2) {
        for (std::size_t low = 0; low < n; low += 2 * width) {
            const std::size_t mid = std::min(low + width, n);
            const std::size_t high = std::min(low + 2 * width, n);
            if (mid >= high || !less(items[mid], items[mid - 1])) {
                std::copy(items.begin() + low, items.begin() + high, buffer.begin() + low);
                continue;
            }
            std::size_t left = low, right = mid, out = low;
            while (left < mid && right < high) {
                buffer[out++] = less(items[right], items[left]) ? items[right++] : items[left++];
            }
            out = std::copy(items.begin() + left, items.begin() + mid, buffer.begin() + out) - buffer.begin();
            std::copy(items.begin() + right, items.begin() + high, buffer.begin() + out);
        }
        items.swap(buffer);
    }
    return items;
}

TEST(RowReadingsTest, MixedColumnsKeepTheirMergeOrder)
{
    // Ports as loaded lines give them: numbers, blank-led TCP/UDP source ports, token texts, and
    // texts that sort before or after numbers as texts: comparisons form cycles.
    const std::vector<std::string> cells{" 4321", "8",   "<47", " ",     "1025", "137", "80",
                                         "10",    "5a",  "9",   " 53",   "0",    "-1",  "1e3",
                                         "abc",   "1.5", "",    "65535", " 80",  "A"};
    for (const NamedSettings& named : AllSettings()) {
        const RowSortKeys keys(named.settings, QLocale(QLocale::English, QLocale::UnitedStates));
        std::vector<EventRow> rows;
        std::mt19937 random(3);
        for (int i = 0; i < 700; ++i) {
            const std::string& cell = cells[random() % cells.size()];
            rows.push_back(
                EventRow::Loaded({"3/14/2006 09:05:31.000", "ICMP", "10.0.0.1", cell, "10.0.0.2", cell}, 0,
                                 std::nullopt, named.settings));
        }
        for (const bool descending : {false, true}) {
            const auto expected = ReferenceMergeOrder(rows.size(), [&](std::uint32_t a, std::uint32_t b) {
                const int result = keys.Compare(rows[a].text(Field::SrcPort), rows[b].text(Field::SrcPort));
                return descending ? result > 0 : result < 0;
            });
            EXPECT_EQ(keys.Order(rows, 4, descending), expected)
                << named.name << (descending ? " descending" : "");
        }
    }
}

} // namespace
