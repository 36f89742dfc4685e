// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

/// Copied or dropped text cut into the lines the loading pass reads, as UTF-8 views into one
/// buffer (no copy per line):
///  - a line ends at CR, at LF, or at the pair CR LF, which is one break;
///  - LF followed by CR is two breaks, with an empty line between them;
///  - a break at the very end adds no empty line; empty lines inside the text stay;
///  - the text ends at its first NUL character;
///  - an empty text gives no lines.
class TextLines
{
public:
    /// From text: converted to UTF-8 once.
    explicit TextLines(const QString& text);
    /// From UTF-8 bytes as a clipboard offers them: the lines are those of
    /// QString::fromUtf8(utf8), and where the bytes are well-formed UTF-8 (the usual case) the
    /// views point into `utf8` itself, which is shared, not copied.
    explicit TextLines(const QByteArray& utf8);
    /// The clipboard's text. Where the clipboard offers UTF-8 bytes, the lines are cut from those
    /// as they are. Throws corvane::Error ("Cannot open clipboard") when it holds no text.
    static std::unique_ptr<TextLines> FromClipboard();
    // The views point into m_bytes: the object stays where it was made.
    TextLines(const TextLines&) = delete;
    TextLines& operator=(const TextLines&) = delete;

    std::span<const std::string_view> lines() const { return m_lines; }

private:
    void Split();

    QByteArray m_bytes;
    std::vector<std::string_view> m_lines;
};
