#include "TextLines.h"

TextLines::TextLines(const QString& text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    m_bytes = (nul < 0 ? text : text.left(nul)).toUtf8();

    const std::string_view bytes(m_bytes.constData(), static_cast<std::size_t>(m_bytes.size()));
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') {
            continue;
        }
        m_lines.push_back(bytes.substr(start, i - start));
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            ++i;
        }
        start = i + 1;
    }
    if (start < bytes.size()) {
        m_lines.push_back(bytes.substr(start));
    }
}
