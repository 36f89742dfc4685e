// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatusPanels.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <algorithm>

namespace {
/// Panel 0's least width, in average characters of the bar's font: room for the usual status texts
/// at any font size. It takes three quarters of a wider bar, as a log read's result ("Reading was
/// stopped; N Events Loaded, S lines skipped, R already reported") runs to a hundred characters.
constexpr int kTextPanelCharacters = 64;
/// Panel 1's least width, in average characters: the gauge's percentage stays readable.
constexpr int kRightPanelCharacters = 16;
/// Panel 0 shows well under a thousand characters; eliding a message that quotes a megabyte of
/// pasted text would take about a second.
constexpr qsizetype kLongestShownText = 1024;

QLabel* panelLabel(QWidget* parent, Qt::Alignment alignment)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}
} // namespace

StatusPanels::StatusPanels(QWidget* parent) : QStatusBar(parent)
{
    setObjectName(QStringLiteral("StatusBar"));
    // The panels reach the window's right edge, as they always did.
    setSizeGripEnabled(false);

    m_textPanel = panelLabel(this, Qt::AlignCenter);
    m_textPanel->setObjectName(QStringLiteral("StatusText"));
    m_rightPanel = new QStackedWidget(this);
    m_noticePanel = panelLabel(m_rightPanel, Qt::AlignVCenter | Qt::AlignLeft);
    m_noticePanel->setObjectName(QStringLiteral("StatusNotice"));
    m_gauge = new QProgressBar(m_rightPanel);
    m_gauge->setObjectName(QStringLiteral("StatusGauge"));
    m_gauge->setRange(0, 100);
    m_gauge->setValue(0);
    m_gauge->setAlignment(Qt::AlignCenter);
    m_rightPanel->addWidget(m_noticePanel);
    m_rightPanel->addWidget(m_gauge);
    m_rightPanel->setCurrentWidget(m_noticePanel);
    // Plain (not permanent) items: they start at the bar's left edge, and nothing here ever shows
    // a temporary message over them.
    addWidget(m_textPanel, 3);
    addWidget(m_rightPanel, 1);
    // The text is cut to the panel's width whenever that changes.
    m_textPanel->installEventFilter(this);
    showText();
}

void StatusPanels::SetStatusText(std::string_view text)
{
    m_text = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    showText();
    m_textPanel->repaint();
    emit statusTextChanged(m_text);
}

void StatusPanels::ShowGauge()
{
    m_gaugeVisible = true;
    m_rightPanel->setCurrentWidget(m_gauge);
    m_gauge->repaint();
    emit gaugeShown();
}

void StatusPanels::SetGaugePosition(unsigned position)
{
    m_position = static_cast<int>(std::min(position, 100U));
    // The bar repaints at once where the change shows.
    m_gauge->setValue(m_position);
    emit gaugePositionChanged(m_position);
}

void StatusPanels::HideGauge()
{
    m_gaugeVisible = false;
    m_rightPanel->setCurrentWidget(m_noticePanel);
    m_noticePanel->repaint();
    emit gaugeHidden();
}

void StatusPanels::SetNoticeText(const QString& text)
{
    if (text == m_notice) {
        return;
    }
    m_notice = text;
    m_noticePanel->setText(text.left(kLongestShownText));
    m_noticePanel->repaint();
    emit noticeTextChanged(m_notice);
}

void StatusPanels::changeEvent(QEvent* event)
{
    QStatusBar::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        showText();
    }
}

bool StatusPanels::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_textPanel && event->type() == QEvent::Resize) {
        showText();
    }
    return QStatusBar::eventFilter(watched, event);
}

void StatusPanels::showText()
{
    const QFontMetrics metrics = m_textPanel->fontMetrics();
    m_textPanel->setMinimumWidth(metrics.averageCharWidth() * kTextPanelCharacters);
    m_rightPanel->setMinimumWidth(metrics.averageCharWidth() * kRightPanelCharacters);
    const int room = m_textPanel->contentsRect().width() - 2 * m_textPanel->margin() - 4;
    const QString text = m_text.left(kLongestShownText);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, std::max(room, 0));
    m_textPanel->setText(shown);
    // A text cut short is still there to read whole.
    m_textPanel->setToolTip(shown == text ? QString() : text);
}
