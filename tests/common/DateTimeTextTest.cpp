// SPDX-License-Identifier: GPL-3.0-or-later
#include "DateTimeText.h"

#include "Error.h"
#include "EventRow.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Checks date and time values held as day counts, and the texts made from them and read back.
// Short date pictures are turned into RegionalSettings, values are written and read under those
// settings, and malformed texts must be refused. Many expected values are built with At, so those
// checks rest on the encoders, whose day count the first test pins to fixed numbers. The two
// constants are shared and never changed, and the table near the end runs under kUs. A last test
// covers the texts an EventRow keeps.
const RegionalSettings kUs = RegionalSettings::EnglishUnitedStates();
const RegionalSettings kDe = RegionalSettings::German();

// Joining the parts is left to CombineDateTime because a plain sum of day and time is wrong for
// days before the epoch.
TDateTime At(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return CombineDateTime(EncodeDate(y, mo, d), EncodeTime(h, mi, s, ms));
}

TEST(DateTime, EpochAndCalendar)
{
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    // Day 0 is 1899-12-30, so 31 December is day 1 and 1 January 1900 is day 2.
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDate(2006, 3, 14), 38790.0);
    EXPECT_TRUE(IsValidDate(2000, 2, 29));
    // 1900 divides by 100 but not by 400, so it has no 29 February, while 2000 has one.
    EXPECT_FALSE(IsValidDate(1900, 2, 29));
    EXPECT_FALSE(IsValidDate(2006, 2, 30));
    EXPECT_FALSE(IsValidDate(2006, 13, 1));
    EXPECT_FALSE(IsValidDate(0, 1, 1));
}

TEST(DateTime, DecodeRoundsToTheMillisecondAndKeepsTheDay)
{
    // The time is a fraction of a day in floating point, so this value is not exact. Cutting it
    // off could lose a millisecond, and rounding more coarsely would carry it into the 15th.
    const CivilDateTime t = DecodeDateTime(At(2006, 3, 14, 23, 59, 59, 999));
    EXPECT_EQ(t.day, 14);
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.second, 59);
    EXPECT_EQ(t.millisecond, 999);

    // Before the epoch the time of day still counts forward from the start of the day.
    const TDateTime before = At(1899, 12, 29, 6, 0, 0, 0);
    // Day -1 is 1899-12-29 and six hours are 0.25 of a day. The fraction is taken away from a
    // negative day, which gives -1.25; a plain sum would give -0.75, which stands for 18:00 on the
    // 30th.
    EXPECT_DOUBLE_EQ(before, -1.25);
    const CivilDateTime b = DecodeDateTime(before);
    EXPECT_EQ(b.year, 1899);
    EXPECT_EQ(b.day, 29);
    EXPECT_EQ(b.hour, 6);
}

TEST(RegionalSettings, LocalePicturesWidenTwoDigitYears)
{
    // The second argument is the separator of the time fields and the third the decimal separator.
    // The date separator and the field order are not passed in; they are derived from the picture.
    const auto us = RegionalSettings::FromShortDatePattern("M/d/yy", ":", ".", ",");
    EXPECT_EQ(us.shortDatePattern, "M/d/yyyy");
    EXPECT_EQ(us.dateSeparator, "/");
    EXPECT_EQ(us.dateOrder, DateOrder::MonthDayYear);
    const auto de = RegionalSettings::FromShortDatePattern("dd.MM.yy", ":", ",", ".");
    EXPECT_EQ(de.shortDatePattern, "dd.MM.yyyy");
    EXPECT_EQ(de.dateSeparator, ".");
    EXPECT_EQ(de.dateOrder, DateOrder::DayMonthYear);
    // A single "y" is widened to four digits as well.
    const auto iso = RegionalSettings::FromShortDatePattern("y-MM-dd", ":", ".", ",");
    EXPECT_EQ(iso.shortDatePattern, "yyyy-MM-dd");
    EXPECT_EQ(iso.dateOrder, DateOrder::YearMonthDay);
}

TEST(DisplayDateTime, FormatsAndReadsBack)
{
    const TDateTime value = At(2006, 3, 14, 9, 5, 31, 750);
    // The time part is the same under both settings: two-digit hours, and a "." before the
    // milliseconds even where the decimal separator is ",".
    EXPECT_EQ(FormatDisplayDateTime(value, kUs), "3/14/2006 09:05:31.750");
    EXPECT_EQ(FormatDisplayDateTime(value, kDe), "14.03.2006 09:05:31.750");
    EXPECT_DOUBLE_EQ(ReadDisplayDateTime("3/14/2006 09:05:31.750", kUs), value);
    // Under German settings the milliseconds follow a "." that is not the decimal separator:
    // they are not read, and the value has whole seconds.
    EXPECT_DOUBLE_EQ(ReadDisplayDateTime("14.03.2006 09:05:31.750", kDe), At(2006, 3, 14, 9, 5, 31, 0));
    EXPECT_DOUBLE_EQ(ReadDisplayDateTime("14.03.2006 09:05:31,750", kDe), value);
    // The report form drops the milliseconds. Rounding 59.999 seconds instead would carry the text
    // into the next day.
    EXPECT_EQ(FormatReportDateTime(At(2006, 3, 14, 23, 59, 59, 999)), "2006-03-14 23:59:59");
    // An empty label gives 0 and no error, so the result cannot be told apart from midnight on
    // 1899-12-30.
    EXPECT_EQ(ReadInstantLabel("", kUs), 0.0);
}

TEST(RegionalSettings, PicturesKeepTheirLiteralTextAndGetOneSeparator)
{
    // Bulgarian: literal text after the date stays, the year is widened.
    const auto bg = RegionalSettings::FromShortDatePattern("d.MM.yy 'г'.", ":", ",", " ");
    // The quotes go but the text in them stays. The last "." follows the year, so it is literal
    // text and not a field separator.
    EXPECT_EQ(bg.shortDatePattern, "d.MM.yyyy г.");
    EXPECT_EQ(bg.dateSeparator, ".");
    EXPECT_EQ(bg.dateOrder, DateOrder::DayMonthYear);
    // Two different separators between the fields become the first one.
    const auto mixed = RegionalSettings::FromShortDatePattern("dd/MM yyyy", ":", ",", " ");
    EXPECT_EQ(mixed.shortDatePattern, "dd/MM/yyyy");
    EXPECT_EQ(mixed.dateSeparator, "/");
    // A month name is written as its number; quoted text with a field letter is left out.
    EXPECT_EQ(RegionalSettings::FromShortDatePattern("d MMM yyyy", ":", ".", ",").shortDatePattern,
              "d MM yyyy");
    // The blank before the quoted text is outside the quotes, so it remains at the end of the
    // picture.
    EXPECT_EQ(RegionalSettings::FromShortDatePattern("d.M.yyyy 'day'", ":", ".", ",").shortDatePattern,
              "d.M.yyyy ");
    // Fields that run together, or a missing field, give the plain picture of the order.
    EXPECT_EQ(RegionalSettings::FromShortDatePattern("yyyyMMdd", ":", ".", ",").shortDatePattern, "M/d/yyyy");
    // The year is missing, so the picture's own "." and two-digit fields are dropped and only its
    // day-first order survives.
    EXPECT_EQ(RegionalSettings::FromShortDatePattern("dd.MM", ":", ".", ",").shortDatePattern, "d/M/yyyy");
}

TEST(DisplayDateTime, ReadsThePicturesLiteralTextBack)
{
    const auto bg = RegionalSettings::FromShortDatePattern("d.MM.yy 'г'.", ":", ",", " ");
    const TDateTime value = At(2006, 3, 14, 9, 5, 31, 750);
    const std::string text = FormatDisplayDateTime(value, bg);
    EXPECT_EQ(text, "14.03.2006 г. 09:05:31.750");
    EXPECT_DOUBLE_EQ(ReadDisplayDateTime(text, bg), At(2006, 3, 14, 9, 5, 31, 0));
    // The literal may be left out, and blanks in it stretch; other text after the date may not.
    EXPECT_EQ(TryTextToDateTime("14.03.2006 09:05:31", bg), At(2006, 3, 14, 9, 5, 31, 0));
    EXPECT_EQ(TryTextToDateTime("14.03.2006г. 09:05:31", bg), At(2006, 3, 14, 9, 5, 31, 0));
    // The date's literal may also end the text when no time is asked for.
    EXPECT_EQ(TryTextToDateTime("14.03.2006 г.", bg, DateTimeForm::DateOnly), EncodeDate(2006, 3, 14));
    // The Try function answers unreadable text with an empty optional, where ReadDisplayDateTime
    // throws an Error.
    EXPECT_FALSE(TryTextToDateTime("14.03.2006 x. 09:05:31", bg));

    // Finnish: "." between the time fields; the milliseconds are not read (decimal ",").
    const auto fi = RegionalSettings::FromShortDatePattern("d.M.yyyy", ".", ",", " ");
    EXPECT_EQ(FormatDisplayDateTime(value, fi), "14.3.2006 09.05.31.750");
    EXPECT_DOUBLE_EQ(ReadDisplayDateTime("14.3.2006 09.05.31.750", fi), At(2006, 3, 14, 9, 5, 31, 0));
}

TEST(ReportTexts, UseTheWireSeparatorWhateverTheSettings)
{
    EXPECT_EQ(FormatReportDateTime(At(2027, 7, 1, 10, 0, 0, 0)), "2027-07-01 10:00:00");
    // An offset is a fraction of a day: 330 of 1440 minutes are 5 hours 30 minutes.
    EXPECT_EQ(FormatZoneOffset(330 / 1440.0), "05:30");
    EXPECT_EQ(FormatZoneOffset(0), "00:00");
}

TEST(DisplayDateTime, ReadBackFailureNamesTheText)
{
    try {
        // The text is in the German form, so under kUs its 14 stands where the month belongs.
        ReadDisplayDateTime("14.03.2006 09:05:31.750", kUs);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "'14.03.2006 09:05:31.750' is not a valid date and time");
    }
}

// The expected value counts only when readable is true. Refused cases carry 0 there, which would
// be a real date if it were compared.
struct TextCase
{
    const char* text;
    DateTimeForm form;
    bool readable;
    TDateTime expected;
};

class TextToDateTime : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(TextToDateTime, UnderEnglishUnitedStates)
{
    const TextCase& c = GetParam();
    const auto value = TryTextToDateTime(c.text, kUs, c.form);
    // This must be an ASSERT, because the next step dereferences the value and an empty optional
    // must not get that far.
    ASSERT_EQ(value.has_value(), c.readable) << c.text;
    if (c.readable) {
        EXPECT_DOUBLE_EQ(*value, c.expected) << c.text;
    }
}

// Year-first dates are read although kUs puts the month first, and a missing seconds field means
// 0. Digits after the decimal separator are a count of milliseconds, so "31.5" is 31 seconds and 5
// milliseconds, not half a second. A two-digit or shorter year is placed in the 2000s here:
// "1/2/3" is 2 January 2003.
INSTANTIATE_TEST_SUITE_P(
    Forms, TextToDateTime,
    ::testing::Values(
        TextCase{"3/14/2006 09:05:31", DateTimeForm::DateAndTime, true, At(2006, 3, 14, 9, 5, 31, 0)},
        TextCase{"03/14/2006 9:05:31", DateTimeForm::DateAndTime, true, At(2006, 3, 14, 9, 5, 31, 0)},
        TextCase{"2006/03/14 09:05:31", DateTimeForm::DateAndTime, true, At(2006, 3, 14, 9, 5, 31, 0)},
        TextCase{"2006-03-14 09:05:31", DateTimeForm::DateAndTime, true, At(2006, 3, 14, 9, 5, 31, 0)},
        TextCase{" 3/14/2006  09:05 ", DateTimeForm::DateAndTime, true, At(2006, 3, 14, 9, 5, 0, 0)},
        TextCase{"3/14/06 09:05:31", DateTimeForm::DateAndTime, true, At(2006, 3, 14, 9, 5, 31, 0)},
        TextCase{"13/14/2006 09:05:31", DateTimeForm::DateAndTime, false, 0},
        TextCase{"2/30/2006 09:05:31", DateTimeForm::DateAndTime, false, 0},
        TextCase{"3/14/2006 24:00:00", DateTimeForm::DateAndTime, false, 0},
        TextCase{"3/14/2006 09:60:00", DateTimeForm::DateAndTime, false, 0},
        TextCase{"3/14/2006", DateTimeForm::DateAndTime, false, 0},
        TextCase{"3/14/2006 09:05:31x", DateTimeForm::DateAndTime, false, 0},
        TextCase{"", DateTimeForm::DateAndTime, false, 0},
        TextCase{"Date/Time", DateTimeForm::DateAndTime, false, 0},
        TextCase{"3/14/2006", DateTimeForm::DateOnly, true, EncodeDate(2006, 3, 14)},
        TextCase{"09:05:31.5", DateTimeForm::TimeOnly, true, EncodeTime(9, 5, 31, 5)},
        TextCase{"1/2/3", DateTimeForm::DateOnly, true, EncodeDate(2003, 1, 2)}));

TEST(EventRow, KeepsSixTextsInOrder)
{
    // The texts follow the order of Field and are kept as given: the blank in " 80" is not trimmed
    // and the empty text stays empty.
    EventRow row(true, {"3/14/2006 09:05:31.750", "TCP", "192.0.2.7", " 80", "", "445"});
    EXPECT_TRUE(row.send());
    EXPECT_EQ(row.text(Field::DateTime), "3/14/2006 09:05:31.750");
    EXPECT_EQ(row.text(Field::SrcPort), " 80");
    EXPECT_EQ(row.text(Field::DestIp), "");
    EXPECT_EQ(row.text(Field::DestPort), "445");
    row.setSend(false);
    EXPECT_FALSE(row.send());
}

} // namespace
