// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

namespace corvane {

/// The current user's base directories (XDG), where the program keeps its files.
class UserDirectories
{
public:
    /// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
    static std::filesystem::path ConfigHome();
    /// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
    static std::filesystem::path DataHome();

    /// Makes sure a folder of the program's own is private: creates it and the missing ones above
    /// it (each new one with mode 0700), and tightens an existing one to 0700. With `create` false
    /// a missing folder is left missing and passes. Throws Error with the reason when refused:
    /// a folder that cannot be created or opened, a symbolic link in its place (never followed),
    /// anything but a folder, one owned by another user, or one whose mode cannot be set.
    static void MakePrivateFolder(const std::filesystem::path& folder, bool create = true);

    /// Writes a file so that readers see either the old or the new contents, never a part:
    /// a temporary file (mode 0600) in the same folder, flushed to disk, renamed over the file,
    /// and the folder flushed. Throws Error with the problem.
    /// The caller holds the file's lock, so temporary files of earlier writers that were killed
    /// before their rename are leftovers: they are removed first (they hold a full copy).
    static void ReplaceFile(const std::filesystem::path& file, const std::string& contents);

private:
    static std::filesystem::path Home();
};

} // namespace corvane
