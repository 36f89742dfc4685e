// SPDX-License-Identifier: GPL-3.0-or-later
// The settings store on the real Windows registry and data protection API (run under wine when
// cross-built). Each test works on a key of its own below HKEY_CURRENT_USER and deletes it.
#include "DateTime.h"
#include "DpapiProtector.h"
#include "Error.h"
#include "SettingsKeeper.h"
#include "SettingsLoadSave.h"
#include "Utf8.h"
#include "WindowsRegistryStore.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <windows.h>

namespace corvane {
namespace {

// Checks what saving leaves in the registry and what loading makes of values already there. Tests
// seed raw values or save through a SettingsKeeper, then compare the loaded fields, the returned
// messages or the stored bytes. The raw helpers call the registry functions directly, so a mistake
// made alike in the store's reading and writing still shows. m_path ties the keeper, the helpers
// and the cleanup to one key. Round trips load through a second keeper, while the tests of
// unreadable values load and save through the same one.
class WindowsBackendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Process id, tick count and test name together keep parallel and repeated runs apart. The
        // path has to stay ASCII, because one test widens it character by character for a wide
        // registry call.
        m_path = "SOFTWARE\\Corvane\\Tests\\" + std::to_string(GetCurrentProcessId()) + "-" +
                 std::to_string(GetTickCount64()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    // This removes the test's own key with all below it, but not the parent keys. The result is
    // not checked, since a skipped test has created no key.
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, m_path.c_str()); }

    // Each call builds a new store and protector on the same path, so a second keeper has to get
    // its fields from the registry and not from the keeper that saved them.
    std::unique_ptr<SettingsKeeper> Keeper()
    {
        return std::make_unique<SettingsKeeper>(std::make_unique<WindowsRegistryStore>(m_path),
                                                std::make_unique<DpapiProtector>());
    }

    // Opening, unlike RegCreateKeyExA, does not create a missing key, so asking does not change
    // the answer.
    bool KeyExists()
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, m_path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

    struct Raw
    {
        DWORD type = REG_NONE;
        std::vector<std::uint8_t> data;
    };

    // Asks for the size first and fetches the data in a second call. A missing key, a missing
    // value and any other failure all give nullopt. RRF_NOEXPAND returns a REG_EXPAND_SZ text with
    // its variables unexpanded. Texts come back in the ANSI code page, one byte for each ASCII
    // character.
    std::optional<Raw> ReadRaw(const char* name)
    {
        Raw raw;
        DWORD size = 0;
        if (RegGetValueA(HKEY_CURRENT_USER, m_path.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &raw.type,
                         nullptr, &size) != ERROR_SUCCESS)
            return std::nullopt;
        raw.data.resize(size);
        if (RegGetValueA(HKEY_CURRENT_USER, m_path.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &raw.type,
                         raw.data.data(), &size) != ERROR_SUCCESS)
            return std::nullopt;
        // The first call may report more than the second delivers, as room for a terminator is
        // allowed for in texts, so the buffer is cut to the bytes really written.
        raw.data.resize(size);
        return raw;
    }

    // Creates the key when needed, so values can be seeded before there is a keeper. The bytes go
    // in as given, with no terminator added. A failed ASSERT leaves only this helper, not the
    // calling test, and requires it to return void.
    void WriteRaw(const char* name, DWORD type, const std::vector<std::uint8_t>& data)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExA(key, name, 0, type, data.data(), static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // Adds the terminator that registry texts count in their size. The ANSI call then converts the
    // bytes from the system code page to UTF-16, so non-ASCII text is stored according to that
    // code page.
    void WriteText(const char* name, std::string_view text, DWORD type = REG_SZ)
    {
        std::vector<std::uint8_t> data(text.begin(), text.end());
        data.push_back(0);
        WriteRaw(name, type, data);
    }

    // No terminator is added here; callers that compare a stored text pass a view whose length
    // includes it.
    static std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

    std::string m_path;
    // Dates are held as text in the fields, so saving and loading must use the same regional
    // settings for them to compare equal.
    RegionalSettings regional = RegionalSettings::EnglishUnitedStates();
};

// Starts from a key that does not exist: loading must create it without complaint, and saving the
// untouched fields must write some values and leave out others.
TEST_F(WindowsBackendTest, FirstRunCreatesTheKeyAndTheSaveWritesTheAlwaysWrittenValues)
{
    auto keeper = Keeper();
    SettingsFields fields;
    EXPECT_TRUE(keeper->Load(fields, regional).empty());
    EXPECT_TRUE(KeyExists());
    EXPECT_TRUE(keeper->Save(fields, regional).empty());
    EXPECT_FALSE(ReadRaw("AuthorID"));
    EXPECT_FALSE(ReadRaw("LastEvent"));
    EXPECT_FALSE(ReadRaw("LastUpload"));
    // An empty text is still written, as its terminator alone, which makes one byte of data.
    for (const char* name : {"EmailServer", "User", "EmailTo", "EmailFrom"}) {
        const auto raw = ReadRaw(name);
        ASSERT_TRUE(raw) << name;
        EXPECT_EQ(raw->type, DWORD{REG_SZ}) << name;
        EXPECT_EQ(raw->data, std::vector<std::uint8_t>{0}) << name;
    }
    EXPECT_EQ(ReadRaw("Password")->type, DWORD{REG_BINARY});
    // A DWORD is stored with its lowest byte first, so these are 0 for cc and 1 for NETBIOS-NS,
    // the value behind toss137.
    EXPECT_EQ(ReadRaw("cc")->data, (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(ReadRaw("NETBIOS-NS")->data, (std::vector<std::uint8_t>{1, 0, 0, 0}));
}

// Saves with one keeper, checks the raw form of each value, then loads with another keeper.
TEST_F(WindowsBackendTest, AllTenValuesRoundTripWithTheirTypesAndSizes)
{
    SettingsFields saved;
    // The leading space belongs to the value and must survive: six characters and the terminator
    // give the size 7 expected below.
    saved.authorId = " 12345";
    saved.lastEvent = "3/14/2006 09:05:31.750";
    saved.lastUpload = "5/6/2024 17:08:09.010";
    // The outer spaces are gone before the text is stored: the 21 characters left and the
    // terminator make 22 bytes, where the untrimmed text would take 24.
    saved.emailServer = " smtp.example.org:2525 ";
    saved.user = "mailer";
    saved.password = "pa55 w\xc3\xb6rd";
    saved.emailTo = "reports@dshield.example";
    saved.emailFrom = "me@example.org";
    saved.cc = true;
    saved.toss137 = false;
    ASSERT_TRUE(Keeper()->Save(saved, regional).empty());

    struct Expected
    {
        const char* name;
        DWORD type;
        std::size_t size;
    };
    // The password is missing from this table because the size of its protected form is not fixed
    // by its length; it is checked separately below.
    for (const Expected& e :
         {Expected{"AuthorID", REG_SZ, 7}, Expected{"LastEvent", REG_BINARY, 8},
          Expected{"LastUpload", REG_BINARY, 8}, Expected{"EmailServer", REG_SZ, 22},
          Expected{"User", REG_SZ, 7}, Expected{"EmailTo", REG_SZ, 24}, Expected{"EmailFrom", REG_SZ, 15},
          Expected{"cc", REG_DWORD, 4}, Expected{"NETBIOS-NS", REG_DWORD, 4}}) {
        const auto raw = ReadRaw(e.name);
        ASSERT_TRUE(raw) << e.name;
        EXPECT_EQ(raw->type, e.type) << e.name;
        EXPECT_EQ(raw->data.size(), e.size) << e.name;
    }
    double lastEvent = 0;
    // The eight bytes are a double counting days, with the time as the fraction: 09:05:31.750 is
    // 32,731,750 of 86,400,000 milliseconds, about 0.3788. Half a millisecond of tolerance absorbs
    // rounding but not a wrong millisecond.
    std::memcpy(&lastEvent, ReadRaw("LastEvent")->data.data(), 8);
    EXPECT_NEAR(lastEvent, EncodeDate(2006, 3, 14) + EncodeTime(9, 5, 31, 750), 0.5 / kMillisecondsPerDay);
    const auto password = ReadRaw("Password");
    ASSERT_TRUE(password);
    EXPECT_EQ(password->type, DWORD{REG_BINARY});
    EXPECT_EQ(std::search(password->data.begin(), password->data.end(), saved.password.begin(),
                          saved.password.end()),
              password->data.end())
        << "the password is not stored in the clear";

    SettingsFields loaded;
    ASSERT_TRUE(Keeper()->Load(loaded, regional).empty());
    SettingsFields expected = saved;
    // The server is the one field that does not come back exactly as it was set.
    expected.emailServer = "smtp.example.org:2525";
    EXPECT_EQ(loaded.authorId, expected.authorId);
    EXPECT_EQ(loaded.lastEvent, expected.lastEvent);
    EXPECT_EQ(loaded.lastUpload, expected.lastUpload);
    EXPECT_EQ(loaded.emailServer, expected.emailServer);
    EXPECT_EQ(loaded.user, expected.user);
    EXPECT_EQ(loaded.password, expected.password);
    EXPECT_EQ(loaded.emailTo, expected.emailTo);
    EXPECT_EQ(loaded.emailFrom, expected.emailFrom);
    EXPECT_EQ(loaded.cc, expected.cc);
    EXPECT_EQ(loaded.toss137, expected.toss137);
}

// Seeds values in forms that a save does not produce, loads them, and checks that saving brings
// them to the usual form.
TEST_F(WindowsBackendTest, TextsAreReadAsStoredAndAPlainPasswordIsProtectedAtTheNextSave)
{
    WriteText("AuthorID", "%USERNAME%", REG_EXPAND_SZ);
    // The text ends at the first null, so of these six bytes only "ab" is loaded.
    WriteRaw("EmailServer", REG_SZ, {'a', 'b', 0, 'c', 'd', 0});
    WriteText("Password", "hunter2");
    // Any nonzero number counts as true; the 2 loads as true and is written back as 1.
    WriteRaw("cc", REG_DWORD, {2, 0, 0, 0});
    auto keeper = Keeper();
    SettingsFields fields;
    ASSERT_TRUE(keeper->Load(fields, regional).empty());
    EXPECT_EQ(fields.authorId, "%USERNAME%");
    EXPECT_EQ(fields.emailServer, "ab");
    EXPECT_EQ(fields.password, "hunter2");
    EXPECT_TRUE(fields.cc);
    ASSERT_TRUE(keeper->Save(fields, regional).empty());
    EXPECT_EQ(ReadRaw("Password")->type, DWORD{REG_BINARY});
    EXPECT_EQ(ReadRaw("cc")->data, (std::vector<std::uint8_t>{1, 0, 0, 0}));
    SettingsFields again;
    ASSERT_TRUE(Keeper()->Load(again, regional).empty());
    EXPECT_EQ(again.password, "hunter2");
}

// One unusable value to seed, with the single message that loading must return for it.
struct WrongValue
{
    const char* name;
    DWORD type;
    std::vector<std::uint8_t> data;
    const char* message;
};

// Loading stops at the first value of a wrong type or size and returns one message for it, unlike
// the undecryptable password and the damaged option in later tests, which let loading go on.
TEST_F(WindowsBackendTest, ValuesOfTheWrongTypeOrSizeFailWithTheirMessages)
{
    // The size is judged before the type. Eight binary bytes for cc do not fit a DWORD and give
    // "Failed to get data", while four binary bytes for NETBIOS-NS do fit and are refused as
    // "Invalid data type".
    const std::vector<WrongValue> cases = {
        {"AuthorID", REG_DWORD, {1, 0, 0, 0}, "Invalid data type for 'AuthorID'"},
        {"LastEvent", REG_BINARY, std::vector<std::uint8_t>(16, 1), "Failed to get data for 'LastEvent'"},
        {"LastUpload", REG_DWORD, {0, 0, 0, 0}, "Invalid data type for 'LastUpload'"},
        {"Password", REG_DWORD, {0, 0, 0, 0}, "Invalid data type for 'Password'"},
        {"cc", REG_BINARY, std::vector<std::uint8_t>(8, 0), "Failed to get data for 'cc'"},
        {"NETBIOS-NS", REG_BINARY, {1, 0, 0, 0}, "Invalid data type for 'NETBIOS-NS'"},
    };
    for (const WrongValue& c : cases) {
        // The cases share one key, so the value left by the previous case has to go first or its
        // message would come up again.
        RegDeleteTreeA(HKEY_CURRENT_USER, m_path.c_str());
        WriteText("User", "before");
        WriteRaw(c.name, c.type, c.data);
        // Seeding 0 makes the check on toss137 meaningful: had loading gone on to this value, the
        // field would be false instead of its default true.
        if (std::string_view(c.name) != "NETBIOS-NS")
            WriteRaw("NETBIOS-NS", REG_DWORD, {0, 0, 0, 0});
        SettingsFields fields;
        EXPECT_EQ(Keeper()->Load(fields, regional), std::vector<std::string>{c.message});
        EXPECT_TRUE(fields.toss137) << c.name << ": the values after it are not read";
    }
}

TEST_F(WindowsBackendTest, ATextInTheAnsiCodePageIsReadAsAnsiAndConverted)
{
    // In a UTF-8 code page these bytes are not valid text, so there would be no ANSI reading to
    // compare with.
    if (GetACP() == CP_UTF8)
        GTEST_SKIP() << "the ANSI code page is UTF-8 here";
    // "Gr\xfc\xdf" is "Gr\u00fc\u00df" in the Western code pages; whatever the code page, the
    // text is what the system makes of it, never a replacement character.
    const std::string ansi = "Gr\xfc\xdf";
    // The expected text takes the system's own route through UTF-16. In code page 1252 the four
    // bytes become four wide characters and then six UTF-8 bytes, as the last two characters need
    // two bytes each.
    wchar_t wide[16] = {};
    const int wideLength =
        MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide, 16);
    char utf8[64] = {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, wideLength, utf8, 64, nullptr, nullptr);
    const std::string expected(utf8, static_cast<std::size_t>(length));
    // If both forms were equal, the test would pass without any conversion taking place.
    ASSERT_NE(expected, ansi);

    WriteText("AuthorID", ansi);
    // The literal is split because "c" is a hex digit and would otherwise be taken into the \xa9
    // escape.
    WriteText("User", "s\xc3\xa9"
                      "cret"); // UTF-8 already: read as it is
    WriteText("EmailTo", ansi, REG_EXPAND_SZ);
    SettingsFields fields;
    EXPECT_TRUE(Keeper()->Load(fields, regional).empty());
    EXPECT_EQ(fields.authorId, expected);
    EXPECT_EQ(fields.emailTo, expected);
    EXPECT_EQ(fields.authorId.find("\xef\xbf\xbd"), std::string::npos);
    EXPECT_EQ(fields.user, "s\xc3\xa9"
                           "cret");
}

// Texts went in as UTF-8 bytes through the ANSI functions, so "J\u00f6rg" read back garbled to
// every other reader of the registry. They are stored as their characters.
TEST_F(WindowsBackendTest, TextsAreStoredAsTheirCharactersForEveryReader)
{
    // The text is the UTF-8 form held in the fields, and stored is the same text in the UTF-16
    // form expected in the registry.
    struct Case
    {
        const char* name;
        std::string text;
        std::wstring stored;
    };
    const std::vector<Case> cases = {
        {"User", "J\xc3\xb6rg", L"J\u00f6rg"},
        {"EmailFrom", "\xe6\x97\xa5\xe6\x9c\xac@example.org", L"\u65e5\u672c@example.org"},
        {"EmailTo", "plain@example.org", L"plain@example.org"},
    };
    SettingsFields saved;
    saved.user = cases[0].text;
    saved.emailFrom = cases[1].text;
    saved.emailTo = cases[2].text;
    ASSERT_TRUE(Keeper()->Save(saved, regional).empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Widening character by character is right only for ASCII, which holds for the value names
        // and for m_path.
        const std::wstring name(c.name, c.name + std::strlen(c.name));
        wchar_t wide[64] = {};
        DWORD size = sizeof wide;
        DWORD type = REG_NONE;
        // The wide call returns the stored UTF-16 without passing through a code page, so garbled
        // text cannot be turned back into the right bytes on the way. Sizes are in bytes: the four
        // characters of the first case and the terminator make 10.
        ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, std::wstring(m_path.begin(), m_path.end()).c_str(),
                               name.c_str(), RRF_RT_ANY, &type, wide, &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, DWORD{REG_SZ});
        EXPECT_EQ(size, (c.stored.size() + 1) * sizeof(wchar_t));
        EXPECT_EQ(std::wstring(wide), c.stored);
    }
    SettingsFields loaded;
    ASSERT_TRUE(Keeper()->Load(loaded, regional).empty());
    EXPECT_EQ(loaded.user, saved.user);
    EXPECT_EQ(loaded.emailFrom, saved.emailFrom);
    EXPECT_EQ(loaded.emailTo, saved.emailTo);
}

TEST_F(WindowsBackendTest, TheLogOptionsRoundTripThroughTheRegistry)
{
    SettingsFields saved;
    saved.logTimeZone = "America/Argentina/Buenos_Aires";
    saved.skipTcpWithoutSyn = false;
    ASSERT_TRUE(Keeper()->Save(saved, regional).empty());
    const auto zone = ReadRaw("LogTimeZone");
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->type, DWORD{REG_SZ});
    // The zone name has 30 characters; the explicit length of 31 keeps the terminator in the
    // comparison.
    EXPECT_EQ(zone->data, Bytes(std::string_view("America/Argentina/Buenos_Aires\0", 31)));
    const auto skip = ReadRaw("SkipTcpWithoutSyn");
    ASSERT_TRUE(skip);
    EXPECT_EQ(skip->type, DWORD{REG_DWORD});
    EXPECT_EQ(skip->data, (std::vector<std::uint8_t>{0, 0, 0, 0}));
    SettingsFields loaded;
    ASSERT_TRUE(Keeper()->Load(loaded, regional).empty());
    EXPECT_EQ(loaded.logTimeZone, saved.logTimeZone);
    EXPECT_FALSE(loaded.skipTcpWithoutSyn);
}

// Tests the protector by itself first, then how the keeper treats a password that cannot be
// unprotected.
TEST_F(WindowsBackendTest, DataProtectionRoundTripsAndRejectsForeignData)
{
    DpapiProtector protector;
    // Even the empty secret must give protected data that is not empty, and control characters and
    // trailing spaces must survive.
    for (const std::string& secret : {std::string(), std::string("p"),
                                      std::string("s\xc3\xa9"
                                                  "cret\t ")}) {
        const auto data = protector.Protect(secret);
        EXPECT_FALSE(data.empty());
        EXPECT_EQ(protector.Unprotect(data), secret);
    }
    try {
        protector.Unprotect(Bytes("not protected at all"));
        ADD_FAILURE() << "unprotected foreign data";
    } catch (const Error& e) {
        // The system's text comes through its wide form as UTF-8.
        const std::string message = e.what();
        // The message must be longer than its fixed wording with empty parentheses, which shows
        // that the system's explanation was filled in.
        EXPECT_GT(message.size(),
                  std::string_view("it was protected for another user or is damaged ()").size());
        EXPECT_TRUE(IsValidUtf8(message)) << message;
    }

    // The bytes have the right type but cannot be unprotected. That costs only the password, with
    // one message; EmailTo still loads.
    WriteRaw("Password", REG_BINARY, Bytes("not protected at all"));
    WriteText("EmailTo", "to@example.org");
    // The same keeper loads and saves here, because the save must leave the unreadable bytes in
    // place although the password field is empty.
    auto keeper = Keeper();
    SettingsFields fields;
    const auto messages = keeper->Load(fields, regional);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("password"), std::string::npos) << messages[0];
    EXPECT_EQ(fields.password, "");
    EXPECT_EQ(fields.emailTo, "to@example.org");
    ASSERT_TRUE(keeper->Save(fields, regional).empty());
    EXPECT_EQ(ReadRaw("Password")->data, Bytes("not protected at all")) << "kept until a new one is typed";
}

// Follows a damaged option through a load, a save that leaves it alone, and a save that replaces
// it.
TEST_F(WindowsBackendTest, ReportOptionsRoundTripAndADamagedOneIsKeptAsideUnderItsDottedName)
{
    WriteText("ReportSources", "# partner\n198.51.100.0/24\n\n2001:db8::/32");
    // Ports end at 65535, so 70000 spoils the whole list: the field stays empty and 137 is not
    // kept by itself.
    WriteText("ReportPorts", "137, 70000");
    WriteRaw("LargestMail", REG_DWORD, {50, 0, 0, 0});
    WriteRaw("NETBIOS-NS", REG_DWORD, {0, 0, 0, 0});
    auto keeper = Keeper();
    SettingsFields fields;
    const auto messages = keeper->Load(fields, regional);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(
        messages[0].find("'ReportPorts' is damaged (Destination ports: '70000' is not a port or range)"),
        std::string::npos)
        << messages[0];
    EXPECT_EQ(fields.reportOptions.sources, "# partner\n198.51.100.0/24\n\n2001:db8::/32");
    EXPECT_EQ(fields.reportOptions.ports, "");
    EXPECT_EQ(fields.reportOptions.largestMailMiB, 50);
    EXPECT_FALSE(fields.toss137) << "the values before the options still load";

    // The ports field is still as loading left it, so this save neither overwrites the stored text
    // nor makes a copy.
    ASSERT_TRUE(keeper->Save(fields, regional).empty());
    EXPECT_EQ(ReadRaw("ReportPorts")->data, Bytes(std::string_view("137, 70000", 11))) << "left as stored";
    EXPECT_FALSE(ReadRaw("ReportPorts.damaged"));
    // MaskAddress was not seeded, so this value comes from the save itself.
    const auto mask = ReadRaw("MaskAddress");
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->type, DWORD{REG_DWORD});
    EXPECT_EQ(mask->data, (std::vector<std::uint8_t>{0, 0, 0, 0}));

    // Only now is there a new value to store, so the old text moves to the ".damaged" name with
    // its type and bytes unchanged.
    fields.reportOptions.ports = "1900";
    ASSERT_TRUE(keeper->Save(fields, regional).empty());
    const auto aside = ReadRaw("ReportPorts.damaged");
    ASSERT_TRUE(aside);
    EXPECT_EQ(aside->type, DWORD{REG_SZ});
    EXPECT_EQ(aside->data, Bytes(std::string_view("137, 70000", 11)));
    // The replaced option loads without a message, and the copy set aside causes none either.
    SettingsFields again;
    ASSERT_TRUE(Keeper()->Load(again, regional).empty());
    EXPECT_EQ(again.reportOptions, fields.reportOptions);
}

} // namespace
} // namespace corvane
