// SPDX-License-Identifier: GPL-3.0-or-later
// The table of stored values as a whole: a new row needs a sample here, and then round-trips.
#include "SettingsTable.h"

#include "MemoryStore.h"
#include "SettingsLoadSave.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace corvane {
namespace {

using test::FakeProtector;
using test::MemoryStore;

/// Whether a row's field holds the same in both.
bool Same(const SettingRow& row, SettingsFields& a, SettingsFields& b)
{
    // Both calls use the same row, so both variants should hold the same pointer type. std::get
    // throws std::bad_variant_access if they differ, and the values themselves are compared, not
    // the pointers.
    return std::visit([&](auto* left) { return *left == *std::get<decltype(left)>(row.field(b)); },
                      row.field(a));
}

/// A value other than the default for every stored value, one the value's checks take.
const std::map<std::string_view, std::function<void(SettingsFields&)>>& Samples()
{
    // Keys must match a row's name exactly, including case. Flags are set to the negated default,
    // so they stay a real change if a default flips. An entry whose row is gone goes unnoticed,
    // since the test walks the table and not this map.
    static const std::map<std::string_view, std::function<void(SettingsFields&)>> samples = {
        {"AuthorID", [](SettingsFields& f) { f.authorId = "4711"; }},
        {"LastEvent", [](SettingsFields& f) { f.lastEvent = "3/14/2006 09:05:31.750"; }},
        {"LastUpload", [](SettingsFields& f) { f.lastUpload = "3/14/2006 10:00:00.000"; }},
        {"EmailServer", [](SettingsFields& f) { f.emailServer = "mail.example.org:587"; }},
        {"User", [](SettingsFields& f) { f.user = "reporter"; }},
        {"Password", [](SettingsFields& f) { f.password = "s3cret"; }},
        {"EmailTo", [](SettingsFields& f) { f.emailTo = "reports@dshield.example"; }},
        {"EmailFrom", [](SettingsFields& f) { f.emailFrom = "me@example.org"; }},
        {"cc", [](SettingsFields& f) { f.cc = !SettingsFields{}.cc; }},
        {"NETBIOS-NS", [](SettingsFields& f) { f.toss137 = !SettingsFields{}.toss137; }},
        {"ReportSources", [](SettingsFields& f) { f.reportOptions.sources = "# ours\n192.0.2.0/24"; }},
        {"ReportPorts", [](SettingsFields& f) { f.reportOptions.ports = "137-139, 1900"; }},
        {"MaskAddress",
         [](SettingsFields& f) { f.reportOptions.maskAddress = !ReportOptions{}.maskAddress; }},
        {"LargestMail", [](SettingsFields& f) { f.reportOptions.largestMailMiB = 42; }},
        {"LogTimeZone", [](SettingsFields& f) { f.logTimeZone = "Europe/Berlin"; }},
        {"SkipTcpWithoutSyn",
         [](SettingsFields& f) { f.skipTcpWithoutSyn = !SettingsFields{}.skipTcpWithoutSyn; }},
    };
    return samples;
}

TEST(SettingsTableTest, NamesAreUniqueWithoutRegardToCase)
{
    std::vector<std::string> names;
    for (const SettingRow& row : SettingsTable()) {
        std::string name(row.name);
        // The unsigned char parameter matters: std::tolower is undefined for negative values other
        // than EOF.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        names.push_back(name);
    }
    // adjacent_find compares neighbours only, so equal names must first be sorted together: "User"
    // and "user" both become "user" and end up side by side.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

TEST(SettingsTableTest, EveryStoredValueRoundTripsUnderItsName)
{
    SettingsFields saved;
    SettingsFields defaults;
    for (const SettingRow& row : SettingsTable()) {
        const auto sample = Samples().find(row.name);
        // Has to be an ASSERT, as the next line dereferences the iterator.
        ASSERT_NE(sample, Samples().end()) << row.name << " has no sample value";
        // Samples pile up in one object, so a single save and load covers the whole table.
        sample->second(saved);
        // A sample equal to the default would prove nothing, because a value lost on the way would
        // still compare equal below.
        EXPECT_FALSE(Same(row, saved, defaults)) << row.name << ": the sample is the default";
    }
    MemoryStore store;
    FakeProtector protector;
    const RegionalSettings regional = RegionalSettings::EnglishUnitedStates();
    ASSERT_TRUE(SaveSettings(store, protector, regional, saved, nullptr).empty());
    SettingsFields loaded;
    const LoadOutcome outcome = LoadSettings(store, protector, regional, loaded);
    // The streamed part runs only on failure, when there is a first message to show.
    EXPECT_TRUE(outcome.messages.empty()) << outcome.messages.front();
    for (const SettingRow& row : SettingsTable()) {
        // Checked apart from the value, since saving and loading under the same wrong name would
        // still round-trip.
        EXPECT_TRUE(store.Has(std::string(row.name))) << row.name;
        EXPECT_TRUE(Same(row, loaded, saved)) << row.name;
    }
    // With every row's name found above, equal counts mean nothing else was stored.
    EXPECT_EQ(store.values.size(), SettingsTable().size());
}

} // namespace
} // namespace corvane
