// SPDX-License-Identifier: GPL-3.0-or-later
#include "SodiumProtector.h"

#include "Error.h"
#include "SecretText.h"

#include <algorithm>
#include <sodium.h>

namespace corvane {
namespace {

// Seals a secret into one block and opens such a block again. Protect writes the magic, a fresh
// random nonce and the sealed bytes in that order, and Unprotect finds them by the same offsets,
// so the two must change together. Protect seals with the single key the store hands out;
// Unprotect tries each key the store can load, because the block does not tell which one sealed
// it. The header counted here is 4 + 24 = 28 bytes.
constexpr std::size_t kHeaderSize = SodiumProtector::kMagic.size() + crypto_secretbox_NONCEBYTES;

void InitialiseSodium()
{
    // A repeated call returns 1, not a failure, so both directions can call this first without
    // tracking whether it was done.
    if (sodium_init() < 0)
        throw Error("the encryption library cannot be initialised");
}

/// A buffer of secret bytes, wiped when it goes away.
class WipedBuffer
{
public:
    explicit WipedBuffer(std::size_t size) : m_bytes(size) {}
    ~WipedBuffer() { WipeBytes(m_bytes.data(), m_bytes.size()); }
    WipedBuffer(const WipedBuffer&) = delete;
    WipedBuffer& operator=(const WipedBuffer&) = delete;

    std::uint8_t* data() { return m_bytes.data(); }

private:
    std::vector<std::uint8_t> m_bytes;
};

} // namespace

SodiumProtector::SodiumProtector(std::unique_ptr<ProtectionKeyStore> keys) : m_keys(std::move(keys)) {}

std::unique_ptr<SodiumProtector> SodiumProtector::ForCurrentUser()
{
    return std::make_unique<SodiumProtector>(ProtectionKeyStore::ForCurrentUser());
}

void SodiumProtector::Prepare()
{
    m_keys->ObtainKeys(ProtectionKeyStore::Prompting::Allowed);
}

std::vector<std::uint8_t> SodiumProtector::Protect(std::string_view plain)
{
    InitialiseSodium();
    const SecretKey key = m_keys->LoadOrCreate();
    // The nonce pointer taken below points into this buffer, so it gets its full size now and must
    // not be resized. A 5-byte secret gives 28 + 16 + 5 = 49 bytes.
    std::vector<std::uint8_t> sealed(kHeaderSize + crypto_secretbox_MACBYTES + plain.size());
    std::copy(kMagic.begin(), kMagic.end(), sealed.begin());
    std::uint8_t* nonce = sealed.data() + kMagic.size();
    // A nonce must not be used twice with one key; 24 random bytes make a repeat negligible
    // without keeping a counter.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(sealed.data() + kHeaderSize, reinterpret_cast<const unsigned char*>(plain.data()),
                          plain.size(), nonce, key.data());
    return sealed;
}

std::string SodiumProtector::Unprotect(std::span<const std::uint8_t> data)
{
    InitialiseSodium();
    // The size is tested first: the comparison reads four bytes, and the length computed below
    // would wrap on shorter data. Exactly 44 bytes is a sealed empty secret.
    if (data.size() < kHeaderSize + crypto_secretbox_MACBYTES ||
        !std::equal(kMagic.begin(), kMagic.end(), data.begin()))
        throw Error("it is not in a form this program knows");
    const std::vector<SecretKey> keys = m_keys->LoadAll();
    const std::optional<std::string> keyringProblem = m_keys->KeyringProblem();
    if (keys.empty())
        throw Error(keyringProblem ? *keyringProblem
                                   : "the key that protected it is not found in the keyring or in " +
                                         m_keys->KeyFile().string());
    const std::uint8_t* nonce = data.data() + kMagic.size();
    const std::span<const std::uint8_t> sealed = data.subspan(kHeaderSize);
    const std::size_t length = sealed.size() - crypto_secretbox_MACBYTES;
    // One byte more, so that an empty secret still has a buffer to be opened into.
    WipedBuffer plain(length + 1);
    for (const SecretKey& key : keys) {
        // The tag is verified before anything is decrypted, so a wrong key gives a nonzero result
        // and the next key can use the same buffer.
        if (crypto_secretbox_open_easy(plain.data(), sealed.data(), sealed.size(), nonce, key.data()) == 0)
            return std::string(reinterpret_cast<const char*>(plain.data()), length);
    }
    // The keyring's key, not at hand this time, may be the one.
    if (keyringProblem)
        throw Error(*keyringProblem);
    throw Error("it was protected with another key (another account or a lost key) or is damaged");
}

} // namespace corvane
