// SPDX-License-Identifier: GPL-3.0-or-later
#include "EventArea.h"

#include "EventListModel.h"
#include "EventListView.h"
#include "FontScale.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The design's pixel sizes at an 8-point font (FontScale grows them with the font).
constexpr int kListMargin = 6;
constexpr int kListTop = 11;
constexpr int kButtonRow = 31; // the row below the list: 25-pixel buttons and their room
constexpr int kButtonHeight = 25;
constexpr int kScrubWidth = 50;
constexpr int kWideButton = 174;
constexpr int kButtonGap = 4;

} // namespace

EventArea::EventArea(EventListModel* model, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Panel2"));
    m_list = new EventListView(this);
    m_list->setObjectName(QStringLiteral("lvEvents"));
    m_list->setModel(model);

    const QFont& text = font();
    const auto px = [&text](int designPixels) { return Scaled(designPixels, text); };
    const auto button = [this, &px](const char* caption, const char* name, int designWidth) {
        auto* made = new QPushButton(QString::fromLatin1(caption), this);
        made->setObjectName(QLatin1String(name));
        made->setAutoDefault(false);
        made->setDefault(false);
        // The caption with the style's room around it, at least the design's width.
        const int captionWidth = made->fontMetrics().horizontalAdvance(made->text()) + px(12);
        made->setFixedWidth(std::max(px(designWidth), captionWidth));
        made->setMinimumHeight(px(kButtonHeight));
        return made;
    };
    m_scrub = button("Scrub", "btnScrub", kScrubWidth);
    m_send = button("Send", "btnSend", kWideButton);
    m_clear = button("Clear", "btnClear", kWideButton);

    auto* area = new QVBoxLayout(this);
    const int buttonGap = (kButtonRow - kButtonHeight) / 2;
    area->setContentsMargins(px(kListMargin), px(kListTop), px(kListMargin), px(buttonGap));
    area->setSpacing(px(buttonGap));
    area->addWidget(m_list, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(px(kButtonGap));
    buttons->addWidget(m_scrub);
    buttons->addStretch(1);
    buttons->addWidget(m_send);
    buttons->addWidget(m_clear);
    area->addLayout(buttons);
}
