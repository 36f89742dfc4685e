// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SecretKey.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

/// Every keyring call that needs no person (searching, reading, storing); all the calls of one
/// look-up, or of one first key's storing, together.
inline constexpr std::chrono::seconds kKeyringCallLimit{5};
/// The unlock prompt of a locked keyring at the start, answered by the person.
inline constexpr std::chrono::minutes kKeyringUnlockLimit{2};

/// How long the keyring may take (tests shorten them).
struct KeyringTimeLimits
{
    std::chrono::milliseconds call = kKeyringCallLimit;
    std::chrono::milliseconds unlock = kKeyringUnlockLimit;
};

/// Keeps the current user's key that protects stored secrets. The key lives in the desktop's
/// Secret Service (the keyring, through libsecret) or in a key file of mode 0600 in a private
/// folder (0700, owned by the user) of its own.
///
/// The keyring is asked at most once per run for the key, and every call to it is bounded: a
/// keyring that does not answer in time counts as absent for the rest of the run. Only
/// ObtainKeys(Prompting::Allowed), meant for the start while the person is at the screen, lets the
/// keyring show its unlock prompt; nothing else ever makes it prompt. A first key goes into the
/// keyring only when its default collection exists and is unlocked, else into the key file.
///
/// No session bus (DBUS_SESSION_BUS_ADDRESS unset or empty) means no keyring: the bus is never
/// started or searched for.
class ProtectionKeyStore
{
public:
    enum class Place { Keyring, KeyFile };
    enum class Prompting { Never, Allowed };

    /// `keyFile` is where the key goes when no keyring takes it; `useKeyring` false never asks one.
    ProtectionKeyStore(std::filesystem::path keyFile, bool useKeyring,
                       KeyringTimeLimits limits = KeyringTimeLimits{});

    /// The current user's: the keyring, else $XDG_DATA_HOME (by default ~/.local/share)/Corvane/settings.key.
    static std::unique_ptr<ProtectionKeyStore> ForCurrentUser();

    /// Asks the keyring for the key, once per run (later calls do nothing): with Prompting::Allowed
    /// a locked keyring that holds it is unlocked through its prompt, for at most the unlock limit.
    /// A prompt that is cancelled or not answered in time leaves the keyring's key unknown this run.
    /// Never throws.
    void ObtainKeys(Prompting prompting);

    /// The key to protect with: the keyring's key obtained above (asked now without a prompt when
    /// never asked), else the key file's, else a first key, stored as the class text says.
    /// Throws Error with the reason when no key can be had or kept.
    SecretKey LoadOrCreate();

    /// Every key the user has, the keyring's first: a secret may have been protected while the
    /// keyring was not at hand. Asks the keyring as ObtainKeys(Prompting::Never) when never asked.
    /// Throws Error when the key file exists but cannot be read.
    std::vector<SecretKey> LoadAll();

    /// Why the keyring's key is not among LoadAll's although the keyring holds one (a locked
    /// keyring that was not unlocked), or nothing.
    std::optional<std::string> KeyringProblem() const;

    /// Where the key given by the last LoadOrCreate came from.
    std::optional<Place> LastPlace() const { return m_lastPlace; }

    const std::filesystem::path& KeyFile() const { return m_keyFile; }

private:
    /// What this run knows of the keyring.
    enum class KeyringState {
        NotAsked,
        Absent,   ///< no keyring, or it failed or did not answer in time
        NoKey,    ///< it answered and holds no key of ours
        Unusable, ///< it holds our key, but that stayed locked or cannot be read (m_keyringProblem)
        HasKey,   ///< m_keyringKey holds its key
    };

    std::filesystem::path m_keyFile;
    bool m_useKeyring;
    KeyringTimeLimits m_limits;
    KeyringState m_keyring = KeyringState::NotAsked;
    std::string m_keyringProblem;
    std::optional<SecretKey> m_keyringKey;
    std::optional<Place> m_lastPlace;
};

} // namespace corvane
