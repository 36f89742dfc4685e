// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EventRow.h"
#include "RegionalSettings.h"

#include <QCollator>
#include <QLocale>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

/// The list's comparison rule for one column: two date-times compare by instant, else two numbers
/// by value, else the texts by the locale's case-sensitive collation; a descending sort reverses it.
///
/// The rule is not a strict weak ordering when a column mixes kinds (a date, a number and a text
/// can form a cycle), so the order is found with a stable merge sort that stays in bounds whatever
/// the comparisons answer. Each cell is read once per sort into a key; comparisons only look at
/// keys.
class RowSortKeys
{
public:
    RowSortKeys(corvane::RegionalSettings settings, const QLocale& collationLocale);

    void SetCollationLocale(const QLocale& locale);

    /// The rows' order for a sort by `column` (0 = "Send", whose texts are all empty; 1..6 the
    /// row's texts): element k is the index of the row that goes to position k. Rows that compare
    /// equal keep their relative order.
    std::vector<std::uint32_t> Order(std::span<const corvane::EventRow> rows, int column,
                                     bool descending) const;

    /// The rule applied to two texts: negative, zero or positive as `a` sorts before, with or
    /// after `b` in an ascending sort.
    int Compare(std::string_view a, std::string_view b) const;

    /// The text's date-time value when it has a date or time part that converts.
    std::optional<double> ReadDateTime(std::string_view text) const;
    /// The number of the text's part before the first blank, as written or with the regional
    /// thousands and decimal separators.
    std::optional<double> ReadNumber(std::string_view text) const;

    /// Ranks texts by the collation: equal texts share a rank, a text that sorts later has a
    /// higher one.
    std::vector<std::uint32_t> CollationRanks(std::span<const std::string_view> texts) const;

private:
    /// Finds which ASCII characters the collation orders as their codes do, in texts made only of
    /// them (see the .cpp).
    void ProbeByteOrderCharacters();

    corvane::RegionalSettings m_settings;
    QCollator m_collator;
    /// m_byteOrder[c]: texts made only of such characters compare by their bytes.
    std::array<bool, 128> m_byteOrder{};
};
