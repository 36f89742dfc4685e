// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <cmath>

/// How much larger than the design's 8-point text the widget's font draws: its line height over
/// that of the same family at 8 points. The design's pixel sizes are multiplied by it, so that at
/// 8 points they are exactly the design's and grow with the desktop's font.
inline double FontScale(const QFont& font)
{
    QFont design(font);
    design.setPointSizeF(8.0);
    const double designHeight = QFontMetricsF(design).height();
    const double scale = designHeight > 0 ? QFontMetricsF(font).height() / designHeight : 1.0;
    return scale > 1.0 ? scale : 1.0;
}

/// A design pixel size under FontScale.
inline int Scaled(int designPixels, const QFont& font)
{
    return static_cast<int>(std::lround(designPixels * FontScale(font)));
}
