#include "SodiumProtector.h"

#include "Error.h"
#include "TemporaryHome.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

mode_t ModeOf(const fs::path& path)
{
    struct stat info
    {
    };
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

SodiumProtector ProtectorAt(const fs::path& keyFile, bool useKeyring = true)
{
    return SodiumProtector(std::make_unique<ProtectionKeyStore>(keyFile, useKeyring));
}

class SodiumProtectorTest : public ::testing::Test
{
protected:
    void SetUp() override { home.Set("DBUS_SESSION_BUS_ADDRESS", std::nullopt); }

    test::TemporaryHome home;
    fs::path keyFile = home.Root() / "data" / "Corvane" / "settings.key";
};

TEST_F(SodiumProtectorTest, WithoutASessionBusTheKeyLivesInAPrivateKeyFile)
{
    auto protector = SodiumProtector::ForCurrentUser();
    EXPECT_EQ(protector->Keys().KeyFile(), keyFile);
    const std::string secret = "pa55 w\xc3\xb6rd";
    const auto sealed = protector->Protect(secret);
    EXPECT_EQ(protector->Keys().LastPlace(), ProtectionKeyStore::Place::KeyFile);
    ASSERT_EQ(sealed.size(), 4 + 24 + 16 + secret.size());
    EXPECT_EQ(std::string(sealed.begin(), sealed.begin() + 4), "CVP1");
    EXPECT_EQ(std::search(sealed.begin(), sealed.end(), secret.begin(), secret.end()), sealed.end());

    ASSERT_TRUE(fs::exists(keyFile));
    EXPECT_EQ(ModeOf(keyFile), 0600u);
    EXPECT_EQ(ModeOf(keyFile.parent_path()), 0700u);
    EXPECT_EQ(fs::file_size(keyFile), 32u);
    const std::string key = ReadFile(keyFile);

    // A later run reads it back with the same key, and keeps that key.
    auto later = ProtectorAt(keyFile);
    EXPECT_EQ(later.Unprotect(sealed), secret);
    EXPECT_EQ(later.Unprotect(later.Protect("")), "");
    EXPECT_EQ(ReadFile(keyFile), key);
    EXPECT_NE(later.Protect(secret), sealed) << "every protection takes a fresh nonce";
}

TEST_F(SodiumProtectorTest, DataItCannotOpenFailsWithTheReason)
{
    auto protector = ProtectorAt(keyFile);
    auto sealed = protector.Protect("secret");

    auto tampered = sealed;
    tampered.back() ^= 1;
    EXPECT_THROW(protector.Unprotect(tampered), Error);

    const std::vector<std::pair<std::vector<std::uint8_t>, std::string>> cases = {
        {{'C', 'V', 'P', '2'}, "not in a form"},
        {std::vector<std::uint8_t>(sealed.begin(), sealed.begin() + 40), "not in a form"},
    };
    for (const auto& [data, reason] : cases) {
        try {
            protector.Unprotect(data);
            ADD_FAILURE() << "opened";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
        }
    }

    // Another account's key, or none at all.
    auto other = ProtectorAt(home.Root() / "other" / "settings.key");
    other.Protect("x");
    try {
        other.Unprotect(sealed);
        ADD_FAILURE() << "opened with another key";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("another key"), std::string::npos) << e.what();
    }
    auto lost = ProtectorAt(home.Root() / "lost" / "settings.key");
    try {
        lost.Unprotect(sealed);
        ADD_FAILURE() << "opened without a key";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("not found"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(home.Root() / "lost")) << "reading never creates a key";
}

TEST_F(SodiumProtectorTest, ADamagedKeyFileIsNeverReplaced)
{
    fs::create_directories(keyFile.parent_path());
    std::ofstream(keyFile) << "short";
    auto protector = ProtectorAt(keyFile);
    EXPECT_THROW(protector.Protect("x"), Error);
    EXPECT_EQ(ReadFile(keyFile), "short");
}

bool HasProgram(const char* name)
{
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

constexpr const char* kChildVariable = "CORVANE_KEYRING_CHILD";

// The test runs itself again inside a fresh session bus with an unlocked gnome-keyring (no
// display needed); that second run does the keyring half.
TEST(KeyringTest, TheKeyLivesInTheSecretServiceWhenOneAnswers)
{
    if (std::getenv(kChildVariable)) {
        // In the session of the parent below: a keyring answers.
        ASSERT_TRUE(std::getenv("DBUS_SESSION_BUS_ADDRESS"));
        const fs::path keyFile = fs::path(std::getenv("XDG_DATA_HOME")) / "Corvane" / "settings.key";
        auto protector = SodiumProtector::ForCurrentUser();
        const auto sealed = protector->Protect("in the keyring");
        EXPECT_EQ(protector->Keys().LastPlace(), ProtectionKeyStore::Place::Keyring);
        EXPECT_FALSE(fs::exists(keyFile)) << "no key file while a keyring keeps the key";
        EXPECT_EQ(SodiumProtector::ForCurrentUser()->Unprotect(sealed), "in the keyring");

        // A secret protected by a run that had no keyring stays readable beside it.
        auto fileOnly = ProtectorAt(keyFile, false);
        const auto fromFile = fileOnly.Protect("in the file");
        EXPECT_EQ(fileOnly.Keys().LastPlace(), ProtectionKeyStore::Place::KeyFile);
        auto both = SodiumProtector::ForCurrentUser();
        EXPECT_EQ(both->Unprotect(fromFile), "in the file");
        EXPECT_EQ(both->Unprotect(sealed), "in the keyring");
        return;
    }
    if (!HasProgram("dbus-run-session") || !HasProgram("gnome-keyring-daemon"))
        GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is not installed";

    test::TemporaryHome home;
    home.Set(kChildVariable, "1");
    home.Set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    home.Set("DISPLAY", std::nullopt);
    home.Set("WAYLAND_DISPLAY", std::nullopt);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string output = (home.Root() / "child.log").string();
    // Unlocking with a password creates the login keyring, the default collection (with an
    // empty one the daemon creates none, and storing needs a prompt). The daemon ends with the
    // bus when dbus-run-session ends; timeout bounds the lot.
    const std::string command =
        "timeout -k 5 120 dbus-run-session -- sh -c 'echo -n test-only | gnome-keyring-daemon --unlock "
        "--components=secrets >/dev/null && exec \"$0\" "
        "--gtest_filter=KeyringTest.TheKeyLivesInTheSecretServiceWhenOneAnswers' '" +
        self + "' >'" + output + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string log = ReadFile(output);
    EXPECT_EQ(status, 0) << log;
    EXPECT_NE(log.find("[  PASSED  ] 1 test"), std::string::npos) << log;
    EXPECT_TRUE(fs::exists(home.Root() / "data" / "keyrings")) << "the key went to the test's own keyring";
}

} // namespace
} // namespace corvane
