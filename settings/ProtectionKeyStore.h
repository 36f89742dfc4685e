#pragma once

#include "SecretKey.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace corvane {

/// Keeps the current user's key that protects stored secrets. The key lives in the desktop's
/// Secret Service (the keyring, through libsecret) when one answers on the session bus, and
/// otherwise in a key file of mode 0600 (in a 0700 folder) of its own.
///
/// No session bus (DBUS_SESSION_BUS_ADDRESS unset or empty) means no keyring: the bus is never
/// started or searched for.
class ProtectionKeyStore
{
public:
    enum class Place { Keyring, KeyFile };

    /// `keyFile` is where the key goes when no keyring answers; `useKeyring` false never asks one.
    ProtectionKeyStore(std::filesystem::path keyFile, bool useKeyring);

    /// The current user's: the keyring, else $XDG_DATA_HOME (by default ~/.local/share)/Corvane/settings.key.
    static std::unique_ptr<ProtectionKeyStore> ForCurrentUser();

    /// The user's key, created (in the keyring when one answers, else in the key file) when there
    /// is none. Throws Error with the reason when no key can be had or kept.
    SecretKey LoadOrCreate();

    /// Every key the user has, the keyring's first: a secret may have been protected while the
    /// keyring was not at hand. Throws Error when the key file exists but cannot be read.
    std::vector<SecretKey> LoadAll();

    /// Where the key given by the last LoadOrCreate came from.
    std::optional<Place> LastPlace() const { return m_lastPlace; }

    const std::filesystem::path& KeyFile() const { return m_keyFile; }

private:
    /// Whether a Secret Service is on the session bus; asked once.
    bool KeyringAnswers();

    std::filesystem::path m_keyFile;
    bool m_useKeyring;
    std::optional<bool> m_keyringAnswers;
    std::optional<Place> m_lastPlace;
};

} // namespace corvane
