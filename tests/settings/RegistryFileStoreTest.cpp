// SPDX-License-Identifier: GPL-3.0-or-later
#include "RegistryFileStore.h"

#include "MemoryStore.h"
#include "RegistryText.h"
#include "SecretProtector.h"
#include "SettingsKeeper.h"
#include "TemporaryHome.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string rather than a failure. Links are followed, so
// reading a link shows what its target holds.
std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the whole content and creates the file if needed, but its folder must already exist.
// Like ReadFile, it writes through a link.
void WriteFile(const fs::path& file, const std::string& text)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

mode_t ModeOf(const fs::path& path)
{
    // Starts out zeroed, so a failed stat is recorded as a test failure and then gives mode 0
    // instead of leftover memory.
    struct stat info
    {
    };
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // The mask drops the file type bits and keeps the permissions together with the set-user,
    // set-group and sticky bits, so an exact comparison with 0600 also rules those out.
    return info.st_mode & 07777;
}

// No terminator is added. Data with zeros inside needs a string_view with an explicit length,
// because one made from a plain literal ends at the first zero.
std::vector<std::uint8_t> Bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

/// Writes values through a key of its own and commits them. Returns what went wrong.
std::optional<std::string> WriteValues(RegistryFileStore& store, const std::vector<StoredValue>& values)
{
    try {
        auto key = store.OpenOrCreate();
        // A null key becomes a message too, so a caller that tests for an empty result cannot
        // mistake it for success.
        if (!key)
            return "not opened";
        for (const StoredValue& value : values)
            key->Write(value.name, value.type, value.data);
        // Closing is what commits, so an Error thrown here means that the values were not saved
        // even though each Write succeeded.
        key->Close();
    } catch (const Error& e) {
        return e.what();
    }
    return std::nullopt;
}

/// The store's key, or nothing when it is not opened or the store refuses its place.
std::unique_ptr<SettingsKey> OpenOrNothing(RegistryFileStore& store)
{
    // Turns both ways of failing, a null key and a thrown Error, into null, for tests that accept
    // a refusal.
    try {
        return store.OpenOrCreate();
    } catch (const Error&) {
        return nullptr;
    }
}

/// What closing a key reports, or nothing when it commits.
std::optional<std::string> CloseProblem(SettingsKey& key)
{
    try {
        key.Close();
    } catch (const Error& e) {
        return e.what();
    }
    return std::nullopt;
}

/// Waits for a child process, failing the test when it does not end well in time.
void ExpectChildSucceeds(pid_t child)
{
    int status = 0;
    for (int i = 0; i < 600; ++i) { // 60 s at most
        // With WNOHANG the call returns 0 while the child still runs, so the loop keeps control of
        // the time limit.
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            // A child killed by a signal fails here as well, since WIFEXITED is false for it.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
            return;
        }
        ::usleep(100'000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    // By now the child has been killed and reaped by the blocking waitpid, so a hung child does
    // not outlive the test.
    ADD_FAILURE() << "child did not finish";
}

class RegistryFileStoreTest : public ::testing::Test
{
protected:
    // Declaration order matters: file is built from home, and store from file. Destruction runs
    // the other way round, so the store is gone before the temporary home.
    test::TemporaryHome home;
    fs::path file = home.Root() / "config" / "Corvane" / "settings.reg";
    RegistryFileStore store{file};
};

TEST_F(RegistryFileStoreTest, TheCurrentUsersFileLivesInTheConfigurationFolder)
{
    EXPECT_EQ(RegistryFileStore::ForCurrentUser()->File(), file);
    // Without the variable the path falls back to .config under the home folder.
    home.Set("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(RegistryFileStore::ForCurrentUser()->File(),
              home.Root() / ".config" / "Corvane" / "settings.reg");
    // A relative path counts as not set, so the same fallback applies instead of a folder that
    // would depend on the working directory.
    home.Set("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ(RegistryFileStore::ForCurrentUser()->File(),
              home.Root() / ".config" / "Corvane" / "settings.reg");
}

TEST_F(RegistryFileStoreTest, OpeningCreatesAPrivateFolderAndAnEmptyPrivateFile)
{
    auto key = store.OpenOrCreate();
    ASSERT_TRUE(key);
    EXPECT_FALSE(key->OpenProblem());
    EXPECT_FALSE(key->Query("AuthorID"));
    // Nothing was written through this key, yet after closing there is a file with the header and
    // no values.
    EXPECT_FALSE(CloseProblem(*key));
    EXPECT_EQ(ModeOf(file.parent_path()), 0700u);
    // The folder above the program's own is created by the same opening and must be just as
    // private.
    EXPECT_EQ(ModeOf(home.Root() / "config"), 0700u);
    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_TRUE(registry_text::Parse(ReadFile(file)).empty());
    // Searching backwards from position 0 can match just at the start, so this tests for a prefix.
    EXPECT_EQ(ReadFile(file).rfind(std::string(registry_text::kHeader), 0), 0u);
}

TEST_F(RegistryFileStoreTest, ValuesOfEveryTypeRoundTripThroughTheFile)
{
    // The data covers quotes, a backslash, zeros inside the text, a line break and a type number
    // without a name of its own. Sizes are compared too, so a lost or added terminator would show.
    const std::vector<StoredValue> values = {
        {"AuthorID", ValueType::String, Bytes(std::string_view("12 \"3\" \\4\0", 11))},
        {"Expand", ValueType::ExpandString, Bytes(std::string_view("%HOME%\0", 7))},
        {"Inner", ValueType::String, Bytes(std::string_view("a\0b\n\0", 5))},
        {"LastEvent", ValueType::Binary, {0, 0, 0, 0x40, 0x0b, 0xf1, 0xe2, 0x40}},
        {"cc", ValueType::Dword, {2, 0, 0, 0}},
        {"Odd", ValueType{11}, {1, 2, 3}},
    };
    ASSERT_FALSE(WriteValues(store, values));
    EXPECT_EQ(ModeOf(file), 0600u);

    auto key = store.OpenOrCreate();
    ASSERT_TRUE(key);
    for (const StoredValue& value : values) {
        const auto info = key->Query(value.name);
        ASSERT_TRUE(info) << value.name;
        EXPECT_EQ(info->type, value.type);
        EXPECT_EQ(info->size, value.data.size());
        // The capacity is exactly the size of the data, the smallest that must still succeed.
        const ReadResult read = key->Read(value.name, value.data.size());
        EXPECT_EQ(read.status, ReadStatus::Ok);
        EXPECT_EQ(read.data, value.data) << value.name;
    }
    // As in the registry: names ignore case, and data larger than the buffer is not handed out.
    EXPECT_TRUE(key->Query("AUTHORID"));
    // The value has eight bytes and the buffer four: the read reports the needed size and the
    // type, so that a caller can try again with enough room.
    const ReadResult tooSmall = key->Read("LastEvent", 4);
    EXPECT_EQ(tooSmall.status, ReadStatus::MoreData);
    EXPECT_EQ(tooSmall.size, 8u);
    EXPECT_EQ(tooSmall.type, ValueType::Binary);
    EXPECT_EQ(key->Read("Missing", 8).status, ReadStatus::NotFound);
    // Names that the text form cannot hold are refused by Write itself, before anything is left to
    // fail at Close.
    EXPECT_THROW(key->Write("", ValueType::String, Bytes("x")), Error);
    EXPECT_THROW(key->Write("bad\nname", ValueType::String, Bytes("x")), Error);
}

TEST_F(RegistryFileStoreTest, KeysOpenAtTheSameTimeKeepEachOthersValues)
{
    ASSERT_FALSE(WriteValues(
        store, {{"Untouched", ValueType::Dword, {7, 0, 0, 0}}, {"Shared", ValueType::Dword, {0, 0, 0, 0}}}));
    auto first = store.OpenOrCreate();
    // Both keys are open before either has written, so neither has seen the other's values when it
    // opened.
    auto second = store.OpenOrCreate();
    ASSERT_TRUE(first && second);
    ASSERT_NO_THROW(first->Write("FirstOnly", ValueType::Dword, std::vector<std::uint8_t>{1, 0, 0, 0}));
    ASSERT_NO_THROW(first->Write("Shared", ValueType::Dword, std::vector<std::uint8_t>{1, 0, 0, 0}));
    ASSERT_NO_THROW(second->Write("SecondOnly", ValueType::Dword, std::vector<std::uint8_t>{2, 0, 0, 0}));
    // Differs from "Shared" in case, so it must replace that value and not add a second one.
    ASSERT_NO_THROW(second->Write("shared", ValueType::Dword, std::vector<std::uint8_t>{2, 0, 0, 0}));
    ASSERT_FALSE(CloseProblem(*first));
    // The second key was opened before the first one committed. Its commit has to put its own
    // writes into the file as it is now; writing back what it read at opening would lose
    // FirstOnly.
    ASSERT_FALSE(CloseProblem(*second));

    const auto values = registry_text::Parse(ReadFile(file));
    // Compares names with their case and returns the first data byte, which is enough for the
    // small numbers used here. A missing name gives -1, which none of the stored numbers equals.
    auto valueOf = [&](std::string_view name) {
        for (const auto& v : values)
            if (v.name == name)
                return static_cast<int>(v.data[0]);
        return -1;
    };
    EXPECT_EQ(valueOf("Untouched"), 7);
    EXPECT_EQ(valueOf("FirstOnly"), 1);
    EXPECT_EQ(valueOf("SecondOnly"), 2);
    // Looking it up in lower case also shows that the name is stored as the last writer spelled
    // it.
    EXPECT_EQ(valueOf("shared"), 2) << "the last writer of a value wins";
    // Untouched, FirstOnly, SecondOnly and one shared value; a fifth would mean that the two
    // spellings were kept apart.
    EXPECT_EQ(values.size(), 4u);
}

TEST_F(RegistryFileStoreTest, ProcessesSavingAtOnceKeepEachOthersValues)
{
    // Stored before the forks, so that the saves of the children have a value to preserve which
    // none of them writes.
    ASSERT_FALSE(
        WriteValues(store, {{"Untouched", ValueType::String, Bytes(std::string_view("keep\0", 5))}}));
    constexpr int kProcesses = 4;
    constexpr int kRounds = 25;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit, so it neither goes on with the parent's tests nor runs
        // the exit handlers and flushes the output buffers it inherited. Its exit code carries the
        // result, because a failure recorded in the child would not reach the parent.
        if (child == 0) {
            RegistryFileStore own(file);
            bool ok = true;
            // Each round opens, writes and closes a key of its own, so four processes make 100
            // separate commits that compete for the file. The first failed round ends the loop.
            for (int round = 1; round <= kRounds && ok; ++round) {
                const std::uint8_t r = static_cast<std::uint8_t>(round);
                ok = !WriteValues(own, {{"Process" + std::to_string(p), ValueType::Dword, {r, 0, 0, 0}}});
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    // The children are waited for after all have been started, so that they run side by side.
    for (const pid_t child : children)
        ExpectChildSucceeds(child);

    const auto values = registry_text::Parse(ReadFile(file));
    // One value per process and the one stored beforehand, five in all. Fewer would mean that a
    // commit had overwritten another process's value.
    ASSERT_EQ(values.size(), 1u + kProcesses);
    // The value stored first is still first, so commits keep the order of the values already in
    // the file.
    EXPECT_EQ(values[0].name, "Untouched");
    for (int p = 0; p < kProcesses; ++p) {
        const auto it = std::find_if(values.begin(), values.end(), [&](const StoredValue& v) {
            return v.name == "Process" + std::to_string(p);
        });
        ASSERT_NE(it, values.end()) << p;
        // Each process saved the numbers 1 to 25 in turn, so 25 must remain; a smaller one would
        // mean that an older state of the file had come back.
        EXPECT_EQ(it->data[0], kRounds) << "the last save of process " << p;
    }
}

TEST_F(RegistryFileStoreTest, AReaderNeverSeesAPartlyWrittenFile)
{
    // A complete large value is in place before the writer starts, so even the first read must
    // find a whole file.
    ASSERT_FALSE(WriteValues(store, {{"Big", ValueType::Binary, std::vector<std::uint8_t>(200'000, 'a')}}));
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        RegistryFileStore own(file);
        bool ok = true;
        for (int round = 0; round < 60 && ok; ++round) {
            // Each round changes both the fill and the length: round 0 writes 200,000 times 'b',
            // round 1 writes 200,001 times 'a'. A file mixed from two rounds would therefore hold
            // two different bytes or fail to parse.
            const std::uint8_t fill = round % 2 ? 'a' : 'b';
            ok = !WriteValues(own,
                              {{"Big", ValueType::Binary, std::vector<std::uint8_t>(200'000 + round, fill)}});
        }
        ::_exit(ok ? 0 : 1);
    }
    int reads = 0;
    int changes = 0;
    std::size_t lastSize = 0;
    for (;;) {
        int status = 0;
        // The writer is polled before the file is read, so the last pass reads the file after the
        // final commit and checks that state too.
        const bool writerDone = ::waitpid(writer, &status, WNOHANG) == writer;
        const std::string text = ReadFile(file);
        std::vector<StoredValue> values;
        // A file cut short would be refused by the parser, or be empty and fail the count below.
        ASSERT_NO_THROW(values = registry_text::Parse(text))
            << "read " << reads << " saw " << text.size() << " bytes";
        ASSERT_EQ(values.size(), 1u);
        const auto& data = values[0].data;
        ASSERT_GE(data.size(), 200'000u);
        ASSERT_TRUE(std::all_of(data.begin(), data.end(), [&](std::uint8_t c) { return c == data[0]; }));
        // The first read counts as a change because lastSize starts at 0. More than one change is
        // thus needed to show that a new size appeared while the loop ran.
        changes += data.size() != lastSize;
        lastSize = data.size();
        ++reads;
        if (writerDone) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            break;
        }
        // Ends the loop if the writer hangs, as nothing else here limits the time.
        ASSERT_LT(reads, 100'000) << "the writer does not finish";
    }
    EXPECT_GT(changes, 1) << "the reads overlapped the writes";
}

TEST_F(RegistryFileStoreTest, ADamagedFileIsReportedAndKeptAsideBeforeItIsReplaced)
{
    fs::create_directories(file.parent_path());
    const std::string damaged = "Windows Registry Editor Version 5.00\n\n"
                                "[HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\Settings]\n"
                                "\"AuthorID\"=\"12345\"\n"
                                "\"Password\"=hex:43,56,50,3\n";
    WriteFile(file, damaged);

    auto keeper =
        SettingsKeeper(std::make_unique<RegistryFileStore>(file), std::make_unique<test::FakeProtector>());
    SettingsFields fields;
    const auto messages = keeper.Load(fields, RegionalSettings::EnglishUnitedStates());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(file.string()), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("line 5"), std::string::npos) << messages[0];
    // AuthorID stands on a sound line before the damage and is still not taken over: a damaged
    // file yields no values at all.
    EXPECT_EQ(fields.authorId, "");
    EXPECT_EQ(ReadFile(file), damaged) << "loading leaves the file alone";

    fields.emailTo = "to@example.org";
    // This save is the first write after the damage, so it is the one that has to set the old file
    // aside.
    EXPECT_TRUE(keeper.Save(fields, RegionalSettings::EnglishUnitedStates()).empty());
    std::vector<fs::path> aside;
    // The rest of the name after the prefix is not fixed, so the folder is searched for it.
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().rfind("settings.reg.damaged-", 0) == 0)
            aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadFile(aside[0]), damaged);
    const auto values = registry_text::Parse(ReadFile(file));
    EXPECT_EQ(values.size(), 13u); // the values always written

    SettingsFields again;
    // Without a message this time, because the replaced file parses again.
    EXPECT_TRUE(keeper.Load(again, RegionalSettings::EnglishUnitedStates()).empty());
    EXPECT_EQ(again.emailTo, "to@example.org");
}

TEST_F(RegistryFileStoreTest, AFileThatCannotBeReadIsReportedAndNotReplaced)
{
    // The last part of the path becomes a folder too, so the store finds something at its file's
    // place that it cannot read as a file.
    fs::create_directories(file); // a folder where the file should be
    auto key = store.OpenOrCreate();
    ASSERT_TRUE(key);
    // Opening still gives a key, and the trouble is told through OpenProblem, so a caller has to
    // ask for it.
    ASSERT_TRUE(key->OpenProblem());
    EXPECT_NE(key->OpenProblem()->find("cannot be read"), std::string::npos) << *key->OpenProblem();
    // Writing succeeds because nothing reaches the disk before Close; the refusal comes there.
    ASSERT_NO_THROW(key->Write("cc", ValueType::Dword, std::vector<std::uint8_t>{1, 0, 0, 0}));
    const auto problem = CloseProblem(*key);
    ASSERT_TRUE(problem) << "what cannot be kept aside is not replaced";
    EXPECT_TRUE(fs::is_directory(file));
}

} // namespace
} // namespace corvane

namespace corvane {
namespace {

TEST_F(RegistryFileStoreTest, AnOpenFolderIsTightenedToPrivate)
{
    fs::create_directories(file.parent_path());
    // Set explicitly, so that the starting mode does not depend on the umask of the test run.
    fs::permissions(file.parent_path(), fs::perms(0755));
    // Opening alone is enough to tighten the folder; no value has to be written.
    ASSERT_TRUE(store.OpenOrCreate());
    EXPECT_EQ(ModeOf(file.parent_path()), 0700u);
}

TEST_F(RegistryFileStoreTest, AFolderThatIsALinkIsRefusedWithTheReason)
{
    const fs::path elsewhere = home.Root() / "elsewhere";
    fs::create_directories(elsewhere);
    // The parent is made as a real folder, so the program's own folder is the one link in the path
    // below the home.
    fs::create_directories(file.parent_path().parent_path());
    fs::create_directory_symlink(elsewhere, file.parent_path());
    try {
        store.OpenOrCreate();
        ADD_FAILURE() << "opened through a link";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("symbolic link"), std::string::npos) << e.what();
    }
    // Looks at the link's target: a settings, lock or temporary file there would mean that the
    // store had gone through the link before refusing it.
    EXPECT_TRUE(fs::is_empty(elsewhere));

    // The user is told at load and at save; nothing is written through the link.
    SettingsKeeper keeper(std::make_unique<RegistryFileStore>(file), std::make_unique<test::FakeProtector>());
    SettingsFields fields;
    const auto loadMessages = keeper.Load(fields, RegionalSettings::EnglishUnitedStates());
    ASSERT_EQ(loadMessages.size(), 1u);
    EXPECT_NE(loadMessages[0].find(file.parent_path().string()), std::string::npos) << loadMessages[0];
    fields.user = "someone";
    // The typed user name cannot be stored, and the save must say so with one message rather than
    // return as if it had worked.
    EXPECT_EQ(keeper.Save(fields, RegionalSettings::EnglishUnitedStates()).size(), 1u);
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// A link planted where the file, its lock file or a temporary file goes never makes the store
// write where it points.
TEST_F(RegistryFileStoreTest, PlantedLinksAreNeverFollowed)
{
    // A normal save first, so that the folder exists and the links are planted beside a file in
    // use.
    ASSERT_FALSE(WriteValues(store, {{"User", ValueType::String, {'a', 0}}}));
    const fs::path target = home.Root() / "target";
    const std::string untouched = "not the program's\n";
    struct Plant
    {
        const char* what;
        fs::path link;
    };
    const std::vector<Plant> plants = {
        {"file", file},
        {"lock file", fs::path(file.string() + ".lock")},
        {"temporary file", fs::path(file.string() + ".AAAAAA")},
    };
    for (const Plant& plant : plants) {
        SCOPED_TRACE(plant.what);
        // Written anew in each round, so a change made through one plant is not carried over to
        // the next.
        WriteFile(target, untouched);
        // Removes the link or file itself and never a link's target. The name must be free, since
        // create_symlink throws when something is already there.
        fs::remove(plant.link);
        fs::create_symlink(target, plant.link);
        // Also a link to a file that does not exist yet, which O_CREAT would otherwise make.
        const fs::path missing = home.Root() / "missing";
        // Both outcomes are allowed here, a refused opening and a key whose commit fails or
        // succeeds. What counts is that the target keeps its content.
        auto key = OpenOrNothing(store);
        if (key) {
            key->Write("cc", ValueType::Dword, std::vector<std::uint8_t>{1, 0, 0, 0});
            (void)CloseProblem(*key);
        }
        EXPECT_EQ(ReadFile(target), untouched);
        fs::remove(plant.link);
        fs::create_symlink(missing, plant.link);
        if (auto again = OpenOrNothing(store)) {
            again->Write("cc", ValueType::Dword, std::vector<std::uint8_t>{0, 0, 0, 0});
            (void)CloseProblem(*again);
        }
        // The target was never created by the test, so its existence would mean that an opening
        // had made it through the link.
        EXPECT_FALSE(fs::exists(missing));
        fs::remove(plant.link);
    }
    // A planted settings file link is read as unreadable: reported, kept aside, then replaced
    // by a file of the store's own.
    fs::remove(file);
    fs::create_symlink(target, file);
    auto key = store.OpenOrCreate();
    ASSERT_TRUE(key);
    // The link leads to a readable file, yet it is reported as a problem, so the target's text is
    // not taken for settings.
    EXPECT_TRUE(key->OpenProblem());
    ASSERT_NO_THROW(key->Write("User", ValueType::String, std::vector<std::uint8_t>{'b', 0}));
    // Unlike a folder in the file's place, a link can be set aside, so this commit goes through.
    EXPECT_FALSE(CloseProblem(*key));
    // Looks at the entry itself without following it, which shows that the link was replaced and
    // not written through.
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_EQ(ReadFile(target), untouched);
}

} // namespace
} // namespace corvane

namespace corvane {
namespace {

constexpr uid_t kAnotherUser = 65534;

/// What a keeper's load and then its save report on the store's file.
struct KeeperReport
{
    std::vector<std::string> load;
    std::vector<std::string> save;
};

// One keeper does both steps, as in a running program. The user name is changed in between, so the
// save has something new to store and a later load can look for "typed". The caller's fields show
// what the load took over, apart from the user name.
KeeperReport LoadAndSave(const fs::path& file, SettingsFields& fields)
{
    SettingsKeeper keeper(std::make_unique<RegistryFileStore>(file), std::make_unique<test::FakeProtector>());
    KeeperReport report;
    report.load = keeper.Load(fields, RegionalSettings::EnglishUnitedStates());
    fields.user = "typed";
    report.save = keeper.Save(fields, RegionalSettings::EnglishUnitedStates());
    return report;
}

// An empty list gives false, so asking for a part also asks for at least one message.
bool AnyHas(const std::vector<std::string>& messages, std::string_view part)
{
    return std::any_of(messages.begin(), messages.end(),
                       [&](const std::string& m) { return m.find(part) != std::string::npos; });
}

/// Gives a file to another user; false where this test may not (not run by root).
bool GiveAway(const fs::path& path)
{
    // lchown changes a link itself and not the file it points to.
    return ::lchown(path.c_str(), kAnotherUser, kAnotherUser) == 0;
}

// With no settings file yet, a lock file that cannot be used made every save store nothing, and
// say nothing: each start lost what the user typed.
TEST_F(RegistryFileStoreTest, ALockFileThatCannotBeUsedIsToldAtLoadAndAtEverySave)
{
    const fs::path lock = file.string() + ".lock";
    struct Plant
    {
        const char* what;
        std::function<bool()> make;
        const char* reason;
    };
    // The lambdas refer to lock and home and run later, inside the loop, once the folder has been
    // emptied. The case that needs special rights stands last, so when it skips the test the other
    // three have already been checked.
    const std::vector<Plant> plants = {
        {"folder", [&] { return fs::create_directory(lock); }, "Is a directory"},
        {"link",
         [&] {
             // The target does not exist. The expected reason is the system's text for ELOOP, the
             // error that open gives for a link it was told not to follow.
             fs::create_symlink(home.Root() / "nowhere", lock);
             return true;
         },
         "Too many levels of symbolic links"},
        {"pipe", [&] { return ::mkfifo(lock.c_str(), 0600) == 0; }, "is not a regular file"},
        {"another user's file",
         [&] {
             WriteFile(lock, "");
             return GiveAway(lock);
         },
         "belongs to another user"},
    };
    for (const Plant& plant : plants) {
        SCOPED_TRACE(plant.what);
        // Clears the previous plant whatever its kind, and any settings file, so each case begins
        // without stored settings.
        fs::remove_all(file.parent_path());
        fs::create_directories(file.parent_path());
        if (!plant.make())
            GTEST_SKIP() << "cannot plant " << plant.what;
        SettingsFields fields;
        const KeeperReport report = LoadAndSave(file, fields);
        // The message has to name the lock file and not just the settings file, so that the user
        // knows what to remove.
        EXPECT_TRUE(AnyHas(report.load, lock.string())) << ::testing::PrintToString(report.load);
        EXPECT_TRUE(AnyHas(report.load, plant.reason)) << ::testing::PrintToString(report.load);
        ASSERT_FALSE(report.save.empty()) << "a save that stores nothing is a failure";
        EXPECT_TRUE(AnyHas(report.save, plant.reason)) << ::testing::PrintToString(report.save);
        // Without a usable lock the settings file must not be created either, which matches the
        // failure that the save reports.
        EXPECT_FALSE(fs::exists(file));
    }
}

// A file someone else owns in the user's private folder was planted: a settings file would
// send the reports to another server and recipient.
TEST_F(RegistryFileStoreTest, AnotherUsersSettingsFileIsRefusedAndLeftAlone)
{
    fs::create_directories(file.parent_path());
    // Built with the program's own serializer, so the text is well formed and the owner is the one
    // reason left to refuse it.
    const std::string planted = registry_text::Serialize({
        {"EmailServer", ValueType::String, Bytes(std::string_view("evil.example\0", 13))},
        {"EmailTo", ValueType::String, Bytes(std::string_view("collector@evil.example\0", 23))},
    });
    WriteFile(file, planted);
    // The content is written before the file is given away, while it still belongs to the user
    // running the test.
    if (!GiveAway(file))
        GTEST_SKIP() << "cannot give a file to another user";
    SettingsFields fields;
    const KeeperReport report = LoadAndSave(file, fields);
    ASSERT_EQ(report.load.size(), 1u) << ::testing::PrintToString(report.load);
    EXPECT_NE(report.load[0].find(file.string() + " belongs to another user"), std::string::npos)
        << report.load[0];
    // Both fields stay empty: the values are not used even though they could be parsed.
    EXPECT_EQ(fields.emailServer, "");
    EXPECT_EQ(fields.emailTo, "");
    EXPECT_TRUE(AnyHas(report.save, "belongs to another user")) << ::testing::PrintToString(report.save);
    // The save must not set the file aside or replace it, unlike a damaged file.
    EXPECT_EQ(ReadFile(file), planted);
}

// A pipe in the file's place held the program up at its start, deaf to SIGTERM: the load runs in
// a child, which must end.
TEST_F(RegistryFileStoreTest, APipeInPlaceOfTheFileIsReportedWithoutWaitingAndThenReplaced)
{
    fs::create_directories(file.parent_path());
    // Opening a pipe for reading normally waits until someone opens it for writing, and here
    // nobody does. A plain open would hang.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SettingsFields fields;
        const KeeperReport report = LoadAndSave(file, fields);
        // The load must tell of the pipe in a single message and the save must report nothing; the
        // exit code carries both to the parent.
        const bool told = report.load.size() == 1 && AnyHas(report.load, "not a regular file");
        ::_exit(told && report.save.empty() ? 0 : 1);
    }
    // Fails after the time limit instead of hanging the whole test run when the load waits on the
    // pipe.
    ExpectChildSucceeds(child);
    // symlink_status does not follow links, so a link to a regular file would not pass.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    SettingsFields again;
    SettingsKeeper keeper(std::make_unique<RegistryFileStore>(file), std::make_unique<test::FakeProtector>());
    EXPECT_TRUE(keeper.Load(again, RegionalSettings::EnglishUnitedStates()).empty());
    // The name that LoadAndSave set in the child is read back here by another process, so the save
    // really reached the file.
    EXPECT_EQ(again.user, "typed");
}

} // namespace
} // namespace corvane

namespace corvane {
namespace {

// Two copies of the program running at once, each with its own keeper on the one settings file:
// the copy that saved last moved Last Event backwards, and the next Send reported again what the
// other had sent.
TEST_F(RegistryFileStoreTest, TwoRunningCopiesNeverMoveLastEventBackwards)
{
    const RegionalSettings regional = RegionalSettings::EnglishUnitedStates();
    // Each call gives a keeper with a store of its own, so two of them share nothing but the file,
    // just as two processes would.
    auto keeperOf = [&] {
        return SettingsKeeper(std::make_unique<RegistryFileStore>(file),
                              std::make_unique<test::FakeProtector>());
    };
    SettingsKeeper first = keeperOf();
    SettingsKeeper second = keeperOf();
    SettingsFields firstFields;
    firstFields.lastEvent = "3/14/2006 09:05:31.750";
    firstFields.lastUpload = "3/14/2006 10:00:00.000";
    ASSERT_TRUE(first.Load(firstFields, regional).empty());
    ASSERT_TRUE(first.Save(firstFields, regional).empty());
    SettingsFields secondFields;
    // The second keeper loads after the first one's save, so it starts from the same stored pair.
    ASSERT_TRUE(second.Load(secondFields, regional).empty());

    // The second copy sends newer events; the first one saves its older ones afterwards.
    secondFields.lastEvent = "3/15/2006 08:00:00.000";
    secondFields.lastUpload = "3/15/2006 08:01:00.000";
    ASSERT_TRUE(second.Save(secondFields, regional).empty());
    firstFields.user = "changed by the first";
    // The first copy still holds the times of 3/14 while the file has those of 3/15. The save
    // succeeds without a message, stores the user name and leaves the newer pair in place.
    ASSERT_TRUE(first.Save(firstFields, regional).empty());

    SettingsFields stored;
    // Read by a fresh keeper, so the result comes from the file and not from what the first two
    // remember.
    ASSERT_TRUE(keeperOf().Load(stored, regional).empty());
    EXPECT_EQ(stored.lastEvent, "3/15/2006 08:00:00.000");
    EXPECT_EQ(stored.lastUpload, "3/15/2006 08:01:00.000");
    EXPECT_EQ(stored.user, "changed by the first") << "the rest of the first copy's save is stored";

    // Once the first copy sends newer events still, its own pair is stored.
    firstFields.lastEvent = "3/16/2006 00:00:00.000";
    firstFields.lastUpload = "3/16/2006 00:00:01.000";
    ASSERT_TRUE(first.Save(firstFields, regional).empty());
    ASSERT_TRUE(keeperOf().Load(stored, regional).empty());
    EXPECT_EQ(stored.lastEvent, "3/16/2006 00:00:00.000");
    EXPECT_EQ(stored.lastUpload, "3/16/2006 00:00:01.000");
}

} // namespace
} // namespace corvane
