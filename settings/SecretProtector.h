// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

/// Turns a secret text into bytes that only the current user can turn back, and back again.
class SecretProtector
{
public:
    virtual ~SecretProtector() = default;

    /// Called as the settings load, while the person is at the screen and before the window
    /// shows: obtains what Protect and Unprotect need, and may ask the person for it (a locked
    /// keyring's unlock prompt, bounded in time). Protect and Unprotect themselves never ask, so
    /// a save at the end waits on nobody. Never throws.
    virtual void Prepare() {}

    /// The protected form of a text (the empty text included).
    /// Throws Error with the reason when the secret cannot be protected.
    virtual std::vector<std::uint8_t> Protect(std::string_view plain) = 0;

    /// The text of a protected form.
    /// Throws Error with the reason when it cannot be unprotected (another user's data, a lost
    /// key, damaged data).
    virtual std::string Unprotect(std::span<const std::uint8_t> data) = 0;
};

} // namespace corvane
