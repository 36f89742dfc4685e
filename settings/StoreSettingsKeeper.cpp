// SPDX-License-Identifier: GPL-3.0-or-later
#include "StoreSettingsKeeper.h"

#include <utility>

namespace corvane {

// Hands each load and save to LoadSettings and SaveSettings with the store and protector it owns,
// and carries the outcome of the latest load over to the save.
StoreSettingsKeeper::StoreSettingsKeeper(std::unique_ptr<SettingsStore> store,
                                         std::unique_ptr<SecretProtector> protector)
    : m_store(std::move(store)), m_protector(std::move(protector))
{}

std::vector<std::string> StoreSettingsKeeper::Load(SettingsFields& fields, const RegionalSettings& regional)
{
    m_lastLoad = LoadSettings(*m_store, *m_protector, regional, fields);
    return m_lastLoad->messages;
}

std::vector<std::string> StoreSettingsKeeper::Save(const SettingsFields& fields,
                                                   const RegionalSettings& regional)
{
    // Before a first load there is no outcome to pass, which the null pointer says.
    return SaveSettings(*m_store, *m_protector, regional, fields, m_lastLoad ? &*m_lastLoad : nullptr);
}

} // namespace corvane
