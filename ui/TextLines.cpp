// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextLines.h"

#include "Error.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstring>

namespace {

/// Whether the bytes are well-formed UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing
/// above U+10FFFF), which the conversion to text and back leaves exactly as they are.
bool IsWellFormedUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p != end) {
        // Runs of ASCII, eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            if ((word & 0x8080808080808080ULL) != 0) {
                break;
            }
            p += 8;
        }
        if (p == end) {
            break;
        }
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (end - p < length || p[1] < low || p[1] > high) {
            return false;
        }
        for (int k = 2; k < length; ++k) {
            if ((p[k] & 0xC0) != 0x80) {
                return false;
            }
        }
        p += length;
    }
    return true;
}

/// A byte order mark at the start is dropped by some conversions and kept by others: such text
/// goes the way of the text conversion, so that both ways agree.
bool StartsWithByteOrderMark(std::string_view bytes)
{
    return bytes.starts_with("\xEF\xBB\xBF");
}

} // namespace

TextLines::TextLines(const QString& text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    m_bytes = (nul < 0 ? text : text.left(nul)).toUtf8();
    Split();
}

TextLines::TextLines(const QByteArray& utf8)
{
    const std::string_view bytes(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    if (StartsWithByteOrderMark(bytes) || !IsWellFormedUtf8(bytes)) {
        const QString text = QString::fromUtf8(utf8);
        const qsizetype nul = text.indexOf(QChar(u'\0'));
        m_bytes = (nul < 0 ? text : text.left(nul)).toUtf8();
    } else {
        // NUL is its own byte in UTF-8: the text ends there.
        const std::size_t nul = bytes.find('\0');
        m_bytes = nul == std::string_view::npos ? utf8 : utf8.left(static_cast<qsizetype>(nul));
    }
    Split();
}

void TextLines::Split()
{
    const char* const data = m_bytes.constData();
    const std::size_t size = static_cast<std::size_t>(m_bytes.size());
    // Lines end in CR LF or LF mostly: find each LF with memchr, then any CR inside the line.
    // The next LF is looked for again only once it is passed, so that text broken by CR alone
    // is not searched to its end for every line.
    std::size_t start = 0;
    std::size_t lineFeed = 0;
    bool lineFeedFound = false;
    while (start < size) {
        if (!lineFeedFound || lineFeed < start) {
            const void* lf = std::memchr(data + start, '\n', size - start);
            lineFeed = lf == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(lf) - data);
            lineFeedFound = true;
        }
        std::size_t end = lineFeed;
        const void* cr = std::memchr(data + start, '\r', lineFeed - start);
        if (cr != nullptr) {
            end = static_cast<std::size_t>(static_cast<const char*>(cr) - data);
        }
        m_lines.emplace_back(data + start, end - start);
        if (end == size) {
            break;
        }
        if (data[end] == '\r') {
            // CR LF is one break; a CR alone ends the line here.
            start = end + 1 < size && data[end + 1] == '\n' ? end + 2 : end + 1;
        } else {
            start = end + 1;
        }
    }
}

std::unique_ptr<TextLines> TextLines::FromClipboard()
{
    // The owner may have let go of its text since the menu looked: an empty read would load no
    // lines and reset the batch's zone suffixes, so it fails like a clipboard held elsewhere.
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    if (clipboard == nullptr || !clipboard->hasText()) {
        throw corvane::Error("Cannot open clipboard");
    }
    // A million copied lines are some 90 MB of UTF-8: where the clipboard offers those bytes, the
    // lines are cut from them as they are, rather than from text made of them (twice their size)
    // and turned back into UTF-8. Their text is the same either way.
    const QString utf8Text = QStringLiteral("text/plain;charset=utf-8");
    if (clipboard->hasFormat(utf8Text)) {
        return std::make_unique<TextLines>(clipboard->data(utf8Text));
    }
    return std::make_unique<TextLines>(clipboard->text());
}
