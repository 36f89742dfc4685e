// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SecretProtector.h"

namespace corvane {

/// Protects secrets with the Windows data protection API in the current user's scope: only the
/// same user account (on this machine, or with a roaming profile) can read them back.
/// The secret's bytes are handed over as they are, without a terminator.
class DpapiProtector final : public SecretProtector
{
public:
    /// CryptProtectData; throws Error with the system's text when it fails.
    std::vector<std::uint8_t> Protect(std::string_view plain) override;
    /// CryptUnprotectData; throws Error with the system's text when it fails.
    std::string Unprotect(std::span<const std::uint8_t> data) override;
};

} // namespace corvane
