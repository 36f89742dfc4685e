// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatusPanels.h"

#include "FontScale.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>

namespace {
// Room between the two panels, as a status bar draws them.
constexpr int kPanelGap = 2;

void drawSunkenPanel(QPainter& painter, const QWidget& widget, const QRect& rect)
{
    QStyleOptionFrame option;
    option.initFrom(&widget);
    option.rect = rect;
    option.lineWidth = 1;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.frameShape = QFrame::Panel;
    widget.style()->drawControl(QStyle::CE_ShapedFrame, &option, &painter, &widget);
}
} // namespace

StatusPanels::StatusPanels(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("StatusBar"));
    // The design's height at 8 points; taller where the text is larger, so that it is not cut off.
    setFixedHeight(std::max(Scaled(kHeight, font()), fontMetrics().height() + 6));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StatusPanels::SetStatusText(std::string_view text)
{
    m_text = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    repaint(textPanelRect());
    emit statusTextChanged(m_text);
}

void StatusPanels::ShowGauge()
{
    m_gaugeVisible = true;
    repaint(gaugePanelRect());
    emit gaugeShown();
}

void StatusPanels::SetGaugePosition(unsigned position)
{
    const int clamped = static_cast<int>(std::min(position, 100U));
    if (clamped != m_position) {
        m_position = clamped;
        if (m_gaugeVisible) {
            repaint(gaugePanelRect());
        }
    }
    emit gaugePositionChanged(m_position);
}

void StatusPanels::HideGauge()
{
    m_gaugeVisible = false;
    repaint(gaugePanelRect());
    emit gaugeHidden();
}

void StatusPanels::SetNoticeText(const QString& text)
{
    if (text == m_notice) {
        return;
    }
    m_notice = text;
    repaint(gaugePanelRect());
    emit noticeTextChanged(m_notice);
}

int StatusPanels::textPanelWidth() const
{
    return Scaled(kTextPanelWidth, font());
}

QSize StatusPanels::sizeHint() const
{
    // The text panel and some room for the gauge; the bar takes the window's width.
    return {textPanelWidth() + kPanelGap + Scaled(100, font()), height()};
}

QRect StatusPanels::textPanelRect() const
{
    return {0, 0, std::min(textPanelWidth(), width()), height()};
}

QRect StatusPanels::gaugePanelRect() const
{
    // As the last panel it reaches the right edge, however narrow its own width was declared.
    const int left = textPanelWidth() + kPanelGap;
    return {left, 0, std::max(0, width() - left), height()};
}

void StatusPanels::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());

    const QRect textPanel = textPanelRect();
    drawSunkenPanel(painter, *this, textPanel);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect textArea = textPanel.adjusted(2, 1, -2, -1);
    painter.drawText(textArea, Qt::AlignCenter,
                     // Panel 0 holds well under a thousand characters; eliding a message that quotes
                     // a megabyte of pasted text would take about a second per repaint.
                     fontMetrics().elidedText(m_text.left(1024), Qt::ElideRight, textArea.width()));

    const QRect gaugePanel = gaugePanelRect();
    if (gaugePanel.isEmpty()) {
        return;
    }
    drawSunkenPanel(painter, *this, gaugePanel);
    if (!m_gaugeVisible) {
        const QRect noticeArea = gaugePanel.adjusted(4, 1, -2, -1);
        painter.drawText(noticeArea, Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(m_notice.left(1024), Qt::ElideRight, noticeArea.width()));
        return;
    }
    const QRect inner = gaugePanel.adjusted(1, 1, -1, -1);
    const QRect filled(inner.left(), inner.top(), inner.width() * m_position / 100, inner.height());
    const QString percent = QString::number(m_position) + QLatin1Char('%');

    painter.fillRect(inner, palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(inner, Qt::AlignCenter, percent);
    // The part of the text over the filled bar is drawn in the contrasting colour, so the number
    // stays readable wherever the bar ends.
    if (!filled.isEmpty()) {
        painter.save();
        painter.setClipRect(filled, Qt::IntersectClip);
        painter.fillRect(filled, palette().color(QPalette::Highlight));
        painter.setPen(palette().color(QPalette::HighlightedText));
        painter.drawText(inner, Qt::AlignCenter, percent);
        painter.restore();
    }
}
