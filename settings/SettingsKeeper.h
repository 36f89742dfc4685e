// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RegionalSettings.h"
#include "SecretProtector.h"
#include "SettingsFields.h"
#include "SettingsLoadSave.h"
#include "SettingsStore.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

/// Loads the fields at start-up and saves them while the program runs and at its end, on a
/// store, the password through a protector. Keeps between the load and the saves what they need
/// (which values the load never read, what the saves wrote, a stored password that could not be
/// unprotected), so that a save does not replace what the user never saw with empty boxes.
class SettingsKeeper
{
public:
    SettingsKeeper(std::unique_ptr<SettingsStore> store, std::unique_ptr<SecretProtector> protector);

    /// The keeper of this platform for the current user (registry on Windows, a file under the
    /// user's configuration directory elsewhere).
    static std::unique_ptr<SettingsKeeper> ForCurrentUser();

    /// Fills the fields from the store where values exist (LoadSettings). Returns the failure
    /// messages to show in the error box, in order (empty when all went well).
    std::vector<std::string> Load(SettingsFields& fields, const RegionalSettings& regional);
    /// Writes the fields back (SaveSettings). Returns the failure messages to show, in order
    /// (empty when all went well): every failure to store, with its reason, is among them.
    std::vector<std::string> Save(const SettingsFields& fields, const RegionalSettings& regional);

    /// The Report Options the last Load left in the fields, as that load parsed them: their
    /// exclusions, or their problems. Before any Load: the default options' (nothing excluded).
    const ParsedReportOptions& LoadedReportOptions() const;

private:
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<SecretProtector> m_protector;
    std::optional<LoadOutcome> m_lastLoad;
};

} // namespace corvane
