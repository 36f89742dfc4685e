// SPDX-License-Identifier: GPL-3.0-or-later
// The Report Options kept in the settings file, through the keeper the program uses, in a
// temporary home.
#include "MemoryStore.h"
#include "RegistryFileStore.h"
#include "RegistryText.h"
#include "SettingsKeeper.h"
#include "SettingsLoadSave.h"
#include "TemporaryHome.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Builds a String value in its stored form: the bytes of the text and then exactly one NUL. An
// empty text therefore has one zero byte as data, not none, and the comparisons with what the
// program wrote depend on that terminator.
StoredValue Text(const char* name, std::string_view text)
{
    StoredValue value{name, ValueType::String, {text.begin(), text.end()}};
    value.data.push_back(0);
    return value;
}

// Builds a Dword value from four bytes, lowest first, by shifting, so the result is the same
// whatever the byte order of the machine: 25 gives {25, 0, 0, 0}, and 0xffffffff gives four bytes
// of 255.
StoredValue Dword(const char* name, std::uint32_t number)
{
    return {name,
            ValueType::Dword,
            {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
             static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)}};
}

/// The ten values as an older program left them, before there were Report Options.
std::vector<StoredValue> OldValues()
{
    // The password is a plain String here. The load accepts that form, but a save replaces it with
    // a protected one, so a comparison of old and new bytes has to leave the password out.
    return {
        Text("AuthorID", "12345"),
        {"LastEvent", ValueType::Binary, {0, 0, 0, 0, 0, 0xe0, 0xe3, 0x40}},
        {"LastUpload", ValueType::Binary, {0, 0, 0, 0, 0, 0xe4, 0xe3, 0x40}},
        Text("EmailServer", "smtp.example.org:2525"),
        Text("User", "mailer"),
        Text("Password", "hunter2"),
        Text("EmailTo", "reports@dshield.example"),
        Text("EmailFrom", "me@example.org"),
        Dword("cc", 1),
        Dword("NETBIOS-NS", 0),
    };
}

// Comments, a blank line, leading blanks and a last line without a line end are all in the text,
// so a store or loader that tidied the list would fail the byte comparisons.
constexpr std::string_view kSources = "# partner\n198.51.100.0/24\n\n  2001:db8::/32\n"
                                      "192.0.2.10-192.0.2.20   # scanners\n::ffff:203.0.113.9";
// Mixes a range, a comma and a double blank as separators, to show that the text is kept as typed
// and not rebuilt from the parsed ports.
constexpr std::string_view kPorts = "137-139, 1900  5353";

/// The four Report Options values, none at its default.
std::vector<StoredValue> OptionValues()
{
    // These values and StoredOptions() describe the same settings, once as stored and once as
    // fields. DamagedOptionTest plants these and expects those, so a change to one needs the same
    // change in the other.
    return {Text("ReportSources", kSources), Text("ReportPorts", kPorts), Dword("MaskAddress", 1),
            Dword("LargestMail", 25)};
}

// The fields that a clean load of OptionValues() gives. The tests replace single members of the
// result, so it is built anew at each call.
ReportOptions StoredOptions()
{
    return {std::string(kSources), std::string(kPorts), true, 25};
}

} // namespace

// Failures show a value as its name, type and bytes.
void PrintTo(const StoredValue& value, std::ostream* out)
{
    *out << value.name << " type " << static_cast<int>(value.type) << " "
         << ::testing::PrintToString(value.data);
}

namespace {

// Reads the whole file in binary mode, so no line ends are translated before parsing. A file that
// cannot be opened gives an empty text, not an error of its own.
std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the keeper against a real file under a temporary home. Plant() prepares the file, Keeper()
// loads and saves it, and Stored() with Find() reads back what is on disk, independently of what
// the keeper holds in memory.
class ReportOptionsFileStoreTest : public ::testing::Test
{
protected:
    // Each call makes a new store and a new keeper on the same path. A second Keeper() thus stands
    // for the next program start: it knows nothing but what the file holds. Tests that save
    // against an earlier load must go on using the same keeper.
    std::unique_ptr<SettingsKeeper> Keeper()
    {
        return std::make_unique<SettingsKeeper>(std::make_unique<RegistryFileStore>(file),
                                                std::make_unique<test::FakeProtector>());
    }

    /// Puts values into the file the way the store writes them.
    void Plant(const std::vector<StoredValue>& values)
    {
        RegistryFileStore store(file);
        auto key = store.OpenOrCreate();
        // A failed assertion here leaves only Plant(); the calling test goes on and then fails at
        // its own checks.
        ASSERT_TRUE(key);
        for (const StoredValue& value : values)
            key->Write(value.name, value.type, value.data);
        // The key is closed before Plant() returns, so the keeper that a test opens next is not
        // working beside a key still open here.
        key->Close();
    }

    // Parses the file afresh at each call. A vector taken before a save does not show that save,
    // so tests call this again after each one.
    std::vector<StoredValue> Stored() { return registry_text::Parse(ReadFile(file)); }

    // Gives the first value of that name, or null when there is none. The pointer leads into the
    // vector passed in, so that vector has to be kept in a variable for as long as the result is
    // used.
    static const StoredValue* Find(const std::vector<StoredValue>& values, std::string_view name)
    {
        for (const StoredValue& value : values)
            if (value.name == name)
                return &value;
        return nullptr;
    }

    // Declared before the path because members are initialised in order of declaration, and the
    // path is built from home.Root().
    test::TemporaryHome home;
    fs::path file = home.Root() / "config" / "Corvane" / "settings.reg";
    RegionalSettings regional = RegionalSettings::EnglishUnitedStates();
};

// Follows a first run, a save and a second start. The first load finds no file and must give the
// defaults without a message; the second uses a new keeper, so its options can only come from the
// disk.
TEST_F(ReportOptionsFileStoreTest, OptionsRoundTripAsTypedAndTheFileStaysPrivate)
{
    auto keeper = Keeper();
    SettingsFields fields;
    ASSERT_TRUE(keeper->Load(fields, regional).empty());
    EXPECT_EQ(fields.reportOptions, ReportOptions{}) << "first run: the defaults";
    fields.reportOptions = StoredOptions();
    // 100 is the highest size accepted, so this also shows that the upper limit itself is stored
    // and loaded without a complaint.
    fields.reportOptions.largestMailMiB = 100;
    ASSERT_TRUE(keeper->Save(fields, regional).empty());

    const auto values = Stored();
    const StoredValue* sources = Find(values, "ReportSources");
    ASSERT_TRUE(sources);
    EXPECT_EQ(*sources, Text("ReportSources", kSources)) << "the lines joined with \\n, one NUL after";
    EXPECT_EQ(*Find(values, "ReportPorts"), Text("ReportPorts", kPorts));
    EXPECT_EQ(*Find(values, "MaskAddress"), Dword("MaskAddress", 1));
    EXPECT_EQ(*Find(values, "LargestMail"), Dword("LargestMail", 100));
    // The word struct is needed because stat also names the function called below, and the
    // function's name would hide the type.
    struct stat info
    {
    };
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type and keeps the permission bits along with setuid, setgid and
    // sticky. The file must be readable and writable for its owner, with no other bit set.
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    SettingsFields again;
    ASSERT_TRUE(Keeper()->Load(again, regional).empty());
    EXPECT_EQ(again.reportOptions, fields.reportOptions);
    EXPECT_EQ(again.emailServer, "");
}

// Upgrade path: a file with only the ten old values loads without a message and the options take
// their defaults. The save then has to add the missing values without altering the old ones.
TEST_F(ReportOptionsFileStoreTest, AFileWithoutTheOptionsLoadsAsBeforeAndTheSaveAddsThem)
{
    Plant(OldValues());
    auto keeper = Keeper();
    SettingsFields fields;
    ASSERT_TRUE(keeper->Load(fields, regional).empty());
    EXPECT_EQ(fields.authorId, "12345");
    EXPECT_EQ(fields.emailFrom, "me@example.org");
    EXPECT_EQ(fields.password, "hunter2");
    EXPECT_TRUE(fields.cc);
    EXPECT_FALSE(fields.toss137);
    EXPECT_EQ(fields.reportOptions, ReportOptions{});

    ASSERT_TRUE(keeper->Save(fields, regional).empty());
    const auto values = Stored();
    // Both instants pass through their display labels between load and save, so this comparison
    // also shows that the way through text and back gives the same eight bytes.
    for (const StoredValue& old : OldValues()) {
        const StoredValue* now = Find(values, old.name);
        ASSERT_TRUE(now) << old.name;
        if (old.name != "Password") { // now stored protected
            EXPECT_EQ(*now, old) << old.name;
        }
    }
    EXPECT_EQ(*Find(values, "ReportSources"), Text("ReportSources", ""));
    EXPECT_EQ(*Find(values, "ReportPorts"), Text("ReportPorts", ""));
    EXPECT_EQ(*Find(values, "MaskAddress"), Dword("MaskAddress", 0));
    EXPECT_EQ(*Find(values, "LargestMail"), Dword("LargestMail", 10));
    // Ten old values, four Report Options and two log options make 16. A stray entry, such as a
    // needless '.damaged' copy, would raise the count.
    EXPECT_EQ(values.size(), 16u); // and the two log options
}

// The load parses the options it leaves in the fields once, and the window takes their
// exclusions from there; a damaged list excludes nothing, the other one still holds.
TEST_F(ReportOptionsFileStoreTest, TheLoadHandsOverTheExclusionsOfTheOptionsItLoaded)
{
    EXPECT_TRUE(Keeper()->LoadedReportOptions().exclusions->empty()) << "before a load: nothing excluded";

    std::vector<StoredValue> planted = OldValues();
    // Only the port list is swapped for a damaged one: its range ends at 70000, above the highest
    // port, 65535. The source list stays good, so the two can be told apart below.
    for (const StoredValue& option : OptionValues())
        planted.push_back(option.name == "ReportPorts" ? Text("ReportPorts", "137-70000") : option);
    Plant(planted);
    auto keeper = Keeper();
    SettingsFields fields;
    EXPECT_EQ(keeper->Load(fields, regional).size(), 1u) << "the damaged port list";
    const ParsedReportOptions& loaded = keeper->LoadedReportOptions();
    // There are no problems here although a list was damaged, because what is parsed is the option
    // left in the fields, and that is already the default.
    EXPECT_TRUE(loaded.problems.empty());
    ASSERT_TRUE(loaded.exclusions.has_value());
    EXPECT_TRUE(loaded.exclusions->ExcludesSource("198.51.100.7"));
    EXPECT_TRUE(loaded.exclusions->ExcludesSource("192.0.2.15"));
    EXPECT_FALSE(loaded.exclusions->ExcludesSource("192.0.2.21"));
    EXPECT_FALSE(loaded.exclusions->ExcludesPort(138)) << "the damaged list left at its default";

    // The same keeper loads again from a repaired file. The exclusions must come from this load:
    // 138 lies in 137-139, while 140 is just past it.
    Plant(OptionValues());
    ASSERT_TRUE(keeper->Load(fields, regional).empty());
    ASSERT_TRUE(keeper->LoadedReportOptions().exclusions.has_value());
    EXPECT_TRUE(keeper->LoadedReportOptions().exclusions->ExcludesPort(138)) << "the next load's own";
    EXPECT_FALSE(keeper->LoadedReportOptions().exclusions->ExcludesPort(140));
}

// One damaged option and what must become of it: how the load words it, how the user changes the
// option, and what is then stored under its name.
struct DamagedCase
{
    // Becomes the last part of the test's name, so it must be unique among the cases and made of
    // letters and digits.
    const char* test;
    // Its name also decides which of the good options is replaced and which field is expected at
    // its default.
    StoredValue damaged;
    // Only the part in brackets; the test builds the rest of the message around it.
    const char* reason;
    /// The option as the user then changes it.
    void (*change)(ReportOptions&);
    StoredValue written;
};

void PrintTo(const DamagedCase& c, std::ostream* out)
{
    *out << c.test;
}

// The setters have to give something other than the default, which is what the field holds after
// the damaged value was refused. An option equal to its default would count as unchanged and be
// left as stored.
void SetSources(ReportOptions& options)
{
    options.sources = "192.0.2.1";
}
void SetPorts(ReportOptions& options)
{
    options.ports = "1900";
}
void SetMask(ReportOptions& options)
{
    options.maskAddress = true; // the damaged value left it unticked
}
void SetLargest(ReportOptions& options)
{
    options.largestMailMiB = 32;
}

class DamagedOptionTest : public ReportOptionsFileStoreTest, public ::testing::WithParamInterface<DamagedCase>
{
};

// Goes through the life of a damaged option: the load reports it and uses the default, a save with
// the option untouched leaves it alone, and a save after a change copies the old bytes aside and
// then writes the new value. The last load shows that the file is sound again.
TEST_P(DamagedOptionTest, IsReportedLeftAsStoredAndCopiedAsideOnceTheOptionIsChanged)
{
    const DamagedCase& c = GetParam();
    const std::string name = c.damaged.name;
    std::vector<StoredValue> planted = OldValues();
    for (const StoredValue& option : OptionValues())
        planted.push_back(option.name == name ? c.damaged : option);
    Plant(planted);

    auto keeper = Keeper();
    SettingsFields fields;
    // Comparing the whole list proves that there is exactly one message, so none of the other
    // values was refused along with the damaged one.
    EXPECT_EQ(keeper->Load(fields, regional),
              std::vector<std::string>{
                  "The stored value '" + name + "' is damaged (" + c.reason +
                  "). The Report Options use the default in its place; the stored value stays as it is, "
                  "and is kept as '" +
                  name + ".damaged' once that option is changed."});
    // The damaged option starts from its default; every other value loads.
    ReportOptions expected = StoredOptions();
    // Exactly one field falls back to its default. The others must keep the planted values, which
    // differ from the defaults, so a load that dropped them all would be noticed.
    const ReportOptions defaults;
    if (name == "ReportSources")
        expected.sources = defaults.sources;
    else if (name == "ReportPorts")
        expected.ports = defaults.ports;
    else if (name == "MaskAddress")
        expected.maskAddress = defaults.maskAddress;
    else
        expected.largestMailMiB = defaults.largestMailMiB;
    EXPECT_EQ(fields.reportOptions, expected);
    EXPECT_EQ(fields.authorId, "12345");
    EXPECT_FALSE(fields.toss137) << "the last of the ten";

    // Changing another field makes the save write something new, which shows that the damaged
    // option was left out of a save that did its work.
    fields.emailTo = "changed@example.org";
    ASSERT_TRUE(keeper->Save(fields, regional).empty());
    auto values = Stored();
    EXPECT_EQ(*Find(values, name), c.damaged) << "unchanged by the user: left as stored";
    EXPECT_FALSE(Find(values, name + ".damaged"));
    EXPECT_EQ(*Find(values, "EmailTo"), Text("EmailTo", "changed@example.org"));

    c.change(fields.reportOptions);
    ASSERT_TRUE(keeper->Save(fields, regional).empty());
    values = Stored();
    EXPECT_EQ(*Find(values, name), c.written);
    const StoredValue* aside = Find(values, name + ".damaged");
    ASSERT_TRUE(aside);
    // Type and bytes are compared one by one because the copy has another name, so it could not
    // equal the planted value as a whole.
    EXPECT_EQ(aside->type, c.damaged.type);
    EXPECT_EQ(aside->data, c.damaged.data);

    SettingsFields next;
    // A new keeper finds nothing to report: the '.damaged' entry left in the file is not itself
    // taken for a damaged option.
    EXPECT_TRUE(Keeper()->Load(next, regional).empty());
    EXPECT_EQ(next.reportOptions, fields.reportOptions);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedOptionTest,
    ::testing::Values(
        DamagedCase{"SourcesAsNumber", Dword("ReportSources", 1), "it is not a text", SetSources,
                    Text("ReportSources", "192.0.2.1")},
        DamagedCase{"SourcesLineRefused", Text("ReportSources", "192.0.2.1\n# ok\n10.0.0.300\n"),
                    "Line 3: '10.0.0.300' is not an address, block or range", SetSources,
                    Text("ReportSources", "192.0.2.1")},
        DamagedCase{"SourcesSeveralRefused", Text("ReportSources", "nobody\n192.0.2.1/33\n10.0.0.9-10.0.0.1"),
                    "Line 1: 'nobody' is not an address, block or range, and 2 more", SetSources,
                    Text("ReportSources", "192.0.2.1")},
        DamagedCase{"PortsOutOfRange", Text("ReportPorts", "137, 70000"),
                    "Destination ports: '70000' is not a port or range", SetPorts,
                    Text("ReportPorts", "1900")},
        DamagedCase{"PortsAsBinary",
                    {"ReportPorts", ValueType::Binary, {'1', '3', '7', 0}},
                    "it is not a text",
                    SetPorts,
                    Text("ReportPorts", "1900")},
        DamagedCase{"MaskAsText", Text("MaskAddress", "1"), "it is not a 4-byte number", SetMask,
                    Dword("MaskAddress", 1)},
        DamagedCase{"MaskTooShort",
                    {"MaskAddress", ValueType::Dword, {1}},
                    "it is not a 4-byte number",
                    SetMask,
                    Dword("MaskAddress", 1)},
        DamagedCase{"MaskTooLong",
                    {"MaskAddress", ValueType::Dword, {1, 0, 0, 0, 0, 0, 0, 0}},
                    "it is not a 4-byte number",
                    SetMask,
                    Dword("MaskAddress", 1)},
        DamagedCase{"LargestMailZero", Dword("LargestMail", 0),
                    "Largest mail (MiB) must be from 1 to 100, not 0", SetLargest, Dword("LargestMail", 32)},
        DamagedCase{"LargestMailAbove100", Dword("LargestMail", 101),
                    "Largest mail (MiB) must be from 1 to 100, not 101", SetLargest,
                    Dword("LargestMail", 32)},
        DamagedCase{"LargestMailBeyondInt", Dword("LargestMail", 0xffffffff),
                    "Largest mail (MiB) must be from 1 to 100, not 4294967295", SetLargest,
                    Dword("LargestMail", 32)},
        DamagedCase{"LargestMailAsBinary",
                    {"LargestMail", ValueType::Binary, {25, 0, 0, 0}},
                    "it is not a 4-byte number",
                    SetLargest,
                    Dword("LargestMail", 32)}),
    [](const auto& info) { return std::string(info.param.test); });

} // namespace
} // namespace corvane
