#include "ProtectionKeyStore.h"

#include "Error.h"
#include "UniqueFd.h"
#include "UserDirectories.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <libsecret/secret.h>
#include <sodium.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace corvane {
namespace {

constexpr const char* kPurposeAttribute = "purpose";
constexpr const char* kPurpose = "settings-password";
// D-Bus calls made only to find out whether a keyring is there must not keep the start waiting.
constexpr int kBusProbeTimeoutMs = 3000;

std::string ErrnoText(int error)
{
    return std::generic_category().message(error);
}

const SecretSchema* KeySchema()
{
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.corvane.Corvane.SettingsKey";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0].name = kPurposeAttribute;
        s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return s;
    }();
    return &schema;
}

struct GErrorDeleter
{
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GObjectDeleter
{
    void operator()(gpointer object) const { g_object_unref(object); }
};

struct GVariantDeleter
{
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using VariantPtr = std::unique_ptr<GVariant, GVariantDeleter>;

/// A password text from libsecret, wiped and freed on every path.
struct SecretTextDeleter
{
    void operator()(gchar* text) const { secret_password_free(text); }
};
using SecretTextPtr = std::unique_ptr<gchar, SecretTextDeleter>;

VariantPtr CallBus(GDBusConnection* bus, const char* method, GVariant* parameters, const char* replyType)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, parameters,
        G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, kBusProbeTimeoutMs, nullptr, &error);
    ErrorPtr owned(error);
    return VariantPtr(reply);
}

/// The key as libsecret keeps it: base64 text.
std::string ToBase64(const SecretKey& key)
{
    std::string text(sodium_base64_ENCODED_LEN(SecretKey::kSize, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), key.data(), SecretKey::kSize, sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.find('\0'));
    return text;
}

std::optional<SecretKey> FromBase64(const char* text)
{
    SecretKey key;
    std::size_t length = 0;
    if (sodium_base642bin(key.data(), SecretKey::kSize, text, std::char_traits<char>::length(text), nullptr,
                          &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length != SecretKey::kSize)
        return std::nullopt;
    return key;
}

enum class LookupResult { Found, NotFound, Failed };

LookupResult LookupKeyring(SecretKey& key)
{
    GError* error = nullptr;
    SecretTextPtr text(
        secret_password_lookup_sync(KeySchema(), nullptr, &error, kPurposeAttribute, kPurpose, nullptr));
    ErrorPtr owned(error);
    if (error)
        return LookupResult::Failed;
    if (!text)
        return LookupResult::NotFound;
    std::optional<SecretKey> decoded = FromBase64(text.get());
    if (!decoded)
        return LookupResult::Failed;
    key = *decoded;
    return LookupResult::Found;
}

bool StoreInKeyring(const SecretKey& key)
{
    std::string text = ToBase64(key);
    GError* error = nullptr;
    const gboolean stored =
        secret_password_store_sync(KeySchema(), SECRET_COLLECTION_DEFAULT, "Corvane settings key",
                                   text.c_str(), nullptr, &error, kPurposeAttribute, kPurpose, nullptr);
    sodium_memzero(text.data(), text.size());
    ErrorPtr owned(error);
    return stored && !error;
}

/// Reads the key file: nothing when it does not exist; throws Error when it is not a key.
std::optional<SecretKey> ReadKeyFile(const std::filesystem::path& file)
{
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) {
        if (errno == ENOENT)
            return std::nullopt;
        throw Error("the key file " + file.string() + " cannot be read: " + ErrnoText(errno));
    }
    SecretKey key;
    std::uint8_t extra = 0;
    std::size_t got = 0;
    while (got < SecretKey::kSize) {
        const ssize_t n = ::read(fd.get(), key.data() + got, SecretKey::kSize - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got != SecretKey::kSize || ::read(fd.get(), &extra, 1) != 0)
        throw Error("the key file " + file.string() + " is damaged");
    return key;
}

/// Creates the key file with a key, unless one exists by then (another copy of the program won
/// the race): returns the key that the file holds in the end.
SecretKey CreateKeyFile(const std::filesystem::path& file, const SecretKey& key)
{
    if (!UserDirectories::MakePrivateFolders(file.parent_path()))
        throw Error("the folder " + file.parent_path().string() + " cannot be created: " + ErrnoText(errno));
    std::string temporary = file.string() + ".XXXXXX";
    UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd)
        throw Error("the key file " + file.string() + " cannot be created: " + ErrnoText(errno));
    const bool written =
        ::fchmod(fd.get(), 0600) == 0 &&
        ::write(fd.get(), key.data(), SecretKey::kSize) == static_cast<ssize_t>(SecretKey::kSize) &&
        ::fsync(fd.get()) == 0;
    const int writeError = errno;
    fd.reset();
    // link() never replaces: a key that exists already is kept, as secrets may depend on it.
    const bool linked = written && ::link(temporary.c_str(), file.c_str()) == 0;
    const int linkError = errno;
    ::unlink(temporary.c_str());
    if (!written)
        throw Error("the key file " + file.string() + " cannot be written: " + ErrnoText(writeError));
    if (!linked && linkError != EEXIST)
        throw Error("the key file " + file.string() + " cannot be created: " + ErrnoText(linkError));
    if (UniqueFd folder(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); folder)
        ::fsync(folder.get());
    if (linked)
        return key;
    if (std::optional<SecretKey> existing = ReadKeyFile(file))
        return *existing;
    throw Error("the key file " + file.string() + " cannot be created");
}

} // namespace

ProtectionKeyStore::ProtectionKeyStore(std::filesystem::path keyFile, bool useKeyring)
    : m_keyFile(std::move(keyFile)), m_useKeyring(useKeyring)
{}

std::unique_ptr<ProtectionKeyStore> ProtectionKeyStore::ForCurrentUser()
{
    return std::make_unique<ProtectionKeyStore>(UserDirectories::DataHome() / "Corvane" / "settings.key",
                                                true);
}

bool ProtectionKeyStore::KeyringAnswers()
{
    if (m_keyringAnswers)
        return *m_keyringAnswers;
    m_keyringAnswers = false;
    // Without a session bus address GLib would try to start a bus (autolaunch): never here.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!m_useKeyring || !address || !*address)
        return false;
    GError* error = nullptr;
    std::unique_ptr<GDBusConnection, GObjectDeleter> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    ErrorPtr owned(error);
    if (!bus)
        return false;
    // A Secret Service that runs, or that the bus starts on demand.
    if (VariantPtr reply =
            CallBus(bus.get(), "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"), "(b)")) {
        gboolean hasOwner = FALSE;
        g_variant_get(reply.get(), "(b)", &hasOwner);
        if (hasOwner) {
            m_keyringAnswers = true;
            return true;
        }
    }
    if (VariantPtr reply = CallBus(bus.get(), "ListActivatableNames", nullptr, "(as)")) {
        GVariantIter* names = nullptr;
        const gchar* name = nullptr;
        g_variant_get(reply.get(), "(as)", &names);
        while (g_variant_iter_next(names, "&s", &name))
            if (std::string_view(name) == "org.freedesktop.secrets")
                m_keyringAnswers = true;
        g_variant_iter_free(names);
    }
    return *m_keyringAnswers;
}

SecretKey ProtectionKeyStore::LoadOrCreate()
{
    bool keyringUsable = false;
    SecretKey key;
    if (KeyringAnswers()) {
        switch (LookupKeyring(key)) {
        case LookupResult::Found:
            m_lastPlace = Place::Keyring;
            return key;
        case LookupResult::NotFound:
            keyringUsable = true;
            break;
        case LookupResult::Failed:
            break;
        }
    }
    // A key file made while no keyring answered stays in use, so that what it protected stays readable.
    if (std::optional<SecretKey> fromFile = ReadKeyFile(m_keyFile)) {
        m_lastPlace = Place::KeyFile;
        return *fromFile;
    }
    key = SecretKey::Random();
    if (keyringUsable && StoreInKeyring(key)) {
        m_lastPlace = Place::Keyring;
        return key;
    }
    m_lastPlace = Place::KeyFile;
    return CreateKeyFile(m_keyFile, key);
}

std::vector<SecretKey> ProtectionKeyStore::LoadAll()
{
    std::vector<SecretKey> keys;
    SecretKey key;
    if (KeyringAnswers() && LookupKeyring(key) == LookupResult::Found)
        keys.push_back(key);
    if (std::optional<SecretKey> fromFile = ReadKeyFile(m_keyFile))
        keys.push_back(*fromFile);
    return keys;
}

} // namespace corvane
