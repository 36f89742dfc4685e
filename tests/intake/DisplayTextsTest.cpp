// SPDX-License-Identifier: GPL-3.0-or-later
#include "DisplayTexts.h"

#include "DateTimeText.h"

#include <gtest/gtest.h>
#include <random>

namespace {

using namespace corvane;

TEST(DisplayTextsTest, EveryTextIsTheFullFormatting)
{
    // Runs within one second, steps across seconds, days and years, backwards, and values before
    // 1899-12-30, under settings with "." and with "," before decimals.
    for (const RegionalSettings& settings :
         {RegionalSettings::EnglishUnitedStates(), RegionalSettings::German(),
          RegionalSettings::FromShortDatePattern("d.M.yyyy", ".", ",", " ")}) {
        DisplayTexts texts(settings);
        std::mt19937 random(11);
        std::uniform_int_distribution<int> step(-3, 400);
        std::uniform_int_distribution<int> jump(0, 99);
        TDateTime instant = CombineDateTime(EncodeDate(2006, 12, 31), EncodeTime(23, 59, 58, 0));
        for (int i = 0; i < 20000; ++i) {
            ASSERT_EQ(texts.Of(instant), ParseEventLine::DateTimeText(instant, settings)) << i;
            instant += step(random) / kMillisecondsPerDay;
            if (jump(random) == 0) {
                instant = -instant; // before 1899-12-30: the time counts the other way
            }
        }
    }
}

TEST(DisplayTextsTest, TextsOfOneDayAcrossMinutesAndHoursAreTheFullFormatting)
{
    // A log of one event every few seconds or minutes: the texts of one day share their date, and
    // their time is written anew, under time separators of one character and of more.
    for (const RegionalSettings& settings :
         {RegionalSettings::EnglishUnitedStates(),
          RegionalSettings::FromShortDatePattern("yyyy-MM-dd", "h", ",", " "),
          RegionalSettings::FromShortDatePattern("d.M.yyyy", " : ", ".", "")}) {
        DisplayTexts texts(settings);
        std::mt19937 random(12);
        std::uniform_int_distribution<int> step(0, 3 * 3600 * 1000); // up to three hours, in ms
        TDateTime instant = CombineDateTime(EncodeDate(2026, 12, 30), EncodeTime(0, 0, 0, 0));
        for (int i = 0; i < 20000; ++i) {
            ASSERT_EQ(texts.Of(instant), ParseEventLine::DateTimeText(instant, settings))
                << i << " under \"" << settings.timeSeparator << '"';
            instant += step(random) / kMillisecondsPerDay;
        }
    }
}

} // namespace
