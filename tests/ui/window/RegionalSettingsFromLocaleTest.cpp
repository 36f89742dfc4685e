// SPDX-License-Identifier: GPL-3.0-or-later
// The regional settings the window takes from the desktop's locale.
#include "RegionalSettingsFromLocale.h"

#include <gtest/gtest.h>

namespace {

// Checks how a QLocale is turned into regional settings: the short date pattern, the order of its
// parts, and the date, time, decimal and thousands separators. Real locales with known conventions
// are compared with literal values, and the C locale with the built-in American settings.
TEST(RegionalSettingsFromLocale, ReadsPictureAndSeparators)
{
    const corvane::RegionalSettings us =
        RegionalSettingsFromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(us.shortDatePattern, "M/d/yyyy");
    EXPECT_EQ(us.dateOrder, corvane::DateOrder::MonthDayYear);
    EXPECT_EQ(us.dateSeparator, "/");
    EXPECT_EQ(us.timeSeparator, ":");
    EXPECT_EQ(us.decimalSeparator, ".");
    EXPECT_EQ(us.thousandsSeparator, ",");

    const corvane::RegionalSettings de =
        RegionalSettingsFromLocale(QLocale(QLocale::German, QLocale::Germany));
    // German swaps the American decimal and thousands separators, so mixing up the two would show
    // here.
    EXPECT_EQ(de.shortDatePattern, "dd.MM.yyyy");
    EXPECT_EQ(de.dateOrder, corvane::DateOrder::DayMonthYear);
    EXPECT_EQ(de.dateSeparator, ".");
    EXPECT_EQ(de.timeSeparator, ":");
    EXPECT_EQ(de.decimalSeparator, ",");
    EXPECT_EQ(de.thousandsSeparator, ".");

    // Finnish writes its times "H.mm": the separator is what follows the hour.
    const corvane::RegionalSettings fi =
        RegionalSettingsFromLocale(QLocale(QLocale::Finnish, QLocale::Finland));
    EXPECT_EQ(fi.timeSeparator, ".");
    EXPECT_EQ(fi.decimalSeparator, ",");

    // Swedish puts the year first, which covers the third date order beside month first and day
    // first.
    const corvane::RegionalSettings iso =
        RegionalSettingsFromLocale(QLocale(QLocale::Swedish, QLocale::Sweden));
    EXPECT_EQ(iso.dateOrder, corvane::DateOrder::YearMonthDay);
    EXPECT_EQ(iso.dateSeparator, "-");
}

TEST(RegionalSettingsFromLocale, CLocaleIsEnglishUnitedStates)
{
    const corvane::RegionalSettings c = RegionalSettingsFromLocale(QLocale::c());
    // The expected values come from the built-in settings instead of literals, so a change there
    // must hold for the C locale too.
    const corvane::RegionalSettings us = corvane::RegionalSettings::EnglishUnitedStates();
    EXPECT_EQ(c.shortDatePattern, us.shortDatePattern);
    EXPECT_EQ(c.dateSeparator, us.dateSeparator);
    EXPECT_EQ(c.timeSeparator, us.timeSeparator);
    EXPECT_EQ(c.decimalSeparator, us.decimalSeparator);
    EXPECT_EQ(c.thousandsSeparator, us.thousandsSeparator);
}

} // namespace
