// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace corvane {

/// A 32-byte secret key that wipes itself when it goes away.
class SecretKey
{
public:
    static constexpr std::size_t kSize = 32;

    SecretKey();
    ~SecretKey();
    SecretKey(const SecretKey& other);
    SecretKey& operator=(const SecretKey& other);

    /// A new key from the system's random source.
    static SecretKey Random();

    std::uint8_t* data() { return m_bytes.data(); }
    const std::uint8_t* data() const { return m_bytes.data(); }
    bool operator==(const SecretKey& other) const;

private:
    std::array<std::uint8_t, kSize> m_bytes{};
};

} // namespace corvane
