// SPDX-License-Identifier: GPL-3.0-or-later
#include "SecretKey.h"

#include "Error.h"
#include "SecretText.h"

#include <sodium.h>

namespace corvane {

// Holds key bytes that start as zeros, are filled by Random and are wiped by each copy's own
// destructor.
SecretKey::SecretKey() = default;

SecretKey::~SecretKey()
{
    WipeBytes(m_bytes.data(), m_bytes.size());
}

SecretKey::SecretKey(const SecretKey& other) : m_bytes(other.m_bytes) {}

SecretKey& SecretKey::operator=(const SecretKey& other)
{
    m_bytes = other.m_bytes;
    return *this;
}

SecretKey SecretKey::Random()
{
    // Must precede randombytes_buf; a repeated call returns 1, so only negatives are failures.
    if (sodium_init() < 0)
        throw Error("the encryption library cannot be initialised");
    SecretKey key;
    randombytes_buf(key.m_bytes.data(), key.m_bytes.size());
    return key;
}

bool SecretKey::operator==(const SecretKey& other) const
{
    // Takes the same time wherever the keys differ.
    return sodium_memcmp(m_bytes.data(), other.m_bytes.data(), kSize) == 0;
}

} // namespace corvane
