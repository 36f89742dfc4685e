// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ProtectionKeyStore.h"
#include "SecretProtector.h"

#include <memory>
#include <string_view>

namespace corvane {

/// Protects secrets with libsodium's secretbox (XSalsa20-Poly1305) under the user's key from a
/// ProtectionKeyStore. The protected form is "CVP1", a 24-byte random nonce, and the sealed
/// bytes of the secret (its UTF-8 bytes, no terminator) with their 16-byte tag.
class SodiumProtector final : public SecretProtector
{
public:
    static constexpr std::string_view kMagic = "CVP1";

    explicit SodiumProtector(std::unique_ptr<ProtectionKeyStore> keys);

    /// The current user's (see ProtectionKeyStore::ForCurrentUser).
    static std::unique_ptr<SodiumProtector> ForCurrentUser();

    /// Obtains the keyring's key, unlocking the keyring through its prompt when it is locked
    /// (ProtectionKeyStore::ObtainKeys with Prompting::Allowed).
    void Prepare() override;
    /// With the key obtained by Prepare, else a key had without a prompt (ProtectionKeyStore::LoadOrCreate).
    /// Throws Error when no key can be had or kept.
    std::vector<std::uint8_t> Protect(std::string_view plain) override;
    /// Throws Error when the data is not in this form, no key is found, or no key opens it.
    std::string Unprotect(std::span<const std::uint8_t> data) override;

    ProtectionKeyStore& Keys() { return *m_keys; }

private:
    std::unique_ptr<ProtectionKeyStore> m_keys;
};

} // namespace corvane
