// SPDX-License-Identifier: GPL-3.0-or-later
#include "SodiumProtector.h"

#include "Error.h"
#include "TemporaryHome.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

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

/// What protecting and then unprotecting with the key file say, each "" when it worked.
std::pair<std::string, std::string> ProtectAndUnprotect(const fs::path& keyFile)
{
    auto protector = ProtectorAt(keyFile, false);
    std::pair<std::string, std::string> said;
    try {
        protector.Protect("x");
    } catch (const Error& e) {
        said.first = e.what();
    }
    try {
        std::vector<std::uint8_t> sealed(60, 0);
        std::copy(SodiumProtector::kMagic.begin(), SodiumProtector::kMagic.end(), sealed.begin());
        protector.Unprotect(sealed);
    } catch (const Error& e) {
        said.second = e.what();
    }
    return said;
}

// A pipe in the key file's place held the program up at its start, deaf to SIGTERM; another
// user's key would open the password to them. Both are refused with the reason; the pipe's
// check runs in a child, which must end.
TEST_F(SodiumProtectorTest, AKeyFileThatIsAPipeOrAnotherUsersIsRefusedWithTheReason)
{
    fs::create_directories(keyFile.parent_path());
    ASSERT_EQ(::mkfifo(keyFile.c_str(), 0600), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto [protectSaid, unprotectSaid] = ProtectAndUnprotect(keyFile);
        const bool told = protectSaid.find("is not a file") != std::string::npos &&
                          unprotectSaid.find("is not a file") != std::string::npos;
        ::_exit(told ? 0 : 1);
    }
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 600 && done != child; ++i) { // 60 s at most
        done = ::waitpid(child, &status, WNOHANG);
        if (done != child)
            ::usleep(100'000);
    }
    if (done != child) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "held up by the pipe";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;

    fs::remove(keyFile);
    ProtectorAt(keyFile, false).Protect("made");
    if (::chown(keyFile.c_str(), 65534, 65534) != 0)
        GTEST_SKIP() << "cannot give a file to another user";
    const auto [protectSaid, unprotectSaid] = ProtectAndUnprotect(keyFile);
    EXPECT_NE(protectSaid.find(keyFile.string() + " belongs to another user"), std::string::npos)
        << protectSaid;
    EXPECT_NE(unprotectSaid.find("belongs to another user"), std::string::npos) << unprotectSaid;
}

/// A session bus that takes the connection and then never says a word: a keyring behind it
/// cannot answer.
class SilentBus
{
public:
    explicit SilentBus(const fs::path& socketPath)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_fd, 8) != 0)
            throw std::runtime_error("cannot listen on " + socketPath.string());
        m_address = "unix:path=" + socketPath.string();
    }
    ~SilentBus() { ::close(m_fd); }
    SilentBus(const SilentBus&) = delete;
    SilentBus& operator=(const SilentBus&) = delete;

    const std::string& Address() const { return m_address; }

private:
    int m_fd = -1;
    std::string m_address;
};

TEST_F(SodiumProtectorTest, AKeyringThatDoesNotAnswerInTimeCountsAsAbsent)
{
    SilentBus bus(home.Root() / "bus");
    home.Set("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    const auto limit = std::chrono::milliseconds(400);
    SodiumProtector protector(std::make_unique<ProtectionKeyStore>(
        keyFile, true, KeyringTimeLimits{limit, std::chrono::milliseconds(800)}));

    const auto start = std::chrono::steady_clock::now();
    protector.Prepare();
    const auto sealed = protector.Protect("pw");
    EXPECT_EQ(protector.Unprotect(sealed), "pw");
    const auto took = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(protector.Keys().LastPlace(), ProtectionKeyStore::Place::KeyFile);
    EXPECT_TRUE(fs::exists(keyFile));
    // One bounded wait (the limit, then a moment to let the cancelled call end); once silent, the
    // keyring is not asked again.
    EXPECT_LT(took, limit + std::chrono::milliseconds(1000) + std::chrono::milliseconds(1500))
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
}

constexpr const char* kChildVariable = "CORVANE_KEYRING_CHILD";

/// Locks every collection of the Secret Service (locking needs no prompt).
void LockKeyring()
{
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
    ASSERT_TRUE(service) << (error ? error->message : "");
    GList* collections = secret_service_get_collections(service);
    const gint locked = secret_service_lock_sync(service, collections, nullptr, nullptr, &error);
    EXPECT_GT(locked, 0) << (error ? error->message : "");
    g_list_free_full(collections, g_object_unref);
    g_object_unref(service);
    if (error)
        g_error_free(error);
}

/// The keyring half of the test below, in a desktop session with an unlocked default keyring.
void KeyringChild()
{
    ASSERT_TRUE(std::getenv("DBUS_SESSION_BUS_ADDRESS"));
    const fs::path data = std::getenv("XDG_DATA_HOME");
    const fs::path keyFile = data / "Corvane" / "settings.key";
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
    fs::remove(keyFile);

    // Locked, the keyring is never unlocked by a save: no prompt, and the key file serves.
    LockKeyring();
    const auto start = std::chrono::steady_clock::now();
    SodiumProtector atSave(std::make_unique<ProtectionKeyStore>(keyFile, true));
    const auto whileLocked = atSave.Protect("while locked");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(atSave.Keys().LastPlace(), ProtectionKeyStore::Place::KeyFile);
    try {
        atSave.Unprotect(sealed);
        ADD_FAILURE() << "opened without the keyring's key";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("not unlocked"), std::string::npos) << e.what();
    }

    // At the start its unlock prompt shows (the person is there), bounded: unanswered, it is
    // given up at the limit and the keyring's key stays unknown.
    const auto unlockLimit = std::chrono::milliseconds(1500);
    SodiumProtector atStart(std::make_unique<ProtectionKeyStore>(
        keyFile, true, KeyringTimeLimits{kKeyringCallLimit, unlockLimit}));
    const auto promptStart = std::chrono::steady_clock::now();
    atStart.Prepare();
    const auto waited = std::chrono::steady_clock::now() - promptStart;
    EXPECT_GE(waited, unlockLimit) << "the prompt was waited for";
    EXPECT_LT(waited, unlockLimit + std::chrono::seconds(3)) << "and given up at the limit";
    EXPECT_EQ(atStart.Unprotect(whileLocked), "while locked");
    EXPECT_THROW(atStart.Unprotect(sealed), Error);
}

// The test runs itself again inside a desktop session (tests/support/desktop-session.sh) whose
// keyring has an unlocked login keyring, the default collection; that second run does the
// keyring half.
TEST(KeyringTest, TheKeyLivesInTheSecretServiceWhenOneAnswers)
{
    if (std::getenv(kChildVariable)) {
        KeyringChild();
        return;
    }
    test::TemporaryHome home;
    home.Set(kChildVariable, "1");
    home.Set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    home.Set("DISPLAY", std::nullopt);
    home.Set("WAYLAND_DISPLAY", std::nullopt);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string output = (home.Root() / "child.log").string();
    const std::string command =
        std::string("'") + CORVANE_DESKTOP_SESSION + "' --login-keyring test-only --timeout 120 -- '" + self +
        "' --gtest_filter=KeyringTest.TheKeyLivesInTheSecretServiceWhenOneAnswers >'" + output + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string log = ReadFile(output);
    EXPECT_EQ(status, 0) << log;
    EXPECT_NE(log.find("[  PASSED  ] 1 test"), std::string::npos) << log;
}

} // namespace
} // namespace corvane
