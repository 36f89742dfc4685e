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

    /// The protected form of a text (the empty text included).
    /// Throws Error with the reason when the secret cannot be protected.
    virtual std::vector<std::uint8_t> Protect(std::string_view plain) = 0;

    /// The text of a protected form.
    /// Throws Error with the reason when it cannot be unprotected (another user's data, a lost
    /// key, damaged data).
    virtual std::string Unprotect(std::span<const std::uint8_t> data) = 0;
};

} // namespace corvane
