// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A home folder of the test's own for the real window: the settings file and the password's key
// file live in it, and the window reaches them through the keeper it is given, not through the
// environment.

#include "WindowServices.h"

#include <QString>
#include <QTemporaryDir>
#include <filesystem>
#include <memory>

namespace corvane::test {

/// A temporary folder that stands in for the user's home, removed when this goes. The layout is
/// the desktop's: the settings file at .config/Corvane/settings.reg, the key file at
/// .local/share/Corvane/settings.key. No keyring is ever asked.
class TestHome
{
public:
    TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    bool isValid() const { return m_folder.isValid(); }
    QString path() const { return m_folder.path(); }
    std::filesystem::path root() const;
    std::filesystem::path settingsFile() const;
    std::filesystem::path keyFile() const;

    /// A keeper of the settings file and the key file above; each call gives a new one, as each
    /// start of the program does.
    std::unique_ptr<SettingsKeeper> keeper() const;

    /// The fields a new start would load from this home, read with the United States settings.
    SettingsFields storedFields() const;

    /// The window's services with this home's keeper, the network transport, the real question
    /// box, the system clock and the real file chooser; tests replace what they need.
    WindowServices services() const;

private:
    QTemporaryDir m_folder;
};

} // namespace corvane::test
