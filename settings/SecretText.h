// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>

namespace corvane {

/// Overwrites `size` bytes with zeros in a way the compiler does not drop as a dead store.
void WipeBytes(void* data, std::size_t size);

/// Overwrites a text's whole buffer (its inline short-string buffer, or its allocation, up to the
/// capacity: a shorter text may have held a longer secret before) and empties it. The buffer is
/// kept, so a text assigned next reuses it while it fits.
void WipeText(std::string& text);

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

} // namespace corvane
