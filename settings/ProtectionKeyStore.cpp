// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProtectionKeyStore.h"

#include "Error.h"
#include "SecretText.h"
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

using Clock = std::chrono::steady_clock;

constexpr const char* kPurposeAttribute = "purpose";
constexpr const char* kPurpose = "settings-password";
constexpr const char* kItemLabel = "Corvane settings key";
// After a call is cancelled, the little time it gets to finish (a prompt to dismiss, a reply in flight).
constexpr auto kCancelGrace = std::chrono::milliseconds(1000);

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

struct GObjectDeleter
{
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T> using ObjectPtr = std::unique_ptr<T, GObjectDeleter>;

struct GErrorDeleter
{
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct ContextDeleter
{
    void operator()(GMainContext* context) const { g_main_context_unref(context); }
};
struct SourceDeleter
{
    void operator()(GSource* source) const
    {
        g_source_destroy(source);
        g_source_unref(source);
    }
};
using SourcePtr = std::unique_ptr<GSource, SourceDeleter>;

struct HashTableDeleter
{
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct SecretValueDeleter
{
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};

/// A list of GObjects from libsecret: the list and a reference to each element.
struct ObjectListDeleter
{
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using ObjectListPtr = std::unique_ptr<GList, ObjectListDeleter>;

/// A private main context made the thread's default while this lives: the asynchronous keyring
/// calls started meanwhile complete on it, and nothing but BoundedCall::Wait runs it. The
/// program's own event loop (the default context) is neither run nor disturbed.
class PrivateContext
{
public:
    PrivateContext() : m_context(g_main_context_new())
    {
        g_main_context_push_thread_default(m_context.get());
    }
    ~PrivateContext() { g_main_context_pop_thread_default(m_context.get()); }
    PrivateContext(const PrivateContext&) = delete;
    PrivateContext& operator=(const PrivateContext&) = delete;

    GMainContext* get() const { return m_context.get(); }

private:
    std::unique_ptr<GMainContext, ContextDeleter> m_context;
};

/// Where one asynchronous call leaves its result. It lives on the heap: a call that is given up
/// may still complete later (it then frees this), or never.
struct Completion
{
    GAsyncResult* result = nullptr;
    bool abandoned = false;

    ~Completion()
    {
        if (result)
            g_object_unref(result);
    }

    static void OnReady(GObject*, GAsyncResult* result, gpointer data)
    {
        auto* self = static_cast<Completion*>(data);
        if (self->abandoned) {
            delete self;
            return;
        }
        self->result = G_ASYNC_RESULT(g_object_ref(result));
    }
};

/// One asynchronous libsecret call on the private context, waited for until a deadline. Start
/// the call with Cancellable(), Callback() and Data(), then Wait().
class BoundedCall
{
public:
    BoundedCall(const PrivateContext& context, Clock::time_point deadline)
        : m_context(context.get()), m_deadline(deadline), m_cancellable(g_cancellable_new()),
          m_completion(new Completion)
    {}
    ~BoundedCall()
    {
        if (m_completion && !m_completion->abandoned)
            delete m_completion;
    }
    BoundedCall(const BoundedCall&) = delete;
    BoundedCall& operator=(const BoundedCall&) = delete;

    GCancellable* Cancellable() const { return m_cancellable.get(); }
    static GAsyncReadyCallback Callback() { return &Completion::OnReady; }
    gpointer Data() const { return m_completion; }

    /// The call's result, or nothing when it did not complete by the deadline: it is then
    /// cancelled (libsecret dismisses a prompt it showed) and given a moment to end.
    GAsyncResult* Wait()
    {
        RunUntil(m_deadline);
        if (!m_completion->result) {
            g_cancellable_cancel(m_cancellable.get());
            RunUntil(Clock::now() + kCancelGrace);
        }
        if (!m_completion->result) {
            // Its completion may never come; if it does, it frees the record itself.
            m_completion->abandoned = true;
            m_completion = nullptr;
            return nullptr;
        }
        return m_completion->result;
    }

private:
    void RunUntil(Clock::time_point until)
    {
        while (!m_completion->result) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0)
                return;
            // A timer wakes the wait at the limit even when nothing else happens.
            SourcePtr timer(g_timeout_source_new(static_cast<guint>(left.count())));
            g_source_set_callback(
                timer.get(), [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
            g_source_attach(timer.get(), m_context);
            g_main_context_iteration(m_context, TRUE);
        }
    }

    GMainContext* m_context;
    Clock::time_point m_deadline;
    ObjectPtr<GCancellable> m_cancellable;
    Completion* m_completion;
};

/// The key as the keyring keeps it: base64 text.
std::string ToBase64(const SecretKey& key)
{
    std::string text(sodium_base64_ENCODED_LEN(SecretKey::kSize, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), key.data(), SecretKey::kSize, sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.find('\0'));
    return text;
}

std::optional<SecretKey> FromBase64(const char* text, std::size_t length)
{
    SecretKey key;
    std::size_t decoded = 0;
    if (sodium_base642bin(key.data(), SecretKey::kSize, text, length, nullptr, &decoded, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        decoded != SecretKey::kSize)
        return std::nullopt;
    return key;
}

std::unique_ptr<GHashTable, HashTableDeleter> KeyAttributes()
{
    std::unique_ptr<GHashTable, HashTableDeleter> attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>(kPurposeAttribute), const_cast<char*>(kPurpose));
    return attributes;
}

/// A connection to the Secret Service on the session bus for one stretch of calls, all of them
/// together bounded by one deadline (the unlock prompt by its own). Any failure or a call that
/// does not answer in time makes it Broken(): the keyring then counts as absent.
class KeyringSession
{
public:
    explicit KeyringSession(Clock::time_point deadline) : m_deadline(deadline)
    {
        BoundedCall call(m_context, m_deadline);
        secret_service_open(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, call.Cancellable(),
                            call.Callback(), call.Data());
        if (GAsyncResult* result = call.Wait()) {
            GError* error = nullptr;
            m_service.reset(secret_service_open_finish(result, &error));
            ErrorPtr owned(error);
        }
    }

    bool Broken() const { return !m_service; }

    /// Our items, locked or not. Nothing when the search failed.
    std::optional<ObjectListPtr> FindItems()
    {
        if (Broken())
            return std::nullopt;
        BoundedCall call(m_context, m_deadline);
        secret_service_search(m_service.get(), KeySchema(), KeyAttributes().get(), SECRET_SEARCH_ALL,
                              call.Cancellable(), call.Callback(), call.Data());
        GError* error = nullptr;
        GAsyncResult* result = call.Wait();
        ObjectListPtr items(result ? secret_service_search_finish(m_service.get(), result, &error) : nullptr);
        ErrorPtr owned(error);
        if (!result || error)
            return Break();
        return items;
    }

    /// Unlocks an item through the keyring's prompt, waiting for the person until `until`.
    /// Whether it is unlocked; a dismissed prompt or the limit leave the session usable.
    bool Unlock(SecretItem* item, Clock::time_point until)
    {
        if (Broken())
            return false;
        BoundedCall call(m_context, until);
        GList one{item, nullptr, nullptr};
        secret_service_unlock(m_service.get(), &one, call.Cancellable(), call.Callback(), call.Data());
        GAsyncResult* result = call.Wait();
        if (!result)
            return false;
        GList* unlocked = nullptr;
        GError* error = nullptr;
        const gint count = secret_service_unlock_finish(m_service.get(), result, &unlocked, &error);
        ObjectListPtr owned(unlocked);
        ErrorPtr ownedError(error);
        return !error && count > 0;
    }

    /// The key an unlocked item holds. Nothing when it cannot be read or is not a key.
    std::optional<SecretKey> ReadKey(SecretItem* item)
    {
        if (Broken())
            return std::nullopt;
        BoundedCall call(m_context, m_deadline);
        secret_item_load_secret(item, call.Cancellable(), call.Callback(), call.Data());
        GAsyncResult* result = call.Wait();
        GError* error = nullptr;
        const bool loaded = result && secret_item_load_secret_finish(item, result, &error);
        ErrorPtr owned(error);
        if (!loaded) {
            Break();
            return std::nullopt;
        }
        std::unique_ptr<SecretValue, SecretValueDeleter> value(secret_item_get_secret(item));
        if (!value)
            return std::nullopt;
        gsize length = 0;
        const gchar* text = secret_value_get(value.get(), &length);
        return FromBase64(text, length);
    }

    /// Whether the default collection exists and is unlocked, asked without any prompt.
    ObjectPtr<SecretCollection> UnlockedDefaultCollection()
    {
        if (Broken())
            return nullptr;
        BoundedCall call(m_context, m_deadline);
        secret_collection_for_alias(m_service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                    call.Cancellable(), call.Callback(), call.Data());
        GAsyncResult* result = call.Wait();
        GError* error = nullptr;
        ObjectPtr<SecretCollection> collection(result ? secret_collection_for_alias_finish(result, &error)
                                                      : nullptr);
        ErrorPtr owned(error);
        if (!result || error) {
            Break();
            return nullptr;
        }
        if (!collection || secret_collection_get_locked(collection.get()))
            return nullptr;
        return collection;
    }

    /// Stores the key as a new item of the collection. Whether it was stored.
    bool Store(SecretCollection* collection, const SecretKey& key)
    {
        if (Broken())
            return false;
        std::string text = ToBase64(key);
        TextWiper wiper(text);
        std::unique_ptr<SecretValue, SecretValueDeleter> value(
            secret_value_new(text.data(), static_cast<gssize>(text.size()), "text/plain"));
        BoundedCall call(m_context, m_deadline);
        secret_item_create(collection, KeySchema(), KeyAttributes().get(), kItemLabel, value.get(),
                           SECRET_ITEM_CREATE_NONE, call.Cancellable(), call.Callback(), call.Data());
        GAsyncResult* result = call.Wait();
        GError* error = nullptr;
        ObjectPtr<SecretItem> item(result ? secret_item_create_finish(result, &error) : nullptr);
        ErrorPtr owned(error);
        if (!item) {
            Break();
            return false;
        }
        return true;
    }

private:
    std::nullopt_t Break()
    {
        m_service.reset();
        return std::nullopt;
    }

    PrivateContext m_context;
    Clock::time_point m_deadline;
    ObjectPtr<SecretService> m_service;
};

bool SessionBusNamed()
{
    // Without a session bus address GLib would try to start a bus (autolaunch): never here.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return address && *address;
}

/// Reads the key file: nothing when it does not exist; throws Error when it is not a key.
std::optional<SecretKey> ReadKeyFile(const std::filesystem::path& file)
{
    // A key in a folder someone else controls could be theirs: it would open the password to them.
    UserDirectories::MakePrivateFolder(file.parent_path(), false);
    // O_NONBLOCK: a FIFO in its place must not hold the program up (a regular file ignores it).
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd) {
        if (errno == ENOENT)
            return std::nullopt;
        throw Error("the key file " + file.string() + " cannot be read: " + ErrnoText(errno));
    }
    struct stat info
    {
    };
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw Error("the key file " + file.string() + " is not a file");
    // Someone else's key would let them read the password it protects.
    if (info.st_uid != ::geteuid())
        throw Error("the key file " + file.string() + " belongs to another user");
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
    UserDirectories::MakePrivateFolder(file.parent_path());
    std::string temporary = file.string() + ".XXXXXX";
    // mkostemp creates a new file (O_EXCL): a planted link is never followed.
    UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd)
        throw Error("the key file " + file.string() + " cannot be created: " + ErrnoText(errno));
    const bool written =
        ::fchmod(fd.get(), 0600) == 0 &&
        ::write(fd.get(), key.data(), SecretKey::kSize) == static_cast<ssize_t>(SecretKey::kSize) &&
        ::fsync(fd.get()) == 0;
    const int writeError = errno;
    fd.reset();
    // link() never replaces (nor follows a link planted under the name): a key that exists
    // already is kept, as secrets may depend on it.
    const bool linked = written && ::link(temporary.c_str(), file.c_str()) == 0;
    const int linkError = errno;
    ::unlink(temporary.c_str());
    if (!written)
        throw Error("the key file " + file.string() + " cannot be written: " + ErrnoText(writeError));
    if (!linked && linkError != EEXIST)
        throw Error("the key file " + file.string() + " cannot be created: " + ErrnoText(linkError));
    if (UniqueFd folder(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
        folder)
        ::fsync(folder.get());
    if (linked)
        return key;
    if (std::optional<SecretKey> existing = ReadKeyFile(file))
        return *existing;
    throw Error("the key file " + file.string() + " cannot be created");
}

} // namespace

ProtectionKeyStore::ProtectionKeyStore(std::filesystem::path keyFile, bool useKeyring,
                                       KeyringTimeLimits limits)
    : m_keyFile(std::move(keyFile)), m_useKeyring(useKeyring), m_limits(limits)
{}

std::unique_ptr<ProtectionKeyStore> ProtectionKeyStore::ForCurrentUser()
{
    return std::make_unique<ProtectionKeyStore>(UserDirectories::DataHome() / "Corvane" / "settings.key",
                                                true);
}

void ProtectionKeyStore::ObtainKeys(Prompting prompting)
{
    if (m_keyring != KeyringState::NotAsked)
        return;
    m_keyring = KeyringState::Absent;
    if (!m_useKeyring || !SessionBusNamed())
        return;
    KeyringSession session(Clock::now() + m_limits.call);
    std::optional<ObjectListPtr> items = session.FindItems();
    if (!items)
        return;
    if (!*items) {
        m_keyring = KeyringState::NoKey;
        return;
    }
    // An unlocked item is read at once; else the first one is unlocked, if the person may be asked.
    auto* item = static_cast<SecretItem*>((*items)->data);
    for (GList* node = items->get(); node; node = node->next) {
        if (!secret_item_get_locked(static_cast<SecretItem*>(node->data))) {
            item = static_cast<SecretItem*>(node->data);
            break;
        }
    }
    if (secret_item_get_locked(item) &&
        (prompting == Prompting::Never || !session.Unlock(item, Clock::now() + m_limits.unlock))) {
        m_keyring = session.Broken() ? KeyringState::Absent : KeyringState::Unusable;
        m_keyringProblem = "the keyring that keeps its key was not unlocked";
        return;
    }
    if (std::optional<SecretKey> key = session.ReadKey(item)) {
        m_keyringKey = *key;
        m_keyring = KeyringState::HasKey;
        return;
    }
    // A damaged item: the key file serves, and no second key is put beside it in the keyring.
    m_keyring = session.Broken() ? KeyringState::Absent : KeyringState::Unusable;
    m_keyringProblem = "the keyring holds a damaged key";
}

std::optional<std::string> ProtectionKeyStore::KeyringProblem() const
{
    if (m_keyring == KeyringState::Unusable)
        return m_keyringProblem;
    return std::nullopt;
}

SecretKey ProtectionKeyStore::LoadOrCreate()
{
    ObtainKeys(Prompting::Never);
    if (m_keyringKey) {
        m_lastPlace = Place::Keyring;
        return *m_keyringKey;
    }
    // A key file made while no keyring took the key stays in use, so that what it protected stays readable.
    if (std::optional<SecretKey> fromFile = ReadKeyFile(m_keyFile)) {
        m_lastPlace = Place::KeyFile;
        return *fromFile;
    }
    const SecretKey key = SecretKey::Random();
    // Into the keyring only where that needs nobody: creating a default collection or unlocking
    // one shows a prompt, and this may run while the program ends with nobody to answer it.
    if (m_keyring == KeyringState::NoKey) {
        KeyringSession session(Clock::now() + m_limits.call);
        ObjectPtr<SecretCollection> collection = session.UnlockedDefaultCollection();
        if (collection && session.Store(collection.get(), key)) {
            m_keyringKey = key;
            m_keyring = KeyringState::HasKey;
            m_lastPlace = Place::Keyring;
            return key;
        }
        if (session.Broken())
            m_keyring = KeyringState::Absent;
    }
    m_lastPlace = Place::KeyFile;
    return CreateKeyFile(m_keyFile, key);
}

std::vector<SecretKey> ProtectionKeyStore::LoadAll()
{
    ObtainKeys(Prompting::Never);
    std::vector<SecretKey> keys;
    if (m_keyringKey)
        keys.push_back(*m_keyringKey);
    if (std::optional<SecretKey> fromFile = ReadKeyFile(m_keyFile))
        keys.push_back(*fromFile);
    return keys;
}

} // namespace corvane
