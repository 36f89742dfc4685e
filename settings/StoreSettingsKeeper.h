// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SecretProtector.h"
#include "SettingsKeeper.h"
#include "SettingsLoadSave.h"
#include "SettingsStore.h"

#include <memory>
#include <optional>

namespace corvane {

/// Keeps the settings in a store, the password through a protector, and remembers between Load
/// and Save what the load could not read, so that the save does not replace it with empty boxes.
class StoreSettingsKeeper final : public SettingsKeeper
{
public:
    StoreSettingsKeeper(std::unique_ptr<SettingsStore> store, std::unique_ptr<SecretProtector> protector);

    std::vector<std::string> Load(SettingsFields& fields, const RegionalSettings& regional) override;
    std::vector<std::string> Save(const SettingsFields& fields, const RegionalSettings& regional) override;

private:
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<SecretProtector> m_protector;
    std::optional<LoadOutcome> m_lastLoad;
};

} // namespace corvane
