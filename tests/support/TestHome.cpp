// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestHome.h"

#include "LogLoadController.h"
#include "OlderEventPrompt.h"
#include "ProtectionKeyStore.h"
#include "RegistryFileStore.h"
#include "ReportPreviewDialog.h"
#include "SettingsKeeper.h"
#include "SodiumProtector.h"

namespace corvane::test {

// Derives the settings and key file paths from one temporary folder and builds keepers and window
// services on them. Keepers share no object, only these files, so what one has written reaches
// another through the disk.
TestHome::TestHome() = default;

std::filesystem::path TestHome::root() const
{
    return std::filesystem::path(m_folder.path().toStdString());
}

std::filesystem::path TestHome::settingsFile() const
{
    return root() / ".config" / "Corvane" / "settings.reg";
}

std::filesystem::path TestHome::keyFile() const
{
    return root() / ".local" / "share" / "Corvane" / "settings.key";
}

std::unique_ptr<SettingsKeeper> TestHome::keeper() const
{
    return std::make_unique<SettingsKeeper>(
        std::make_unique<RegistryFileStore>(settingsFile()),
        std::make_unique<SodiumProtector>(std::make_unique<ProtectionKeyStore>(keyFile(), false)));
}

SettingsFields TestHome::storedFields() const
{
    SettingsFields fields;
    // A fresh keeper reads the file as it is now, so this shows what has been stored, not what a
    // window still holds in memory.
    keeper()->Load(fields, RegionalSettings::EnglishUnitedStates());
    return fields;
}

WindowServices TestHome::services() const
{
    WindowServices services;
    // This keeper moves into the services, so each call equips a window with its own.
    services.settingsKeeper = keeper();
    services.mailTransportFactory = DefaultMailTransportFactory();
    services.questionBox = &ShowOlderEventPrompt;
    services.clock = &NowLocal;
    services.saveFileChooser = &ChooseSaveFile;
    services.openLogChooser = &ChooseLogFiles;
    return services;
}

} // namespace corvane::test
