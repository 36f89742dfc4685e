// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace corvane {

// The program's one way of wiping secrets (passwords, keys, their encodings) from memory: every
// layer wipes through these.

/// Overwrites `size` bytes with zeros in a way the compiler does not drop as a dead store.
void WipeBytes(void* data, std::size_t size) noexcept;

/// Overwrites a text's whole buffer (its inline short-string buffer, or its allocation, up to the
/// capacity: a shorter text may have held a longer secret before) and empties it. The buffer is
/// kept, so a text assigned next reuses it while it fits.
void WipeText(std::string& text) noexcept;

/// Wipes a text holding a secret when this goes away, on every path. (A guard on the text rather
/// than an owner: moving a short text into an owner would leave its bytes in the source.)
class TextWiper
{
public:
    explicit TextWiper(std::string& text) : m_text(text) {}
    ~TextWiper() { WipeText(m_text); }
    TextWiper(const TextWiper&) = delete;
    TextWiper& operator=(const TextWiper&) = delete;

private:
    std::string& m_text;
};

/// A text that owns a secret and wipes it when it goes away, on every path.
class WipedString
{
public:
    WipedString() = default;
    /// Takes the secret over and wipes what the move leaves behind: a short secret lives in the
    /// string object itself (the short-string buffer), and a move copies it out of there
    /// without clearing it.
    explicit WipedString(std::string&& value) : m_value(std::move(value)) { WipeText(value); }
    WipedString(const WipedString&) = delete;
    WipedString& operator=(const WipedString&) = delete;
    ~WipedString() { WipeText(m_value); }

    std::string& value() { return m_value; }
    const std::string& value() const { return m_value; }

private:
    std::string m_value;
};

} // namespace corvane
