// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace corvane {

/// Overwrites the characters of a secret with zeros and empties it: its whole buffer, which for a
/// short secret is the short-string buffer inside the string object. The writes go through a
/// volatile pointer so that the compiler cannot drop them as dead stores.
inline void SecureWipe(std::string& secret) noexcept
{
    volatile char* bytes = secret.data();
    for (std::size_t i = 0; i < secret.capacity(); ++i) {
        bytes[i] = 0;
    }
    secret.clear();
}

/// A string that wipes itself when it goes out of scope, on every path.
class WipedString
{
public:
    WipedString() = default;
    /// Takes the secret over and wipes what the move leaves behind: a short secret lives in the
    /// string object itself (the short-string buffer), and a move copies it out of there
    /// without clearing it.
    explicit WipedString(std::string&& value) : m_value(std::move(value)) { SecureWipe(value); }
    WipedString(const WipedString&) = delete;
    WipedString& operator=(const WipedString&) = delete;
    ~WipedString() { SecureWipe(m_value); }

    std::string& value() { return m_value; }
    const std::string& value() const { return m_value; }

private:
    std::string m_value;
};

} // namespace corvane
