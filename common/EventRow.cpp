#include "EventRow.h"

namespace corvane {

EventRow::EventRow(bool send, const Texts& texts) : m_send(send)
{
    std::size_t total = 0;
    for (const auto text : texts)
        total += text.size();
    m_texts.reserve(total);
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        m_texts.append(texts[i]);
        m_ends[i] = static_cast<std::uint32_t>(m_texts.size());
    }
}

} // namespace corvane
