// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SettingsStore.h"

#include <string>

namespace corvane {

/// The settings key in the current user's part of the Windows registry. Texts are written as
/// UTF-16 through the registry's wide functions, from the program's UTF-8, and read back to UTF-8;
/// a text an older program stored through the ANSI functions reads as it was meant (see the
/// source for the rule).
class WindowsRegistryStore final : public SettingsStore
{
public:
    /// The key of the program's settings below HKEY_CURRENT_USER.
    static constexpr const char* kSettingsKeyPath = "SOFTWARE\\Corvane\\Settings";

    /// A store on the key at `subKeyPath` below HKEY_CURRENT_USER (tests use a key of their own).
    explicit WindowsRegistryStore(std::string subKeyPath);

    /// RegCreateKeyExA with REG_OPTION_NON_VOLATILE and KEY_ALL_ACCESS; nothing when it fails.
    std::unique_ptr<SettingsKey> OpenOrCreate() override;

private:
    std::string m_subKeyPath;
};

} // namespace corvane
