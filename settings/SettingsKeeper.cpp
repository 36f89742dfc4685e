// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsKeeper.h"

#include "StoreSettingsKeeper.h"

#ifdef _WIN32
#include "DpapiProtector.h"
#include "WindowsRegistryStore.h"
#else
#include "RegistryFileStore.h"
#include "SodiumProtector.h"
#endif

namespace corvane {

std::unique_ptr<SettingsKeeper> SettingsKeeper::ForCurrentUser()
{
#ifdef _WIN32
    return std::make_unique<StoreSettingsKeeper>(
        std::make_unique<WindowsRegistryStore>(WindowsRegistryStore::kSettingsKeyPath),
        std::make_unique<DpapiProtector>());
#else
    return std::make_unique<StoreSettingsKeeper>(RegistryFileStore::ForCurrentUser(),
                                                 SodiumProtector::ForCurrentUser());
#endif
}

} // namespace corvane
