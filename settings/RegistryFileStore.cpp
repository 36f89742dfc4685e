// SPDX-License-Identifier: GPL-3.0-or-later
#include "RegistryFileStore.h"

#include "Error.h"
#include "SecretText.h"
#include "SettingsMessages.h"
#include "UniqueFd.h"
#include "UserDirectories.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace corvane {
namespace {

// Far above anything the program stores; a larger file is not one of ours.
constexpr std::size_t kLargestFile = 16 * 1024 * 1024;
constexpr std::size_t kLargestValue = 1024 * 1024;

std::string ErrnoText(int error)
{
    return std::generic_category().message(error);
}

bool SameName(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

struct FileContents
{
    enum class State { Missing, Read, Unreadable } state = State::Missing;
    std::string text;
    /// Why the file cannot be read, when it cannot.
    std::string problem;
};

FileContents ReadWholeFile(const std::filesystem::path& file)
{
    FileContents contents;
    // A link planted in the file's place is not followed: it reads as a file that cannot be read.
    // O_NONBLOCK: a FIFO planted in its place must not hold the program up at its start (a
    // regular file is not affected by it).
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd) {
        contents.state = errno == ENOENT ? FileContents::State::Missing : FileContents::State::Unreadable;
        contents.problem = ErrnoText(errno);
        return contents;
    }
    contents.state = FileContents::State::Unreadable;
    struct stat info
    {
    };
    if (::fstat(fd.get(), &info) != 0) {
        contents.problem = ErrnoText(errno);
        return contents;
    }
    // Someone else's file in the user's own folder was planted there: it would set the server and
    // the recipient of the user's reports.
    if (info.st_uid != ::geteuid())
        throw Error("The file " + file.string() +
                    " belongs to another user; the program uses only files of the current user");
    if (!S_ISREG(info.st_mode)) {
        contents.problem = S_ISDIR(info.st_mode) ? ErrnoText(EISDIR) : "it is not a regular file";
        return contents;
    }
    if (static_cast<std::size_t>(info.st_size) > kLargestFile) {
        contents.problem = ErrnoText(EFBIG);
        return contents;
    }
    // Sized once, so that growing leaves no stray copies of the text behind.
    contents.text.reserve(static_cast<std::size_t>(info.st_size) + 1);
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            contents.problem = ErrnoText(errno);
            return contents;
        }
        if (n == 0)
            break;
        contents.text.append(buffer, static_cast<std::size_t>(n));
        if (contents.text.size() > kLargestFile) {
            contents.problem = ErrnoText(EFBIG);
            return contents;
        }
    }
    contents.state = FileContents::State::Read;
    return contents;
}

/// The values of a file, or what is wrong with it.
struct ParsedFile
{
    bool missing = false;
    std::vector<StoredValue> values;
    std::optional<std::string> problem;
};

/// Throws Error when the file belongs to another user.
ParsedFile ReadKeyFile(const std::filesystem::path& file)
{
    ParsedFile parsed;
    FileContents contents = ReadWholeFile(file);
    // The text may hold a password in the plain form an older save left: not kept past parsing.
    TextWiper wiper(contents.text);
    switch (contents.state) {
    case FileContents::State::Missing:
        parsed.missing = true;
        break;
    case FileContents::State::Unreadable:
        parsed.problem = contents.problem;
        break;
    case FileContents::State::Read:
        try {
            parsed.values = registry_text::Parse(contents.text);
        } catch (const Error& e) {
            parsed.problem = e.what();
        }
        break;
    }
    return parsed;
}

/// Keeps a damaged file under a name of its own beside it; the file's own name is then free to
/// be replaced. Returns the name, or nothing (errno set).
std::optional<std::filesystem::path> KeepAside(const std::filesystem::path& file)
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string aside = file.string();
        aside += ".damaged-";
        aside += stamp;
        if (attempt) {
            aside += '-';
            aside += std::to_string(attempt);
        }
        if (::link(file.c_str(), aside.c_str()) == 0)
            return aside;
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

/// An open settings file: the values read at opening, and the writes collected since.
class RegistryFileKey final : public SettingsKey
{
public:
    RegistryFileKey(const RegistryFileStore& store, std::vector<StoredValue> values,
                    std::optional<std::string> problem)
        : m_store(store), m_values(std::move(values)), m_problem(std::move(problem))
    {}
    ~RegistryFileKey() override
    {
        // A password among them, plain or protected, does not outlive the key.
        for (auto* values : {&m_values, &m_writes})
            for (StoredValue& value : *values)
                WipeBytes(value.data.data(), value.data.size());
    }
    RegistryFileKey(const RegistryFileKey&) = delete;
    RegistryFileKey& operator=(const RegistryFileKey&) = delete;

    std::optional<ValueInfo> Query(std::string_view name) override
    {
        const StoredValue* value = Find(name);
        if (!value)
            return std::nullopt;
        return ValueInfo{value->type, value->data.size()};
    }

    ReadResult Read(std::string_view name, std::size_t capacity) override
    {
        ReadResult result;
        const StoredValue* value = Find(name);
        if (!value) {
            result.status = ReadStatus::NotFound;
            return result;
        }
        result.type = value->type;
        result.size = value->data.size();
        if (value->data.size() > capacity) {
            result.status = ReadStatus::MoreData;
            return result;
        }
        result.status = ReadStatus::Ok;
        result.data = value->data;
        return result;
    }

    void Write(std::string_view name, ValueType type, std::span<const std::uint8_t> data) override
    {
        if (m_closed || !registry_text::IsStorableName(name) || data.size() > kLargestValue)
            throw Error(FormatText(messages::kFailedToSetData, {name}));
        StoredValue value{std::string(name), type, {data.begin(), data.end()}};
        Put(m_values, value);
        Put(m_writes, std::move(value));
    }

    void Close() override
    {
        const bool pending = !m_closed && !m_writes.empty();
        m_closed = true;
        if (!pending)
            return;
        const std::vector<StoredValue> writes = std::move(m_writes);
        m_writes.clear();
        try {
            m_store.Commit(writes);
        } catch (const Error& e) {
            throw Error("The settings could not be saved to " + m_store.File().string() + ": " + e.what());
        }
    }

    std::optional<std::string> OpenProblem() const override
    {
        if (!m_problem)
            return std::nullopt;
        return "The settings file " + m_store.File().string() + " cannot be read (" + *m_problem +
               "). It is kept as it is beside the new settings file when the settings are next saved.";
    }

private:
    const StoredValue* Find(std::string_view name) const
    {
        const auto it = std::find_if(m_values.begin(), m_values.end(),
                                     [&](const StoredValue& value) { return SameName(value.name, name); });
        return it == m_values.end() ? nullptr : &*it;
    }

    static void Put(std::vector<StoredValue>& values, StoredValue value)
    {
        const auto it = std::find_if(values.begin(), values.end(), [&](const StoredValue& stored) {
            return SameName(stored.name, value.name);
        });
        if (it == values.end())
            values.push_back(std::move(value));
        else
            *it = std::move(value);
    }

    const RegistryFileStore& m_store;
    std::vector<StoredValue> m_values;
    std::vector<StoredValue> m_writes;
    std::optional<std::string> m_problem;
    bool m_closed = false;
};

} // namespace

RegistryFileStore::RegistryFileStore(std::filesystem::path file) : m_file(std::move(file)) {}

std::unique_ptr<RegistryFileStore> RegistryFileStore::ForCurrentUser()
{
    return std::make_unique<RegistryFileStore>(UserDirectories::ConfigHome() / "Corvane" / "settings.reg");
}

std::unique_ptr<SettingsKey> RegistryFileStore::OpenOrCreate()
{
    const std::filesystem::path folder = m_file.parent_path();
    try {
        UserDirectories::MakePrivateFolder(folder);
    } catch (const Error& e) {
        throw Error("The settings cannot be kept: " + std::string(e.what()) + ".");
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return nullptr;
    try {
        ParsedFile parsed = ReadKeyFile(m_file);
        if (parsed.missing) {
            // As the registry creates a missing key, a first start leaves an empty key file. One
            // that cannot be made (a lock file that cannot be used) is told: every later save
            // would store nothing, and each start would lose what the user typed.
            Commit({});
            parsed = ReadKeyFile(m_file);
        }
        if (parsed.missing)
            return nullptr;
        return std::make_unique<RegistryFileKey>(*this, std::move(parsed.values), std::move(parsed.problem));
    } catch (const Error& e) {
        throw Error("The settings cannot be kept: " + std::string(e.what()) + ".");
    }
}

void RegistryFileStore::Commit(const std::vector<StoredValue>& writes) const
{
    UserDirectories::MakePrivateFolder(m_file.parent_path());
    const std::string lockName = m_file.string() + ".lock";
    // Never through a planted link: O_CREAT would make its target wherever it points. O_NONBLOCK,
    // so that a FIFO in its place cannot hold the program up.
    UniqueFd lock(::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (!lock)
        throw Error("cannot open the lock file " + lockName + ": " + ErrnoText(errno));
    struct stat info
    {
    };
    if (::fstat(lock.get(), &info) != 0)
        throw Error("cannot examine the lock file " + lockName + ": " + ErrnoText(errno));
    if (!S_ISREG(info.st_mode))
        throw Error("the lock file " + lockName + " is not a regular file");
    if (info.st_uid != ::geteuid())
        throw Error("the lock file " + lockName + " belongs to another user");
    while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            throw Error("cannot lock " + lockName + ": " + ErrnoText(errno));
    }

    // Read again under the lock: another running copy may have saved since this one opened.
    ParsedFile current = ReadKeyFile(m_file);
    if (current.problem && !KeepAside(m_file))
        throw Error("the damaged file cannot be kept aside: " + ErrnoText(errno));
    std::vector<StoredValue> values =
        current.problem ? std::vector<StoredValue>{} : std::move(current.values);
    for (const StoredValue& write : writes) {
        const auto it = std::find_if(values.begin(), values.end(), [&](const StoredValue& stored) {
            return SameName(stored.name, write.name);
        });
        if (it == values.end())
            values.push_back(write);
        else
            *it = write;
    }
    // Unchanged contents need no new file (a second open of an existing key, for instance).
    if (!current.missing && !current.problem && writes.empty())
        return;
    UserDirectories::ReplaceFile(m_file, registry_text::Serialize(values));
    // The lock goes with its descriptor.
}

} // namespace corvane
