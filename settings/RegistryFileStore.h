// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RegistryText.h"
#include "SettingsStore.h"

#include <filesystem>
#include <memory>
#include <string>

namespace corvane {

/// The settings key kept as one file in the registry-export form (see RegistryText.h), for
/// systems without a registry.
///
/// The file has mode 0600 in a folder of mode 0700. Opening reads the whole file; writes are
/// collected while the key is open and committed when it is closed: under an exclusive lock
/// (flock on "<file>.lock") the file is read again, the collected values replace their namesakes
/// (value names compare without regard to ASCII case, as in the registry) or are added, and the
/// result replaces the file atomically. A second running copy's values that this one did not
/// write therefore survive, and a reader never sees a partly written file.
///
/// A file that cannot be read or parsed opens as an empty key with an OpenProblem(); before a
/// commit replaces such a file, it is kept beside it as "<file>.damaged-<UTC time>".
class RegistryFileStore final : public SettingsStore
{
public:
    /// The file that holds the key.
    explicit RegistryFileStore(std::filesystem::path file);

    /// The store of the current user: $XDG_CONFIG_HOME (by default ~/.config)/Corvane/settings.reg.
    static std::unique_ptr<RegistryFileStore> ForCurrentUser();

    const std::filesystem::path& File() const { return m_file; }

    /// Makes the folder private (UserDirectories::MakePrivateFolder) and, when missing, an empty
    /// key file, then reads the file. Nothing when the folder cannot be written (the counterpart
    /// of a registry key without full access, passed over silently). Throws
    /// Error("The settings cannot be kept: <reason>.") when the folder is refused, when the file
    /// or its lock file belongs to another user, and when the missing file cannot be made (its
    /// lock file cannot be used). Anything but a regular file in the file's place is never read:
    /// it opens as a file that cannot be read (see the class text).
    std::unique_ptr<SettingsKey> OpenOrCreate() override;

    /// Stores the values under the lock as described above. Throws Error with the problem when
    /// they cannot be stored.
    void Commit(const std::vector<StoredValue>& writes) const;

private:
    std::filesystem::path m_file;
};

} // namespace corvane
