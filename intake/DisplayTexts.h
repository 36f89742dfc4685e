// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DateTime.h"
#include "ParseEventLine.h"
#include "RegionalSettings.h"

#include <string>
#include <string_view>

namespace corvane {

/// The display date-time texts of a batch's instants, one after another. A batch comes in time
/// order with several events a second, and the texts of one second differ only in their last
/// three characters, the milliseconds: those are written into the text before instead of
/// formatting the whole date and time again.
class DisplayTexts
{
public:
    explicit DisplayTexts(const RegionalSettings& settings) : m_settings(settings) {}

    /// The text ParseEventLine::DateTimeText gives for the instant; valid until the next call.
    std::string_view Of(TDateTime instant)
    {
        const CivilDateTime t = DecodeDateTime(instant);
        if (m_reusable && t.second == m_last.second && t.minute == m_last.minute && t.hour == m_last.hour &&
            t.day == m_last.day && t.month == m_last.month && t.year == m_last.year) {
            char* const digits = m_text.data() + m_text.size() - 3;
            digits[0] = static_cast<char>('0' + t.millisecond / 100);
            digits[1] = static_cast<char>('0' + t.millisecond / 10 % 10);
            digits[2] = static_cast<char>('0' + t.millisecond % 10);
            return m_text;
        }
        m_text = ParseEventLine::DateTimeText(instant, m_settings);
        m_last = t;
        // The text ends in "." and the milliseconds in three digits; where it should not, every
        // text is made in full.
        m_reusable = m_text.size() >= 4 && m_text[m_text.size() - 4] == '.';
        return m_text;
    }

private:
    const RegionalSettings& m_settings;
    std::string m_text;
    CivilDateTime m_last;
    bool m_reusable = false;
};

} // namespace corvane
