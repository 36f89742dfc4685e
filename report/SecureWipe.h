#pragma once

#include <string>

namespace corvane {

/// Overwrites the characters of a secret with zeros and empties it. The writes go through a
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
    explicit WipedString(std::string value) : m_value(std::move(value)) {}
    WipedString(const WipedString&) = delete;
    WipedString& operator=(const WipedString&) = delete;
    ~WipedString() { SecureWipe(m_value); }

    std::string& value() { return m_value; }
    const std::string& value() const { return m_value; }

private:
    std::string m_value;
};

} // namespace corvane
