// SPDX-License-Identifier: GPL-3.0-or-later
// Every locale Qt knows reads back the display date-time text it writes: the Date/Time column,
// Last Event and Last Upload must survive a paste, a Send and a restart under any desktop setting.
#include "DateTimeText.h"
#include "RegionalSettingsFromLocale.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using corvane::CombineDateTime;
using corvane::EncodeDate;
using corvane::EncodeTime;
using corvane::TDateTime;

struct LocaleCase
{
    QLocale locale;
    std::string name; ///< unique test name: position and locale name
};

std::vector<LocaleCase> AllLocales()
{
    std::vector<LocaleCase> cases;
    for (const QLocale& locale :
         QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        std::string name = std::to_string(cases.size()) + "_" + locale.name().toStdString();
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) {
                c = '_';
            }
        }
        cases.push_back({locale, name});
    }
    return cases;
}

class EveryLocale : public ::testing::TestWithParam<LocaleCase>
{
};

TEST_P(EveryLocale, ReadsBackTheDisplayTextItWrites)
{
    const corvane::RegionalSettings settings = RegionalSettingsFromLocale(GetParam().locale);
    // Days and months that cannot be swapped unnoticed, both ends of the calendar, before the
    // epoch, and the last millisecond of a day.
    const TDateTime instants[] = {
        CombineDateTime(EncodeDate(2006, 3, 14), EncodeTime(9, 5, 31, 750)),
        CombineDateTime(EncodeDate(2027, 7, 1), EncodeTime(10, 0, 0, 0)),
        CombineDateTime(EncodeDate(1999, 12, 31), EncodeTime(23, 59, 59, 999)),
        CombineDateTime(EncodeDate(1899, 12, 29), EncodeTime(6, 0, 0, 1)),
        CombineDateTime(EncodeDate(1, 1, 2), EncodeTime(0, 0, 0, 0)),
        CombineDateTime(EncodeDate(9999, 12, 31), EncodeTime(12, 34, 56, 789)),
    };
    // The milliseconds are read only after the decimal separator; the text writes a full stop.
    const bool readsMilliseconds = settings.decimalSeparator == ".";
    for (const TDateTime instant : instants) {
        const std::string text = corvane::FormatDisplayDateTime(instant, settings);
        const corvane::CivilDateTime t = corvane::DecodeDateTime(instant);
        const TDateTime expected =
            CombineDateTime(EncodeDate(t.year, t.month, t.day),
                            EncodeTime(t.hour, t.minute, t.second, readsMilliseconds ? t.millisecond : 0));
        const auto value = corvane::TryTextToDateTime(text, settings);
        ASSERT_TRUE(value.has_value())
            << "'" << text << "' under picture '" << settings.shortDatePattern << "' does not read back";
        EXPECT_EQ(*value, expected) << "'" << text << "' reads back as another instant";
    }
}

INSTANTIATE_TEST_SUITE_P(QtLocales, EveryLocale, ::testing::ValuesIn(AllLocales()),
                         [](const ::testing::TestParamInfo<LocaleCase>& info) { return info.param.name; });

TEST(EveryLocale, PicturesWithLiteralTextOrMixedSeparators)
{
    // Bulgarian keeps the text after its date, and reads it back.
    const corvane::RegionalSettings bulgarian = RegionalSettingsFromLocale(QLocale(QLocale::Bulgarian));
    const TDateTime instant = CombineDateTime(EncodeDate(2006, 3, 14), EncodeTime(9, 5, 31, 750));
    EXPECT_EQ(corvane::FormatDisplayDateTime(instant, bulgarian), "14.03.2006 г. 09:05:31.750");
    // kkj_CM writes "dd/MM yyyy": one separator throughout, so the text is taken for a date.
    const corvane::RegionalSettings kako = RegionalSettingsFromLocale(QLocale("kkj_CM"));
    EXPECT_EQ(corvane::FormatDisplayDateTime(instant, kako), "14/03/2006 09:05:31.750");
    // Finnish keeps its own time separator on screen.
    const corvane::RegionalSettings finnish = RegionalSettingsFromLocale(QLocale(QLocale::Finnish));
    EXPECT_EQ(corvane::FormatDisplayDateTime(instant, finnish), "14.3.2006 09.05.31.750");
}

} // namespace
