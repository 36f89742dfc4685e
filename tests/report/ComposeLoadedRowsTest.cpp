// SPDX-License-Identifier: GPL-3.0-or-later
// Rows that the loading pass appended carry their instant; the report made from them must be the
// one their texts give when read back, records and newest-event instant alike.
#include "DateTimeText.h"
#include "ReportComposition.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(ComposeLoadedRowsTest, SameReportAsFromTheTexts)
{
    for (const RegionalSettings& settings :
         {RegionalSettings::EnglishUnitedStates(), RegionalSettings::German(),
          RegionalSettings::FromShortDatePattern("d.M.yyyy", ".", ",", " ")}) {
        std::vector<EventRow> loaded;
        std::vector<EventRow> texts;
        // The newest one last but for its milliseconds, which German settings do not read back.
        const TDateTime base = CombineDateTime(EncodeDate(2006, 3, 14), EncodeTime(9, 5, 31, 0));
        for (const int ms : {750, 120, 999, 0, 998}) {
            const TDateTime instant = base + ms / kMillisecondsPerDay;
            const std::string dateTime = FormatDisplayDateTime(instant, settings);
            const EventRow::Texts cells{dateTime, "TCP", "192.0.2.10", " 4321", "198.51.100.7", "80"};
            loaded.push_back(EventRow::Loaded(cells, instant, 80, settings));
            texts.emplace_back(true, cells);
        }
        loaded[3].setSend(false);
        texts[3].setSend(false);
        std::vector<std::string> fromLoaded;
        std::vector<std::string> fromTexts;
        const TDateTime newestLoaded = ComposeReport(loaded, "4711", 0, " +00:00", settings, fromLoaded, {});
        const TDateTime newestTexts = ComposeReport(texts, "4711", 0, " +00:00", settings, fromTexts, {});
        EXPECT_EQ(fromLoaded, fromTexts);
        EXPECT_EQ(newestLoaded, newestTexts);
        ASSERT_EQ(fromLoaded.size(), 4U);
        EXPECT_EQ(fromLoaded[0],
                  "2006-03-14 09:05:31 +00:00\t4711\t1\t192.0.2.10\t 4321\t198.51.100.7\t80\tTCP");
    }
}

} // namespace
} // namespace corvane
