// SPDX-License-Identifier: GPL-3.0-or-later
#include "UserDirectories.h"

#include "Error.h"
#include "UniqueFd.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace corvane {
namespace {

// Finds the user's base directories from the environment, makes a folder private, and replaces a
// file as a whole. The folder is checked and changed through one open descriptor, so both concern
// the same folder even if its path is swapped meanwhile. ReplaceFile creates no folder, so the one
// holding the file must exist before it is called.
std::filesystem::path FromEnvironment(const char* variable, const std::filesystem::path& fallback)
{
    // A relative XDG directory is to be ignored: it would depend on the working directory.
    const char* value = std::getenv(variable);
    // An empty value fails this test as well, its first character being the NUL, and so counts as
    // unset.
    if (value && value[0] == '/')
        return value;
    return fallback;
}

std::string ErrnoText(int error)
{
    return std::generic_category().message(error);
}

} // namespace

std::filesystem::path UserDirectories::Home()
{
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    // The returned path copies pw_dir, whose storage a later getpwuid call may overwrite.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

std::filesystem::path UserDirectories::ConfigHome()
{
    return FromEnvironment("XDG_CONFIG_HOME", Home() / ".config");
}

std::filesystem::path UserDirectories::DataHome()
{
    return FromEnvironment("XDG_DATA_HOME", Home() / ".local" / "share");
}

void UserDirectories::MakePrivateFolder(const std::filesystem::path& folder, bool create)
{
    const std::string name = folder.string();
    if (create) {
        // The folders above are the user's general ones: made private when new, else left alone.
        std::filesystem::path path;
        // The path grows part by part: "/a/b" tries "/", "/a" and "/a/b". EEXIST passes whatever
        // is there, even a file; the open below judges the last part.
        for (const auto& part : folder) {
            path /= part;
            if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
                throw Error("The folder " + path.string() + " cannot be created: " + ErrnoText(errno));
        }
    }
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        // Kept now, because the lstat below may overwrite errno.
        const int error = errno;
        struct stat link
        {
        };
        // Asked before the ENOTDIR test, since opening a link with these flags can report that
        // error too and would give the wrong reason.
        if (::lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            throw Error("The folder " + name +
                        " is a symbolic link; the program keeps its files only in a folder of its own");
        if (error == ENOENT && !create)
            return;
        if (error == ENOTDIR)
            throw Error("The folder " + name + " is not a folder");
        throw Error("The folder " + name + " cannot be opened: " + ErrnoText(error));
    }
    struct stat info
    {
    };
    if (::fstat(fd.get(), &info) != 0)
        throw Error("The folder " + name + " cannot be examined: " + ErrnoText(errno));
    // The owner is tested before the mode is touched: a process running as root could otherwise
    // change another user's folder.
    if (info.st_uid != ::geteuid())
        throw Error(
            "The folder " + name +
            " belongs to another user; the program keeps its files only in a folder of the current user");
    // The mask takes in the set-ID and sticky bits, so a folder of mode 02700 is also brought to
    // 0700.
    if ((info.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0)
        throw Error("The folder " + name + " cannot be made private (mode 0700): " + ErrnoText(errno));
}

namespace {

// Removes "<file>.XXXXXX" files (the temporary names below) left by a writer that died mid-save.
void RemoveStaleTemporaries(const std::filesystem::path& file)
{
    const std::string prefix = file.filename().string() + ".";
    std::error_code error;
    // With the error code, a folder that cannot be opened gives no entries, and the save goes on
    // to report its own failure.
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        // For "a.ini" this matches "a.ini.Ab12Cd" but not "a.ini.lock", whose ending has four
        // characters. Any regular file with a six-character ending goes, so nothing to be kept may
        // be named that way. A link is not followed to its target's type.
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
            entry.symlink_status(error).type() == std::filesystem::file_type::regular)
            std::filesystem::remove(entry.path(), error);
    }
}

} // namespace

void UserDirectories::ReplaceFile(const std::filesystem::path& file, const std::string& contents)
{
    RemoveStaleTemporaries(file);
    // It lies beside the file because a rename cannot cross file systems. The six X are replaced
    // in place, so this string then holds the real name.
    std::string temporary = file.string() + ".XXXXXX";
    // mkostemp creates a new file (O_EXCL): a link planted under a temporary name is never followed.
    UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd)
        throw Error("cannot create a file in " + file.parent_path().string() + ": " + ErrnoText(errno));
    // The message is built first, as closing and unlinking may change errno.
    auto fail = [&](const std::string& what) {
        const std::string problem = what + " " + temporary + ": " + ErrnoText(errno);
        fd.reset();
        ::unlink(temporary.c_str());
        throw Error(problem);
    };
    if (::fchmod(fd.get(), 0600) != 0)
        fail("cannot set the mode of");
    std::size_t written = 0;
    // A write may take only part of the data, so each round continues after the bytes already
    // written.
    while (written < contents.size()) {
        const ssize_t n = ::write(fd.get(), contents.data() + written, contents.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail("cannot write");
        written += static_cast<std::size_t>(n);
    }
    // Flushed before the rename; otherwise a crash could leave the final name on incomplete
    // contents.
    if (::fsync(fd.get()) != 0)
        fail("cannot flush");
    // Ownership is released before closing, so a failed close is not followed by a second one on
    // the same number.
    if (::close(fd.release()) != 0)
        fail("cannot close");
    if (::rename(temporary.c_str(), file.c_str()) != 0)
        fail("cannot rename");
    // The rename itself is durable only once the folder is flushed.
    UniqueFd folder(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    // By now the new contents are in place: this error means only that they may not survive a
    // crash, and there is no temporary file left to remove.
    if (!folder || ::fsync(folder.get()) != 0)
        throw Error("cannot flush the folder " + file.parent_path().string() + ": " + ErrnoText(errno));
}

} // namespace corvane
