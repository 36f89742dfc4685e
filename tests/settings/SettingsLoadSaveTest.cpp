// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsLoadSave.h"

#include "DateTime.h"
#include "DateTimeText.h"
#include "MemoryStore.h"
#include "SettingsKeeper.h"
#include "Utf8.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace corvane {
namespace {

using test::FakeProtector;
using test::MemoryStore;

// The fields as the window prepares them before loading.
SettingsFields Prepared()
{
    // Every field has its default. Tests call this again for a fresh set to compare with when they
    // check that a field was left untouched.
    return SettingsFields{};
}

// Runs LoadSettings and SaveSettings against a store in memory, whose values, write order and open
// keys the tests can read, and whose failures they can switch on. The outcome of a load has to be
// handed to the later saves, since it tells them what was loaded and what was not.
class SettingsLoadSaveTest : public ::testing::Test
{
protected:
    // Uses the same protector as Load() and Save(), so a password planted in this form can be
    // unprotected by the load.
    std::vector<std::uint8_t> Protected(std::string_view text) { return protector.Protect(text); }

    LoadOutcome Load(SettingsFields& fields) { return LoadSettings(store, protector, regional, fields); }
    // Without an outcome the save works as if no load had gone before. With one it can leave alone
    // what was never loaded or was damaged. The pointer is not const, and tests pass the same
    // outcome to one save after another, as a running program would.
    std::vector<std::string> Save(const SettingsFields& fields, LoadOutcome* outcome = nullptr)
    {
        return SaveSettings(store, protector, regional, fields, outcome);
    }

    /// A key holding every value, as a previous run left it.
    void StoreEverything() { StoreEverything(store); }
    // Takes the store as a parameter so that BadValueTest can fill a second, undamaged one. Each
    // value here differs from its default, such as 0 for NETBIOS-NS, whose field starts checked.
    // That test tells loaded from not loaded by this difference, so a value equal to its default
    // would break it.
    void StoreEverything(MemoryStore& store)
    {
        store.PutText("AuthorID", "12345");
        store.PutDouble("LastEvent", kEvent);
        store.PutDouble("LastUpload", kUpload);
        store.PutText("EmailServer", "smtp.example.org:2525");
        store.PutText("User", "mailer");
        store.PutRaw("Password", ValueType::Binary, Protected("pa55 word"));
        store.PutText("EmailTo", "reports@dshield.example");
        store.PutText("EmailFrom", "me@example.org");
        store.PutDword("cc", 1);
        store.PutDword("NETBIOS-NS", 0);
        store.PutText("ReportSources", kSources);
        store.PutText("ReportPorts", kPorts);
        store.PutDword("MaskAddress", 1);
        store.PutDword("LargestMail", 25);
        store.PutText("LogTimeZone", "America/Argentina/Buenos_Aires");
        store.PutDword("SkipTcpWithoutSyn", 0);
    }

    // Report Options as the dialog takes them: comments, blank lines and blanks kept as typed.
    static constexpr std::string_view kSources = "# partner\n198.51.100.0/24\n\n 2001:db8::/32\n"
                                                 "192.0.2.10-192.0.2.20 # scanners";
    static constexpr std::string_view kPorts = "137-139, 1900  5353";

    // An instant is a number of days, with the time of day as the fraction. The milliseconds, 750
    // here and 10 below, are there to show three digits in the label, the second one as '.010'.
    const double kEvent = EncodeDate(2006, 3, 14) + EncodeTime(9, 5, 31, 750);
    const double kUpload = EncodeDate(2024, 5, 6) + EncodeTime(17, 8, 9, 10);
    MemoryStore store;
    FakeProtector protector;
    // Not const, because one test changes the regional settings between the load and the save.
    RegionalSettings regional = RegionalSettings::EnglishUnitedStates();
};

// Starts from an empty store. The load must create the key without a complaint and leave the
// fields at their defaults, and the save must write all but the three values that are skipped when
// empty: the author ID and the two instants.
TEST_F(SettingsLoadSaveTest, FirstRunCreatesKeyAndStoresTheAlwaysWrittenValues)
{
    SettingsFields fields = Prepared();
    LoadOutcome outcome = Load(fields);
    EXPECT_TRUE(outcome.opened);
    EXPECT_TRUE(outcome.messages.empty());
    EXPECT_EQ(fields.authorId, "");
    EXPECT_EQ(fields.lastEvent, "");
    EXPECT_FALSE(fields.cc);
    EXPECT_TRUE(fields.toss137);
    // The count of open keys must be back at zero after a load as well as after a save, or a key
    // was left open.
    EXPECT_EQ(store.openKeys, 0);

    EXPECT_TRUE(Save(fields, &outcome).empty());
    EXPECT_EQ(store.openKeys, 0);
    // The order is part of what is tested, since a save that fails stops where it is: values
    // earlier in this list are then stored and later ones are not.
    EXPECT_EQ(store.writeOrder,
              (std::vector<std::string>{"EmailServer", "User", "Password", "EmailTo", "EmailFrom", "cc",
                                        "NETBIOS-NS", "ReportSources", "ReportPorts", "MaskAddress",
                                        "LargestMail", "LogTimeZone", "SkipTcpWithoutSyn"}));
    // An empty text is stored as a lone NUL, not as data of length zero.
    for (const char* name : {"EmailServer", "User", "EmailTo", "EmailFrom"}) {
        EXPECT_EQ(store.values.at(name).type, ValueType::String) << name;
        EXPECT_EQ(store.values.at(name).data, std::vector<std::uint8_t>{0}) << name;
    }
    EXPECT_EQ(store.values.at("Password").type, ValueType::Binary);
    // Even an empty password is stored protected, so it is checked by unprotecting it and not by
    // its bytes.
    EXPECT_EQ(protector.Unprotect(store.values.at("Password").data), "");
    EXPECT_EQ(store.values.at("cc").data, (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(store.values.at("cc").type, ValueType::Dword);
    // The field toss137 is stored under the name NETBIOS-NS, and it is the one of the two old
    // flags that starts checked.
    EXPECT_EQ(store.values.at("NETBIOS-NS").data, (std::vector<std::uint8_t>{1, 0, 0, 0}));
    EXPECT_FALSE(store.Has("AuthorID"));
    EXPECT_FALSE(store.Has("LastEvent"));
    EXPECT_FALSE(store.Has("LastUpload"));
    // The Report Options at their defaults: no entries, no masking, 10 MiB.
    for (const char* name : {"ReportSources", "ReportPorts"}) {
        EXPECT_EQ(store.values.at(name).type, ValueType::String) << name;
        EXPECT_EQ(store.values.at(name).data, std::vector<std::uint8_t>{0}) << name;
    }
    EXPECT_EQ(store.values.at("MaskAddress").type, ValueType::Dword);
    EXPECT_EQ(store.values.at("MaskAddress").data, (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(store.values.at("LargestMail").type, ValueType::Dword);
    EXPECT_EQ(store.values.at("LargestMail").data, (std::vector<std::uint8_t>{10, 0, 0, 0}));
    // The log options at theirs: the computer's zone, TCP packets without SYN skipped.
    EXPECT_EQ(store.values.at("LogTimeZone").type, ValueType::String);
    EXPECT_EQ(store.values.at("LogTimeZone").data, std::vector<std::uint8_t>{0});
    EXPECT_EQ(store.values.at("SkipTcpWithoutSyn").type, ValueType::Dword);
    EXPECT_EQ(store.values.at("SkipTcpWithoutSyn").data, (std::vector<std::uint8_t>{1, 0, 0, 0}));
}

// Loads a full store, empties it and saves, then compares each value with the original. This
// covers the load and the save together, and the types and sizes as well as the contents.
TEST_F(SettingsLoadSaveTest, EveryValueRoundTripsWithItsTypeAndSize)
{
    StoreEverything();
    SettingsFields fields = Prepared();
    LoadOutcome outcome = Load(fields);
    ASSERT_TRUE(outcome.messages.empty());
    EXPECT_EQ(fields.authorId, "12345");
    // The US label has no leading zero in month and day but two digits in each part of the time
    // and three for the milliseconds.
    EXPECT_EQ(fields.lastEvent, "3/14/2006 09:05:31.750");
    EXPECT_EQ(fields.lastUpload, "5/6/2024 17:08:09.010");
    EXPECT_EQ(fields.emailServer, "smtp.example.org:2525");
    EXPECT_EQ(fields.user, "mailer");
    EXPECT_EQ(fields.password, "pa55 word");
    EXPECT_EQ(fields.emailTo, "reports@dshield.example");
    EXPECT_EQ(fields.emailFrom, "me@example.org");
    EXPECT_TRUE(fields.cc);
    EXPECT_FALSE(fields.toss137);
    EXPECT_EQ(fields.reportOptions.sources, kSources);
    EXPECT_EQ(fields.reportOptions.ports, kPorts);
    EXPECT_TRUE(fields.reportOptions.maskAddress);
    EXPECT_EQ(fields.reportOptions.largestMailMiB, 25);
    EXPECT_EQ(fields.logTimeZone, "America/Argentina/Buenos_Aires");
    EXPECT_FALSE(fields.skipTcpWithoutSyn);

    // The values are copied and the store emptied before the save, so whatever is found afterwards
    // was written by this save and is not a leftover.
    const auto before = store.values;
    store.values.clear();
    EXPECT_TRUE(Save(fields, &outcome).empty());
    for (const auto& [name, value] : before) {
        ASSERT_TRUE(store.Has(name)) << name;
        EXPECT_EQ(store.values.at(name).type, value.type) << name;
        if (name == "Password") { // a fresh protection of the same text
            EXPECT_EQ(protector.Unprotect(store.values.at(name).data), "pa55 word");
        } else {
            EXPECT_EQ(store.values.at(name).data, value.data) << name;
        }
    }
    // With every old name found above, an equal count means that the save added nothing else.
    EXPECT_EQ(store.values.size(), before.size());
    // A stored instant is little-endian IEEE-754 of the label read back, to the millisecond.
    EXPECT_EQ(store.values.at("LastEvent").data.size(), 8u);
    // The label holds whole milliseconds, so the instant is compared to within half of one,
    // expressed as a fraction of a day.
    EXPECT_NEAR(store.Double("LastEvent"), kEvent, 0.5 / kMillisecondsPerDay);
}

// A pair of stored instants and the labels they must give. The two are judged separately, so most
// cases join a usable instant with one that cannot be shown. An empty label means that nothing is
// shown.
struct InstantCase
{
    const char* name;
    std::optional<double> lastEvent; // nothing: not stored
    std::optional<double> lastUpload;
    const char* eventLabel;
    const char* uploadLabel;
};

void PrintTo(const InstantCase& c, std::ostream* out)
{
    *out << c.name;
}

class StoredInstantTest : public SettingsLoadSaveTest, public ::testing::WithParamInterface<InstantCase>
{
};

// An instant at or before the epoch, or one that is no date at all, gives an empty label and no
// message. As an empty label is not written, the save must leave such bytes untouched.
TEST_P(StoredInstantTest, OnlyInstantsAfterTheEpochAreShownAndOthersStayAsStored)
{
    const InstantCase& c = GetParam();
    // A case without a number plants nothing, so the name must still be absent after the save.
    if (c.lastEvent)
        store.PutDouble("LastEvent", *c.lastEvent);
    if (c.lastUpload)
        store.PutDouble("LastUpload", *c.lastUpload);
    store.PutText("EmailServer", "mail.example.org");
    const auto before = store.values;

    SettingsFields fields = Prepared();
    LoadOutcome outcome = Load(fields);
    EXPECT_TRUE(outcome.messages.empty());
    EXPECT_EQ(fields.lastEvent, c.eventLabel);
    EXPECT_EQ(fields.lastUpload, c.uploadLabel);
    EXPECT_EQ(fields.emailServer, "mail.example.org") << "loading goes on after the instants";

    // An empty label is not written back: the stored bytes stay as they were.
    EXPECT_TRUE(Save(fields, &outcome).empty());
    for (const char* name : {"LastEvent", "LastUpload"}) {
        // The save may neither add an instant that was not stored nor remove one that was.
        ASSERT_EQ(store.Has(name), before.count(name) != 0) << name;
        if (store.Has(name) && *(std::string(name) == "LastEvent" ? c.eventLabel : c.uploadLabel) == '\0') {
            // Bytes are compared, not numbers, because a NaN is not equal to itself and because
            // -0.0 and 0.0 would pass as the same.
            EXPECT_EQ(store.values.at(name).data, before.at(name).data) << name;
        }
    }
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();
const double kSomeUpload = 45418.5; // 2024-05-06 12:00

// Zero is the epoch itself and counts as not shown, and so does -0.0. 1e300 is a finite number but
// lies beyond any date, so a test for infinity alone would not be enough to refuse it.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredInstantTest,
    ::testing::Values(InstantCase{"UploadBesideZeroEvent", 0.0, kSomeUpload, "", "5/6/2024 12:00:00.000"},
                      InstantCase{"UploadBesideNoEvent", std::nullopt, kSomeUpload, "",
                                  "5/6/2024 12:00:00.000"},
                      InstantCase{"NegativeEvent", -2.25, kSomeUpload, "", "5/6/2024 12:00:00.000"},
                      InstantCase{"EventBesideZeroUpload", kSomeUpload, 0.0, "5/6/2024 12:00:00.000", ""},
                      InstantCase{"NotANumber", kNaN, -0.0, "", ""},
                      InstantCase{"BeyondAnyDate", kInfinity, 1e300, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The server and the two addresses lose control codes and blanks at both ends. The author ID, the
// user and the password are stored exactly as typed, since a blank may belong to them.
TEST_F(SettingsLoadSaveTest, ServerAndAddressesAreTrimmedOfControlCodesAndBlanksOthersKeptAsTyped)
{
    SettingsFields fields = Prepared();
    fields.authorId = " 123 ";
    fields.emailServer = "\t smtp.example.org:25 \r\n";
    fields.user = "  user ";
    fields.password = " secret\t";
    // The length counts the terminator of the literal too: 18 characters and one NUL make 19. The
    // text therefore ends in a NUL, which has to be trimmed like the other control codes.
    fields.emailTo = std::string("\x01 to@example.org \x1f", 19);
    // The length is needed because the text has a NUL near its start, where a conversion from a
    // plain literal would end. Trimming stops at the character 127, so only what follows it is
    // removed.
    fields.emailFrom = std::string(" \0 from@example.org\x7f ", 22); // 127 is not trimmed
    ASSERT_TRUE(Save(fields).empty());
    // The store's text is read back with its terminator, so each expected length is one more than
    // the characters kept: 5 and 1 make 6 here.
    EXPECT_EQ(store.Text("AuthorID"), std::string(" 123 \0", 6));
    EXPECT_EQ(store.Text("EmailServer"), std::string("smtp.example.org:25\0", 20));
    EXPECT_EQ(store.Text("User"), std::string("  user \0", 8));
    EXPECT_EQ(protector.Unprotect(store.values.at("Password").data), " secret\t");
    EXPECT_EQ(store.Text("EmailTo"), std::string("to@example.org\0", 15));
    EXPECT_EQ(store.Text("EmailFrom"), std::string("from@example.org\x7f\0", 18));

    // Three blanks are not empty, so this author ID is written. The server, trimmed first, becomes
    // empty and is stored as a lone NUL.
    fields.authorId = "   ";
    fields.emailServer = " \t ";
    ASSERT_TRUE(Save(fields).empty());
    EXPECT_EQ(store.Text("AuthorID"), std::string("   \0", 4)) << "blanks alone are not an empty box";
    EXPECT_EQ(store.Text("EmailServer"), std::string("\0", 1));
}

// An empty author ID is not written at all, unlike an empty user or server. Clearing the box
// therefore has no effect on the store, and the next load brings the old ID back.
TEST_F(SettingsLoadSaveTest, EmptiedAuthorIdKeepsTheStoredOne)
{
    store.PutText("AuthorID", "42");
    SettingsFields fields = Prepared();
    LoadOutcome outcome = Load(fields);
    EXPECT_EQ(fields.authorId, "42");
    fields.authorId.clear();
    ASSERT_TRUE(Save(fields, &outcome).empty());
    SettingsFields again = Prepared();
    Load(again);
    EXPECT_EQ(again.authorId, "42");
}

// A stored flag counts as checked when its number is not zero, but a save writes just 1 or 0, so
// the 2 planted here becomes 1.
TEST_F(SettingsLoadSaveTest, FlagsReadAnyNonZeroAsCheckedAndAreStoredAsOneOrZero)
{
    store.PutDword("cc", 2);
    store.PutDword("NETBIOS-NS", 0);
    SettingsFields fields = Prepared();
    LoadOutcome outcome = Load(fields);
    EXPECT_TRUE(fields.cc);
    EXPECT_FALSE(fields.toss137);
    // Planted after the first load, so it affects the second set of fields only. 0x100 is stored
    // as {0, 1, 0, 0}: a reader that looked at the first byte alone would take it for unchecked.
    store.PutDword("NETBIOS-NS", 0x100);
    SettingsFields high = Prepared();
    // The default is checked, so the field is cleared first; otherwise a load that did not read
    // the value would pass as well.
    high.toss137 = false;
    Load(high);
    EXPECT_TRUE(high.toss137) << "any set bit counts, not only the lowest byte";

    // Saves the fields of the first load, where NETBIOS-NS was 0. The later 0x100 is overwritten
    // because the field was loaded and the save stores what it holds.
    ASSERT_TRUE(Save(fields, &outcome).empty());
    EXPECT_EQ(store.values.at("cc").data, (std::vector<std::uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(store.values.at("NETBIOS-NS").data, (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

TEST_F(SettingsLoadSaveTest, FlagsOfAnySizeAreReadByTheirTypeAlone)
{
    // Missing high bytes count as zero; bytes past the fourth are passed over.
    const std::vector<std::pair<std::vector<std::uint8_t>, bool>> cases = {
        {{}, false},
        {{1}, true},
        {{0, 0}, false},
        {{0, 0, 1}, true},
        {{0, 0, 0, 0, 1}, false},
        {{0, 0, 0, 1, 0, 0, 0, 0}, true},
        {std::vector<std::uint8_t>(64, 0), false},
    };
    // {0, 0, 1} is read as 0x10000 and counts as checked, while in {0, 0, 0, 0, 1} the only set
    // byte is the fifth and is ignored. The size is no reason for a message as long as the type is
    // Dword.
    for (const auto& [data, checked] : cases) {
        store.PutRaw("cc", ValueType::Dword, data);
        store.PutRaw("NETBIOS-NS", ValueType::Dword, data);
        SettingsFields fields = Prepared();
        // Each field starts at the opposite of the expected state, so it can only come out right
        // if the load has set it.
        fields.cc = !checked;
        fields.toss137 = !checked;
        LoadOutcome outcome = Load(fields);
        // The streamed part is evaluated only when the check fails, that is when there is a
        // message, so front() is not called on an empty list.
        EXPECT_TRUE(outcome.messages.empty()) << data.size() << " bytes: " << outcome.messages.front();
        EXPECT_EQ(fields.cc, checked) << data.size() << " bytes";
        EXPECT_EQ(fields.toss137, checked) << data.size() << " bytes";
    }
}

// Stored texts may lack a terminator, have bytes after it or have no bytes at all, and each form
// must load without a message. Names between percent signs stay as they are, also in a value of
// the expandable type.
TEST_F(SettingsLoadSaveTest, TextsEndAtTheirFirstNulAndExpandableTextsAreNotExpanded)
{
    store.PutText("AuthorID", "%USERNAME%", ValueType::ExpandString);
    store.PutRaw("EmailServer", ValueType::String, {'a', 'b', 'c', 0, 'd', 'e', 'f', 0});
    store.PutRaw("User", ValueType::String, {});                           // zero length
    store.PutRaw("EmailTo", ValueType::String, {'n', 'o', 'n', 'u', 'l'}); // no terminator at all
    store.PutText("Password", "%TEMP%\\pw", ValueType::ExpandString);
    SettingsFields fields = Prepared();
    // Preset so that the empty result below proves that a text of length zero replaces the field,
    // and was not passed over.
    fields.user = "was";
    LoadOutcome outcome = Load(fields);
    ASSERT_TRUE(outcome.messages.empty());
    EXPECT_EQ(fields.authorId, "%USERNAME%");
    EXPECT_EQ(fields.emailServer, "abc");
    EXPECT_EQ(fields.user, "");
    EXPECT_EQ(fields.emailTo, "nonul");
    EXPECT_EQ(fields.password, "%TEMP%\\pw");
}

// A password stored as plain text is still accepted, and the first save turns it into the
// protected form without any action by the user. The last load shows that the new form gives the
// same password.
TEST_F(SettingsLoadSaveTest, PlainTextPasswordIsReadAndReplacedByTheProtectedForm)
{
    store.PutText("Password", "hunter2");
    SettingsFields fields = Prepared();
    LoadOutcome outcome = Load(fields);
    EXPECT_EQ(fields.password, "hunter2");
    ASSERT_TRUE(Save(fields, &outcome).empty());
    const auto& stored = store.values.at("Password");
    EXPECT_EQ(stored.type, ValueType::Binary);
    // The search gives the end of the data when the password's characters do not occur in it,
    // which is what must hold here.
    EXPECT_EQ(
        std::search(stored.data.begin(), stored.data.end(), fields.password.begin(), fields.password.end()),
        stored.data.end())
        << "the password is no longer stored in the clear";
    SettingsFields next = Prepared();
    Load(next);
    EXPECT_EQ(next.password, "hunter2");
}

// One stored value that the load must refuse, with the exact message expected.
struct BadValueCase
{
    const char* test;
    // The name of the stored value to replace. It has to be one of the names listed in the test,
    // or the test would never see the point where the load stopped.
    const char* value;
    ValueType type;
    std::vector<std::uint8_t> data;
    const char* message;
};

void PrintTo(const BadValueCase& c, std::ostream* out)
{
    *out << c.test;
}

class BadValueTest : public SettingsLoadSaveTest, public ::testing::WithParamInterface<BadValueCase>
{
};

// A wrong type or size in one of the ten old values ends the load at once, in contrast to a
// damaged option, which costs only itself. The test compares each field with a clean load to find
// where the load stopped.
TEST_P(BadValueTest, LoadStopsAtTheValueWithItsMessageAndClosesTheKey)
{
    const BadValueCase& c = GetParam();
    StoreEverything();
    // Replaces one value of a full store, so the others are good and the stop can be due to this
    // one alone.
    store.PutRaw(c.value, c.type, c.data);
    SettingsFields fields = Prepared();
    LoadOutcome outcome = Load(fields);
    EXPECT_EQ(outcome.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(store.openKeys, 0);

    // Values before it are loaded, the failing one and those after it keep the prepared contents.
    const SettingsFields prepared = Prepared();
    // A second store without the bad value is loaded into its own fields. They show what each
    // field would hold if the load had got that far.
    MemoryStore good;
    StoreEverything(good);
    SettingsFields full = Prepared();
    LoadSettings(good, protector, regional, full);
    // The pairs must stand in the order in which the load reads the values, because the loop below
    // treats everything from the bad value on as not loaded.
    const std::vector<std::pair<std::string, bool>> visited = {
        {"AuthorID", fields.authorId == full.authorId},
        {"LastEvent", fields.lastEvent == full.lastEvent},
        {"LastUpload", fields.lastUpload == full.lastUpload},
        {"EmailServer", fields.emailServer == full.emailServer},
        {"User", fields.user == full.user},
        {"Password", fields.password == full.password},
        {"EmailTo", fields.emailTo == full.emailTo},
        {"EmailFrom", fields.emailFrom == full.emailFrom},
        {"cc", fields.cc == full.cc},
        {"NETBIOS-NS", fields.toss137 == full.toss137},
        // After a stop the Report Options are not read either.
        {"ReportSources", fields.reportOptions.sources == full.reportOptions.sources},
        {"ReportPorts", fields.reportOptions.ports == full.reportOptions.ports},
        {"MaskAddress", fields.reportOptions.maskAddress == full.reportOptions.maskAddress},
        {"LargestMail", fields.reportOptions.largestMailMiB == full.reportOptions.largestMailMiB},
        {"LogTimeZone", fields.logTimeZone == full.logTimeZone},
        {"SkipTcpWithoutSyn", fields.skipTcpWithoutSyn == full.skipTcpWithoutSyn},
    };
    bool reached = false;
    for (const auto& [name, loaded] : visited) {
        // Once the bad name is met this stays true. For 'User', the four entries before it must
        // equal the clean load, and 'User' and all after it must differ from it.
        reached = reached || name == c.value;
        EXPECT_EQ(loaded, !reached) << name;
    }
    // Checks against the prepared contents and not just for a difference. NETBIOS-NS is the last
    // of the ten values, so whichever of them is bad, this flag keeps its default.
    EXPECT_EQ(fields.toss137, prepared.toss137);
    EXPECT_EQ(fields.reportOptions, prepared.reportOptions);
}

// The instants and flags have two messages. Data of another type that is longer than expected,
// over 8 bytes for an instant or 4 for a flag, is reported as 'Failed to get data'. Data of the
// wrong type that fits is an 'Invalid data type', so 9 bytes of text and 8 bytes of text differ. A
// Binary instant of 16 bytes is too long, and one of 4 bytes is reported as the wrong type.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadValueTest,
    ::testing::Values(
        BadValueCase{"AuthorIdAsNumber",
                     "AuthorID",
                     ValueType::Dword,
                     {1, 0, 0, 0},
                     "Invalid data type for 'AuthorID'"},
        BadValueCase{"LastEventTooLong", "LastEvent", ValueType::Binary, std::vector<std::uint8_t>(16, 1),
                     "Failed to get data for 'LastEvent'"},
        BadValueCase{"LastEventTooLongText", "LastEvent", ValueType::String,
                     std::vector<std::uint8_t>(9, 'x'), "Failed to get data for 'LastEvent'"},
        BadValueCase{"LastEventTooShort",
                     "LastEvent",
                     ValueType::Binary,
                     {0, 0, 0, 0},
                     "Invalid data type for 'LastEvent'"},
        BadValueCase{"LastUploadAsText", "LastUpload", ValueType::String, std::vector<std::uint8_t>(8, 'x'),
                     "Invalid data type for 'LastUpload'"},
        BadValueCase{"EmailServerAsBinary",
                     "EmailServer",
                     ValueType::Binary,
                     {'a', 0},
                     "Invalid data type for 'EmailServer'"},
        BadValueCase{"UserAsNumber", "User", ValueType::Dword, {0, 0, 0, 0}, "Invalid data type for 'User'"},
        BadValueCase{"PasswordAsNumber",
                     "Password",
                     ValueType::Dword,
                     {1, 0, 0, 0},
                     "Invalid data type for 'Password'"},
        BadValueCase{
            "EmailToOfUnknownType", "EmailTo", ValueType{7}, {'a', 0, 0}, "Invalid data type for 'EmailTo'"},
        BadValueCase{
            "EmailFromAsBinary", "EmailFrom", ValueType::Binary, {}, "Invalid data type for 'EmailFrom'"},
        BadValueCase{"CcTooLongBinary", "cc", ValueType::Binary, std::vector<std::uint8_t>(8, 0),
                     "Failed to get data for 'cc'"},
        BadValueCase{"CcAsBinary", "cc", ValueType::Binary, {1, 0, 0, 0}, "Invalid data type for 'cc'"},
        BadValueCase{
            "NetbiosAsText", "NETBIOS-NS", ValueType::String, {'1', 0}, "Invalid data type for 'NETBIOS-NS'"},
        BadValueCase{"NetbiosTooLongText",
                     "NETBIOS-NS",
                     ValueType::String,
                     {'1', '1', '1', '1', 0},
                     "Failed to get data for 'NETBIOS-NS'"}),
    [](const auto& info) { return std::string(info.param.test); });

// When the store refuses a value the save ends there with one message. What was written before
// stays written, what comes after keeps its old contents, and the key is still closed.
TEST_F(SettingsLoadSaveTest, RefusedWriteStopsTheSaveThereAndClosesTheKey)
{
    StoreEverything();
    store.refusedWrites = {"EmailTo"};
    // The fields are not loaded first, and the save gets no outcome. It therefore has no reason to
    // hold back any value, and only the refusal can explain what stays unwritten.
    SettingsFields fields = Prepared();
    fields.emailServer = "new.example.org";
    fields.emailTo = "new-to@example.org";
    fields.emailFrom = "new-from@example.org";
    fields.cc = false;
    EXPECT_EQ(Save(fields), std::vector<std::string>{"Failed to set data for 'EmailTo'"});
    EXPECT_EQ(store.openKeys, 0);
    EXPECT_EQ(store.Text("EmailServer"), std::string("new.example.org\0", 16));
    EXPECT_EQ(store.Text("EmailFrom"), std::string("me@example.org\0", 15))
        << "not written after the failure";
    // The field was unchecked, so a 1 still in the store shows that the save did not reach the
    // flag.
    EXPECT_EQ(store.values.at("cc").data, (std::vector<std::uint8_t>{1, 0, 0, 0}));
}

// The instants are kept as labels in the fields and read back with the regional settings in force
// at the save. If these have changed, a label may no longer be readable, and the save must stop
// with a message instead of storing a wrong instant.
TEST_F(SettingsLoadSaveTest, LabelThatNoLongerConvertsBackStopsTheSave)
{
    StoreEverything();
    SettingsFields fields = Prepared();
    LoadOutcome outcome = Load(fields);
    fields.authorId = "777";
    fields.emailServer = "changed.example.org";
    // The regional settings changed while the program ran: the US label does not read as German.
    regional = RegionalSettings::German();
    // This label is written anew in the German form, so it converts. It is also one day later than
    // the stored event, so the save does not keep the stored instant as the newer one. The upload
    // label keeps its US form and is the one that fails.
    fields.lastEvent = FormatDisplayDateTime(kEvent + 1, RegionalSettings::German());
    const std::string label = fields.lastUpload;
    EXPECT_EQ(Save(fields, &outcome),
              std::vector<std::string>{"'" + label + "' is not a valid date and time"});
    EXPECT_EQ(store.Text("AuthorID"), std::string("777\0", 4));
    EXPECT_EQ(store.Double("LastEvent"), ReadDisplayDateTime(fields.lastEvent, regional))
        << "written before the failure";
    // Equal to the last bit, since the save stopped before it wrote this value.
    EXPECT_EQ(store.Double("LastUpload"), kUpload);
    EXPECT_EQ(store.Text("EmailServer"), std::string("smtp.example.org:2525\0", 22)) << "after the failure";
    EXPECT_EQ(store.openKeys, 0);
}

// A key that cannot be opened is no error to the user: the load leaves the fields as they were,
// the save writes nothing, and neither gives a message. Only the outcome's opened flag tells.
TEST_F(SettingsLoadSaveTest, KeyThatCannotBeOpenedIsPassedOverSilently)
{
    StoreEverything();
    store.openFails = true;
    SettingsFields fields = Prepared();
    fields.user = "typed";
    LoadOutcome outcome = Load(fields);
    EXPECT_FALSE(outcome.opened);
    EXPECT_TRUE(outcome.messages.empty());
    EXPECT_EQ(fields.user, "typed");
    EXPECT_TRUE(Save(fields, &outcome).empty());
    EXPECT_EQ(store.writeOrder.size(), 0u);
    // One attempt by the load and one by the save: a failed load does not keep the save from
    // trying again.
    EXPECT_EQ(store.opens, 2);
}

// A password that the protector refuses is handled more gently than one of the wrong type: it is
// reported, but the load goes on. The save must then not take the empty box for the user's wish
// and destroy the stored password.
TEST_F(SettingsLoadSaveTest, PasswordThatCannotBeUnprotectedLeavesTheBoxEmptyAndTheStoredOneKept)
{
    StoreEverything();
    // Bytes that the test's protector did not make, so it refuses them although the type is right.
    const std::vector<std::uint8_t> foreign = {'D', 'P', 'A', 'P', 'I', 1, 2, 3};
    store.PutRaw("Password", ValueType::Binary, foreign);
    SettingsFields fields = Prepared();
    LoadOutcome outcome = Load(fields);
    ASSERT_EQ(outcome.messages.size(), 1u);
    // Looks for two parts of the message only: what failed, and the protector's reason for it.
    EXPECT_NE(outcome.messages[0].find("password"), std::string::npos) << outcome.messages[0];
    EXPECT_NE(outcome.messages[0].find("another key"), std::string::npos) << "the reason is given";
    EXPECT_EQ(fields.password, "");
    EXPECT_EQ(fields.emailTo, "reports@dshield.example") << "the load goes on";
    EXPECT_FALSE(fields.toss137);

    fields.emailTo = "changed@example.org";
    ASSERT_TRUE(Save(fields, &outcome).empty());
    EXPECT_EQ(store.values.at("Password").data, foreign) << "not replaced by an empty password";
    EXPECT_EQ(store.Text("EmailTo"), std::string("changed@example.org\0", 20));

    // Once something is typed the box counts as the user's own, and the password that could not be
    // read is replaced.
    fields.password = "typed anew";
    ASSERT_TRUE(Save(fields, &outcome).empty());
    EXPECT_EQ(protector.Unprotect(store.values.at("Password").data), "typed anew");
}

// After a stopped load the boxes of the later values hold defaults and not what is stored. Saving
// them all would wipe good values, so the save compares with the outcome and writes just what
// changed, what was loaded, and the value that failed.
TEST_F(SettingsLoadSaveTest, SaveAfterAFailedLoadKeepsTheValuesNeverLoadedUnlessChanged)
{
    StoreEverything();
    // A number where a text belongs. The load ends at the fifth value, so the password and all
    // that follows is never read.
    store.PutRaw("User", ValueType::Dword, {5, 0, 0, 0});
    const auto before = store.values;
    SettingsFields fields = Prepared();
    LoadOutcome outcome = Load(fields);
    ASSERT_EQ(outcome.messages, std::vector<std::string>{"Invalid data type for 'User'"});
    ASSERT_EQ(fields.emailTo, "");

    fields.emailServer = "other.example.org";
    fields.emailFrom = "typed@example.org"; // changed after the load: the user's entry wins
    ASSERT_TRUE(Save(fields, &outcome).empty());
    EXPECT_EQ(store.Text("EmailServer"), std::string("other.example.org\0", 18));
    // The failing value itself is rewritten from its box, so the store heals.
    EXPECT_EQ(store.values.at("User").type, ValueType::String);
    EXPECT_EQ(store.Text("User"), std::string("\0", 1));
    // None of these was loaded or changed. The address field, for example, is empty, yet the
    // stored address must remain.
    for (const char* kept : {"Password", "EmailTo", "cc", "NETBIOS-NS", "ReportSources", "ReportPorts",
                             "MaskAddress", "LargestMail", "LogTimeZone", "SkipTcpWithoutSyn"})
        EXPECT_EQ(store.values.at(kept).data, before.at(kept).data) << kept;
    EXPECT_EQ(store.Text("EmailFrom"), std::string("typed@example.org\0", 18));

    // As the bad value was replaced by an empty text, the next load runs to the end and finds the
    // values that the save held back.
    SettingsFields next = Prepared();
    EXPECT_TRUE(Load(next).messages.empty());
    EXPECT_EQ(next.password, "pa55 word");
    EXPECT_TRUE(next.cc);
    EXPECT_EQ(next.reportOptions.ports, kPorts);
}

// The caller of the keeper never sees the load's outcome, so the keeper has to remember it between
// Load() and Save(). If it did not, the save would write the default 0 over 'cc' and add an empty
// 'EmailServer'.
TEST_F(SettingsLoadSaveTest, KeeperCarriesTheLoadToTheSave)
{
    auto owned = std::make_unique<MemoryStore>();
    // The keeper takes ownership of the store below. Moving the pointer does not move the object,
    // so this reference stays valid for as long as the keeper lives.
    MemoryStore& kept = *owned;
    kept.PutText("AuthorID", "9");
    kept.PutRaw("LastEvent", ValueType::Dword, {0, 0, 0, 0});
    kept.PutDword("cc", 1);
    SettingsKeeper keeper(std::move(owned), std::make_unique<FakeProtector>());
    SettingsFields fields = Prepared();
    EXPECT_EQ(keeper.Load(fields, regional), std::vector<std::string>{"Invalid data type for 'LastEvent'"});
    EXPECT_TRUE(keeper.Save(fields, regional).empty());
    EXPECT_EQ(kept.values.at("cc").data, (std::vector<std::uint8_t>{1, 0, 0, 0}))
        << "never loaded, not changed";
    EXPECT_FALSE(kept.Has("EmailServer")) << "never loaded, not changed";
}

// The password is protected during the save, between the user and the address. If that fails the
// save stops there, with a second message that gives the protector's own reason. The password must
// not be stored in another form instead.
TEST_F(SettingsLoadSaveTest, PasswordThatCannotBeProtectedStopsTheSaveWithTheReason)
{
    SettingsFields fields = Prepared();
    fields.password = "pw";
    protector.protectFails = true;
    EXPECT_EQ(Save(fields),
              (std::vector<std::string>{"Failed to set data for 'Password'", "no key can be kept"}));
    EXPECT_TRUE(store.Has("User"));
    EXPECT_FALSE(store.Has("Password"));
    EXPECT_FALSE(store.Has("EmailTo"));
}

// Here each write is accepted and the failure comes at the close, when no single value is to
// blame. The message names the first value written, which is 'EmailServer' because the author ID
// and the instants are empty and skipped, and the reason follows.
TEST_F(SettingsLoadSaveTest, StoreThatFailsToCommitReportsTheFirstValueAndTheReason)
{
    store.closeProblem = "disk full";
    SettingsFields fields = Prepared();
    EXPECT_EQ(Save(fields), (std::vector<std::string>{"Failed to set data for 'EmailServer'", "disk full"}));
}

// The Report Options values: what each damaged kind is reported as, and which of the ten values
// still load, is tested on the settings file; these are the save's rules, on any store.

/// The message of a damaged Report Options value, written out in full.
std::string DamagedMessage(const std::string& name, const std::string& reason)
{
    // Also used for the log options, whose message has the same wording and likewise speaks of the
    // Report Options.
    return "The stored value '" + name + "' is damaged (" + reason +
           "). The Report Options use the default in its place; the stored value stays as it is, and is "
           "kept as '" +
           name + ".damaged' once that option is changed.";
}

// Joins two troubles: a stop at an old value, and a damaged option behind it that the load never
// saw. The save has to find the damage by itself when it comes to overwrite that option.
TEST_F(SettingsLoadSaveTest, OptionsAfterAStoppedLoadAreKeptUnlessChangedAndADamagedOneIsCopiedFirst)
{
    StoreEverything();
    store.PutRaw("cc", ValueType::String, {'1', 0});
    store.PutText("ReportPorts", "70000");
    const auto before = store.values;
    SettingsFields fields = Prepared();
    LoadOutcome outcome = Load(fields);
    ASSERT_EQ(outcome.messages, std::vector<std::string>{"Invalid data type for 'cc'"})
        << "the options after the stop are not read, the damaged one not reported";
    EXPECT_EQ(fields.reportOptions, ReportOptions{});

    // With the options unchanged, even the damaged one is left in place, and the save has nothing
    // to report about it.
    ASSERT_TRUE(Save(fields, &outcome).empty());
    for (const char* kept : {"ReportSources", "ReportPorts", "MaskAddress", "LargestMail"})
        EXPECT_EQ(store.values.at(kept).data, before.at(kept).data) << kept;

    fields.reportOptions.ports = "1900";
    fields.reportOptions.largestMailMiB = 30;
    ASSERT_TRUE(Save(fields, &outcome).empty());
    EXPECT_EQ(store.Text("ReportPorts"), std::string("1900\0", 5));
    EXPECT_EQ(store.values.at("ReportPorts.damaged").data, before.at("ReportPorts").data);
    EXPECT_EQ(store.values.at("ReportPorts.damaged").type, ValueType::String);
    EXPECT_EQ(store.values.at("LargestMail").data, (std::vector<std::uint8_t>{30, 0, 0, 0}));
    // The stored 25 was good though never loaded, so the new 30 replaces it without a copy.
    EXPECT_FALSE(store.Has("LargestMail.damaged")) << "only damaged data is copied aside";
    EXPECT_EQ(store.values.at("MaskAddress").data, before.at("MaskAddress").data);
}

// Covers several saves against one load. The save must remember that it has written an option, or
// returning to the default would look like 'unchanged since the load' and the value from the
// earlier save would remain.
TEST_F(SettingsLoadSaveTest, AChangedOptionIsWrittenAtEverySaveAlsoWhenChangedBackToTheDefault)
{
    // The window saves again and again while it runs, always against the one load.
    store.PutText("ReportPorts", "70000");
    const auto damaged = store.values.at("ReportPorts");
    SettingsFields fields = Prepared();
    LoadOutcome outcome = Load(fields);
    ASSERT_EQ(outcome.messages, std::vector<std::string>{DamagedMessage(
                                    "ReportPorts", "Destination ports: '70000' is not a port or range")});
    ASSERT_TRUE(Save(fields, &outcome).empty());
    EXPECT_EQ(store.values.at("ReportPorts").data, damaged.data) << "unchanged: left as stored";

    fields.reportOptions.ports = "1900";
    ASSERT_TRUE(Save(fields, &outcome).empty());
    // The second save finds its own good '1900' in the store, so there is nothing to copy, and the
    // copy of the damaged '70000' must survive.
    ASSERT_TRUE(Save(fields, &outcome).empty());
    EXPECT_EQ(store.Text("ReportPorts"), std::string("1900\0", 5));
    EXPECT_EQ(store.values.at("ReportPorts.damaged").data, damaged.data) << "not replaced by the second save";

    // The list is empty again, just as the load left it, but the store now holds this run's '1900'
    // and no damaged value, so the empty list has to be written.
    fields.reportOptions.ports.clear();
    ASSERT_TRUE(Save(fields, &outcome).empty());
    EXPECT_EQ(store.Text("ReportPorts"), std::string("\0", 1)) << "the user's own value is not kept over";
    EXPECT_EQ(store.values.at("ReportPorts.damaged").data, damaged.data);
}

// The decision to copy is made from what the store holds at the moment of the save, not from what
// the load reported.
TEST_F(SettingsLoadSaveTest, ADamagedOptionIsCopiedAsideWhoeverDamagedIt)
{
    // Without a load, and when another copy of the program damaged it after this one loaded.
    SettingsFields fields = Prepared();
    LoadOutcome outcome = Load(fields);
    // The bytes stand for 256, which has the right type and length but is above the limit of 100.
    // The next value is damaged by its type.
    store.PutRaw("LargestMail", ValueType::Dword, {0, 1, 0, 0});
    store.PutRaw("MaskAddress", ValueType::Binary, {1});
    // The fields are unchanged, yet they are written, because this run's load did not find the
    // options damaged and so has no reason to hold them back. The damaged bytes are copied aside
    // first.
    ASSERT_TRUE(Save(fields, &outcome).empty());
    EXPECT_EQ(store.values.at("LargestMail.damaged").data, (std::vector<std::uint8_t>{0, 1, 0, 0}));
    EXPECT_EQ(store.values.at("MaskAddress.damaged").type, ValueType::Binary);
    EXPECT_EQ(store.values.at("LargestMail").data, (std::vector<std::uint8_t>{10, 0, 0, 0}));

    // Removed so that the check below cannot be met by the first copy.
    store.values.erase("LargestMail.damaged");
    // The number would be in range, but as a text it is of the wrong type and counts as damaged.
    store.PutText("LargestMail", "12");
    ASSERT_TRUE(Save(fields).empty());
    EXPECT_EQ(store.Text("LargestMail.damaged"), std::string("12\0", 3));
    EXPECT_EQ(store.values.at("LargestMail").data, (std::vector<std::uint8_t>{10, 0, 0, 0}));
}

// The log options are read like the Report Options: a damaged one costs only itself.
TEST_F(SettingsLoadSaveTest, ADamagedLogOptionIsReportedAndTheRestLoads)
{
    // One way to damage a log option and the reason to be reported for it. The planting is a
    // function because the cases call different methods of the store.
    struct Case
    {
        const char* name;
        std::function<void(MemoryStore&)> plant;
        const char* reason;
    };
    // A text is refused as a zone when it has the form of a path leading upwards or has a blank
    // inside. The number option is as strict as the mask flag: a text is refused, and so is a
    // Dword of one byte.
    const std::vector<Case> cases = {
        {"LogTimeZone", [](MemoryStore& s) { s.PutText("LogTimeZone", "../../etc/passwd"); },
         "it is not a time zone ID"},
        {"LogTimeZone", [](MemoryStore& s) { s.PutText("LogTimeZone", "Europe/ Berlin"); },
         "it is not a time zone ID"},
        {"LogTimeZone", [](MemoryStore& s) { s.PutDword("LogTimeZone", 1); }, "it is not a text"},
        {"SkipTcpWithoutSyn", [](MemoryStore& s) { s.PutText("SkipTcpWithoutSyn", "0"); },
         "it is not a 4-byte number"},
        {"SkipTcpWithoutSyn", [](MemoryStore& s) { s.PutRaw("SkipTcpWithoutSyn", ValueType::Dword, {0}); },
         "it is not a 4-byte number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // All cases share one store, so it is emptied first; a '.damaged' entry of the case before
        // would otherwise remain.
        store.values.clear();
        StoreEverything();
        c.plant(store);
        const auto damaged = store.values.at(c.name);
        SettingsFields fields = Prepared();
        LoadOutcome outcome = Load(fields);
        EXPECT_EQ(outcome.messages, std::vector<std::string>{DamagedMessage(c.name, c.reason)});
        EXPECT_EQ(fields.reportOptions.largestMailMiB, 25) << "the rest loads";
        // Both sides are conditions: the stored zone must have been loaded exactly when the other
        // option is the damaged one.
        EXPECT_EQ(fields.logTimeZone == "America/Argentina/Buenos_Aires",
                  std::string(c.name) != "LogTimeZone");
        // The stored value is 0 and the default is checked, so the field is true only when this
        // option could not be read.
        EXPECT_EQ(fields.skipTcpWithoutSyn, std::string(c.name) == "SkipTcpWithoutSyn")
            << "the default stays";
        ASSERT_TRUE(Save(fields, &outcome).empty());
        EXPECT_EQ(store.values.at(c.name).data, damaged.data) << "unchanged: left as stored";
        // Both options are changed, so that the damaged one is among them in every case and its
        // copy can be checked below.
        fields.logTimeZone = "Etc/GMT+5";
        fields.skipTcpWithoutSyn = !fields.skipTcpWithoutSyn;
        ASSERT_TRUE(Save(fields, &outcome).empty());
        EXPECT_EQ(store.values.at(DamagedValueName(c.name)).data, damaged.data);
        SettingsFields again = Prepared();
        EXPECT_TRUE(Load(again).messages.empty());
        EXPECT_EQ(again.logTimeZone, "Etc/GMT+5");
    }
}

// The copy comes before the overwriting. If the store refuses it, the save must end with the
// damaged value still in place, since going on would destroy the only remaining bytes of it.
TEST_F(SettingsLoadSaveTest, ARefusedCopyEndsTheSaveAndTheDamagedValueStays)
{
    StoreEverything();
    store.PutRaw("ReportSources", ValueType::Dword, {1, 0, 0, 0});
    store.refusedWrites = {"ReportSources.damaged"};
    SettingsFields fields = Prepared();
    LoadOutcome outcome = Load(fields);
    ASSERT_EQ(outcome.messages.size(), 1u);
    fields.reportOptions.sources = "192.0.2.1";
    // A later option is changed too, so that the 1 still stored below shows that the save ended at
    // the refused copy.
    fields.reportOptions.maskAddress = false;
    EXPECT_EQ(Save(fields, &outcome),
              std::vector<std::string>{"Failed to set data for 'ReportSources.damaged'"});
    EXPECT_EQ(store.values.at("ReportSources").data, (std::vector<std::uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(store.values.at("MaskAddress").data, (std::vector<std::uint8_t>{1, 0, 0, 0}))
        << "after the failure";
    EXPECT_EQ(store.openKeys, 0);
}

// After a load that stopped at a bad value, a field typed in and then cleared again was kept as
// typed (a deleted password came back at the next start): once the store holds what this run
// wrote, the field is the user's.
TEST_F(SettingsLoadSaveTest, AFieldTypedInAndClearedAfterAStoppedLoadIsStoredCleared)
{
    // How a field is filled, how it is emptied again, and how a later load shows that it was
    // stored empty.
    struct Case
    {
        const char* what;
        std::function<void(SettingsFields&)> type;
        std::function<void(SettingsFields&)> clear;
        std::function<bool(SettingsFields&)> cleared; // read back by a new load
    };
    const std::vector<Case> cases = {
        {"address", [](SettingsFields& f) { f.emailTo = "typed@example.org"; },
         [](SettingsFields& f) { f.emailTo.clear(); }, [](SettingsFields& f) { return f.emailTo.empty(); }},
        {"password", [](SettingsFields& f) { f.password = "typed"; },
         [](SettingsFields& f) { f.password.clear(); }, [](SettingsFields& f) { return f.password.empty(); }},
        // Checked, as stored, then unchecked: the same bytes as at the start, yet this run's.
        {"flag", [](SettingsFields& f) { f.cc = true; }, [](SettingsFields& f) { f.cc = false; },
         [](SettingsFields& f) { return !f.cc; }},
        {"option", [](SettingsFields& f) { f.reportOptions.ports = "1900"; },
         [](SettingsFields& f) { f.reportOptions.ports.clear(); },
         [](SettingsFields& f) { return f.reportOptions.ports.empty(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store.values.clear();
        StoreEverything();
        // The load stops here, before any of the fields that the cases change, so all of them
        // start as never loaded.
        store.PutRaw("User", ValueType::Dword, {5, 0, 0, 0});
        SettingsFields fields = Prepared();
        LoadOutcome outcome = Load(fields);
        ASSERT_EQ(outcome.messages, std::vector<std::string>{"Invalid data type for 'User'"});
        c.type(fields);
        ASSERT_TRUE(Save(fields, &outcome).empty());
        c.clear(fields);
        // At this save the field equals what the load left, which would normally mean 'keep the
        // stored value'. The save before it wrote the typed value, however, so the cleared one has
        // to be written too.
        ASSERT_TRUE(Save(fields, &outcome).empty());
        store.PutText("User", "mailer");
        SettingsFields next = Prepared();
        // The flag and the ports start as not cleared, because their defaults would satisfy the
        // check even if the load had not read them.
        next.cc = true;
        next.reportOptions.ports = "5";
        ASSERT_TRUE(Load(next).messages.empty());
        EXPECT_TRUE(c.cleared(next));
        EXPECT_EQ(next.emailFrom, "me@example.org") << "what was never typed in stays as stored";
    }
}

// The same after a password that could not be unprotected: a new one typed and deleted again
// does not come back.
TEST_F(SettingsLoadSaveTest, APasswordTypedAndDeletedAfterAnUnreadableOneIsStoredEmpty)
{
    StoreEverything();
    store.PutRaw("Password", ValueType::Binary, {'D', 'P', 'A', 'P', 'I'});
    SettingsFields fields = Prepared();
    LoadOutcome outcome = Load(fields);
    // The flag tells the save that the empty box stands for a password that could not be read. The
    // first save with a typed password ends that state, so the later empty box must be stored.
    ASSERT_TRUE(outcome.passwordUnreadable);
    fields.password = "typed";
    ASSERT_TRUE(Save(fields, &outcome).empty());
    fields.password.clear();
    ASSERT_TRUE(Save(fields, &outcome).empty());
    // The stored bytes must unprotect to an empty text; neither the typed password nor the bytes
    // that could not be read may remain.
    EXPECT_EQ(protector.Unprotect(store.values.at("Password").data), "");
}

// Two running copies: the one that saved last moved Last Event backwards, and the events between
// were reported again. A save keeps the newer Last Event, with its Last Upload.
TEST_F(SettingsLoadSaveTest, ANewerStoredLastEventStaysWithItsLastUpload)
{
    StoreEverything();
    SettingsFields fields = Prepared();
    LoadOutcome outcome = Load(fields);
    // One day later than the loaded event, to stand for what another running copy has saved in the
    // meantime. The upload is moved by a day as well.
    const double newer = kEvent + 1.0;
    const double newerUpload = kUpload + 1.0;
    // The event label this run holds at the save, and whether the newer pair in the store must win
    // over it.
    struct Case
    {
        const char* what;
        std::string lastEvent;
        bool keepsStored;
    };
    // An empty label does not remove the stored event. A label of the same millisecond does not
    // count as older, so the save writes its own pair. Labels hold no more than milliseconds, so
    // the comparison cannot be finer than that.
    const std::vector<Case> cases = {
        {"older", FormatDisplayDateTime(kEvent, regional), true},
        {"empty", "", true},
        {"the same millisecond", FormatDisplayDateTime(newer, regional), false},
        {"newer", FormatDisplayDateTime(newer + 1.0, regional), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stored anew for each case, because the cases in which the save wins overwrite the pair.
        store.PutDouble("LastEvent", newer); // saved meanwhile by another copy
        store.PutDouble("LastUpload", newerUpload);
        fields.lastEvent = c.lastEvent;
        // The upload label is older than the stored upload in every case. Whether it is written
        // therefore depends on the event alone: the two instants are kept or replaced as a pair.
        fields.lastUpload = FormatDisplayDateTime(kUpload, regional);
        ASSERT_TRUE(Save(fields, &outcome).empty());
        if (c.keepsStored) {
            // Compared exactly, since a kept value must not be written again by way of its label.
            EXPECT_EQ(store.Double("LastEvent"), newer);
            EXPECT_EQ(store.Double("LastUpload"), newerUpload);
        } else {
            // The tolerance is in days: 1e-9 of a day is about 0.09 milliseconds, well below the
            // step of the labels.
            EXPECT_NEAR(store.Double("LastEvent"), ReadDisplayDateTime(c.lastEvent, regional), 1e-9);
            EXPECT_NEAR(store.Double("LastUpload"), kUpload, 0.5 / kMillisecondsPerDay);
        }
    }
}

// A damaged option of a megabyte on one line was quoted whole in the start-up box.
TEST_F(SettingsLoadSaveTest, AHugeDamagedOptionIsQuotedShortAndKeptAsStored)
{
    // 1,048,576 characters in one line, so that the whole text would be the refused entry to
    // quote.
    const std::string junk(1 << 20, 'j');
    store.PutText("ReportSources", junk);
    SettingsFields fields = Prepared();
    LoadOutcome outcome = Load(fields);
    ASSERT_EQ(outcome.messages.size(), 1u);
    // The quotation ends after 200 characters, followed by the three UTF-8 bytes of an ellipsis.
    // The shortening concerns the message only; the stored text and its later copy keep their full
    // length.
    EXPECT_EQ(outcome.messages[0],
              DamagedMessage("ReportSources", "Line 1: '" + std::string(200, 'j') +
                                                  "\xe2\x80\xa6' is not an address, block or range"));
    ASSERT_TRUE(Save(fields, &outcome).empty());
    ASSERT_TRUE(Save(fields, &outcome).empty());
    EXPECT_EQ(store.Text("ReportSources"), junk + '\0') << "unchanged: left as stored";
    fields.reportOptions.sources = "192.0.2.1";
    ASSERT_TRUE(Save(fields, &outcome).empty());
    EXPECT_EQ(store.Text("ReportSources.damaged"), junk + '\0');
}

} // namespace
} // namespace corvane

namespace corvane {
namespace {

/// Whether every byte of a text's buffer, up to its capacity, is zero.
bool BufferIsWiped(const std::string& text)
{
    // Checks up to the capacity and not the size, because clearing a string may leave the old
    // characters in its buffer beyond the new end.
    const char* bytes = text.data();
    return std::all_of(bytes, bytes + text.capacity(), [](char c) { return c == 0; });
}

TEST(PasswordCopiesTest, EveryCopyOfThePasswordIsWipedIncludingShortOnes)
{
    // The two lengths take different ways in the usual string libraries: a short text lies inside
    // the string object and is copied by a move, while a long one lies on the heap and its buffer
    // changes hands.
    for (const std::string& secret : std::vector<std::string>{"pw", std::string(40, 's')}) {
        SCOPED_TRACE(secret.size());
        // A move leaves nothing behind, not even in a short text's inline buffer.
        SettingsFields from;
        from.password = secret;
        SettingsFields moved(std::move(from));
        EXPECT_EQ(moved.password, secret);
        // The object is read after the move on purpose: it must hold no trace of the password.
        EXPECT_TRUE(BufferIsWiped(from.password));
        SettingsFields assigned;
        assigned = std::move(moved);
        EXPECT_EQ(assigned.password, secret);
        EXPECT_TRUE(BufferIsWiped(moved.password));

        // An assignment wipes the password it replaces, also a longer one in the same buffer.
        SettingsFields longer;
        // Twice the length of the secret, then replaced by an empty password. Overwriting only as
        // many characters as the new text has would leave the old one readable in the buffer.
        longer.password = secret + secret;
        longer = SettingsFields{};
        EXPECT_TRUE(BufferIsWiped(longer.password));

        std::string text = secret;
        // Wiping must both overwrite the characters and leave the text empty; the two checks below
        // test these apart.
        WipeText(text);
        EXPECT_TRUE(text.empty());
        EXPECT_TRUE(BufferIsWiped(text));
    }
}

// The outcome holds the loaded fields for later saves to compare with. The password is the
// exception: it must reach the caller's fields, while the copy in the outcome is empty and its
// buffer overwritten.
TEST(PasswordCopiesTest, TheKeeperKeepsNoCopyOfAPasswordItRead)
{
    MemoryStore store;
    FakeProtector protector;
    store.PutRaw("Password", ValueType::Binary, protector.Protect("pa55"));
    SettingsFields fields;
    const LoadOutcome outcome =
        LoadSettings(store, protector, RegionalSettings::EnglishUnitedStates(), fields);
    EXPECT_EQ(fields.password, "pa55");
    EXPECT_TRUE(outcome.loaded.password.empty());
    EXPECT_TRUE(BufferIsWiped(outcome.loaded.password));
}

} // namespace
} // namespace corvane

namespace corvane {
namespace {

TEST(Utf8Test, TellsWellFormedTextFromOtherBytes)
{
    // The refused texts each break another rule. 0xc0 0xaf spends two bytes on a character that
    // fits in one, 0xf4 0x90 0x80 0x80 would be U+110000, the first past the end, and a lone 0x80
    // continues a character that never began. The empty text counts as valid.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {"plain", true},
        {"Gr\xc3\xbc\xc3\x9f", true},
        {"\xe2\x82\xac \xf0\x9f\x98\x80", true},
        {"Gr\xfc\xdf", false},       // a Western code page's bytes
        {"\xc0\xaf", false},         // overlong
        {"\xed\xa0\x80", false},     // a surrogate
        {"\xf4\x90\x80\x80", false}, // above U+10FFFF
        {"\xe2\x82", false},         // cut short
        {"\x80", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(IsValidUtf8(text), valid) << ::testing::PrintToString(text);
}

} // namespace
} // namespace corvane
