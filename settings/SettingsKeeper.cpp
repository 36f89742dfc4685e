// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsKeeper.h"

#include <utility>

#ifdef _WIN32
#include "DpapiProtector.h"
#include "WindowsRegistryStore.h"
#else
#include "RegistryFileStore.h"
#include "SodiumProtector.h"
#endif

namespace corvane {

// Binds one store and one protector to LoadSettings and SaveSettings, and carries the last load's
// outcome into later saves. Call Load before Save: without an outcome, the rules that keep unread
// or damaged values do not apply.
SettingsKeeper::SettingsKeeper(std::unique_ptr<SettingsStore> store,
                               std::unique_ptr<SecretProtector> protector)
    : m_store(std::move(store)), m_protector(std::move(protector))
{}

std::unique_ptr<SettingsKeeper> SettingsKeeper::ForCurrentUser()
{
#ifdef _WIN32
    return std::make_unique<SettingsKeeper>(
        std::make_unique<WindowsRegistryStore>(WindowsRegistryStore::kSettingsKeyPath),
        std::make_unique<DpapiProtector>());
#else
    return std::make_unique<SettingsKeeper>(RegistryFileStore::ForCurrentUser(),
                                            SodiumProtector::ForCurrentUser());
#endif
}

std::vector<std::string> SettingsKeeper::Load(SettingsFields& fields, const RegionalSettings& regional)
{
    // Replaces the whole outcome, so a repeated load also forgets what earlier saves recorded as
    // written.
    m_lastLoad = LoadSettings(*m_store, *m_protector, regional, fields);
    return m_lastLoad->messages;
}

std::vector<std::string> SettingsKeeper::Save(const SettingsFields& fields, const RegionalSettings& regional)
{
    // The pointer is mutable because the save records its writes there. If the load stopped at
    // index 3, a kKeptIfUnread row at 4 is skipped while its field is unchanged.
    return SaveSettings(*m_store, *m_protector, regional, fields, m_lastLoad ? &*m_lastLoad : nullptr);
}

const ParsedReportOptions& SettingsKeeper::LoadedReportOptions() const
{
    // Static because a reference is returned; one taken after a load points into m_lastLoad
    // instead, and the next Load overwrites it.
    static const ParsedReportOptions kDefaults = ParseReportOptions(ReportOptions{});
    return m_lastLoad ? m_lastLoad->reportOptions : kDefaults;
}

} // namespace corvane
