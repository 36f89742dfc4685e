#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

/// The six texts of an event, in column order after the "Send" column.
enum class Field : std::uint8_t { DateTime, Proto, SrcIp, SrcPort, DestIp, DestPort };
inline constexpr std::size_t kFieldCount = 6;

/// One event as the list holds it: the send flag (the row's check box) and six texts (UTF-8).
/// The texts share one allocation, so a row costs little more than its characters: a paste of a
/// million lines holds a million of these.
class EventRow
{
public:
    using Texts = std::array<std::string_view, kFieldCount>;

    EventRow() = default;
    EventRow(bool send, const Texts& texts);

    bool send() const { return m_send; }
    void setSend(bool send) { m_send = send; }

    std::string_view text(Field field) const
    {
        const auto i = static_cast<std::size_t>(field);
        const std::uint32_t begin = i == 0 ? 0 : m_ends[i - 1];
        return std::string_view(m_texts).substr(begin, m_ends[i] - begin);
    }

private:
    std::string m_texts;
    std::array<std::uint32_t, kFieldCount> m_ends{};
    bool m_send = false;
};

} // namespace corvane
