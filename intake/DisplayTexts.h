// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DateTime.h"
#include "ParseEventLine.h"
#include "RegionalSettings.h"

#include <string>
#include <string_view>

namespace corvane {

/// The display date-time texts of a batch's instants, one after another. A batch comes in time
/// order, and the texts of one day differ only in their time at the end, "hh:mm:ss.zzz" in digits
/// of fixed width: those digits are written into the text before instead of formatting the whole
/// date and time again.
class DisplayTexts
{
public:
    explicit DisplayTexts(const RegionalSettings& settings) : m_settings(settings) {}

    /// The text ParseEventLine::DateTimeText gives for the instant; valid until the next call.
    std::string_view Of(TDateTime instant)
    {
        const CivilDateTime t = DecodeDateTime(instant);
        if (m_timeAt != kNoTime && t.day == m_last.day && t.month == m_last.month && t.year == m_last.year) {
            WriteTime(t, m_text.data() + m_timeAt);
            return m_text;
        }
        m_text = ParseEventLine::DateTimeText(instant, m_settings);
        m_last = t;
        // Where the text does not end in the time written as WriteTime writes it, every text is
        // made in full.
        m_timeAt = kNoTime;
        const std::size_t timeSize =
            2 + m_settings.timeSeparator.size() + 2 + m_settings.timeSeparator.size() + 2 + 4;
        if (m_text.size() >= timeSize) {
            m_scratch.assign(m_text, 0, m_text.size() - timeSize);
            m_scratch.resize(m_text.size());
            WriteTime(t, m_scratch.data() + m_text.size() - timeSize);
            if (m_scratch == m_text) {
                m_timeAt = m_text.size() - timeSize;
            }
        }
        return m_text;
    }

private:
    static constexpr std::size_t kNoTime = static_cast<std::size_t>(-1);

    /// Writes "hh<sep>mm<sep>ss.zzz" at `at`.
    void WriteTime(const CivilDateTime& t, char* at) const
    {
        const std::string_view separator = m_settings.timeSeparator;
        const auto two = [&at](int value) {
            at[0] = static_cast<char>('0' + value / 10);
            at[1] = static_cast<char>('0' + value % 10);
            at += 2;
        };
        const auto put = [&at](std::string_view text) {
            for (const char c : text) {
                *at++ = c;
            }
        };
        two(t.hour);
        put(separator);
        two(t.minute);
        put(separator);
        two(t.second);
        *at++ = '.';
        at[0] = static_cast<char>('0' + t.millisecond / 100);
        at[1] = static_cast<char>('0' + t.millisecond / 10 % 10);
        at[2] = static_cast<char>('0' + t.millisecond % 10);
    }

    const RegionalSettings& m_settings;
    std::string m_text;
    std::string m_scratch; ///< a text written to check that the time lies where WriteTime writes it
    CivilDateTime m_last;
    std::size_t m_timeAt = kNoTime; ///< where the time begins in m_text, or kNoTime
};

} // namespace corvane
