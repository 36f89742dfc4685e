// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "StatusSink.h"

#include <QString>
#include <QWidget>

/// The window's status bar: panel 0 (375 pixels) shows the status text, panel 1 (the rest of the
/// bar) is either a percent gauge or shows the notice text (often empty). Every operation repaints at once,
/// because the loading pass and Scrub run on the window's thread and the event loop does not get a chance to
/// paint until they end. (Send runs on a thread of its own; its calls arrive queued.)
class StatusPanels final : public QWidget, public corvane::StatusSink
{
    Q_OBJECT
public:
    /// The bar's height and the text panel's width at an 8-point font (both grow with the font).
    static constexpr int kHeight = 20;
    static constexpr int kTextPanelWidth = 375;

    explicit StatusPanels(QWidget* parent = nullptr);

    // corvane::StatusSink
    /// Panel 0 shows the text (UTF-8), replacing the previous one.
    void SetStatusText(std::string_view text) override;
    /// Panel 1 becomes the gauge; the position keeps its last value.
    void ShowGauge() override;
    /// Sets the position, clamped to 100; the gauge redraws when the value changes.
    void SetGaugePosition(unsigned position) override;
    /// Panel 1 becomes plain and empty; the position stays but is not shown.
    void HideGauge() override;

    /// Panel 1's text while it shows no gauge: something that stands apart from panel 0's result
    /// (a failed save of the settings). An empty text clears it. Emits noticeTextChanged only when
    /// the text changes.
    void SetNoticeText(const QString& text);
    QString noticeText() const { return m_notice; }

    QString statusText() const { return m_text; }
    bool isGaugeVisible() const { return m_gaugeVisible; }
    int gaugePosition() const { return m_position; }

    QSize sizeHint() const override;

signals:
    // Emitted on every call, also when nothing changes, so that tests see each step.
    void statusTextChanged(const QString& text);
    void gaugeShown();
    void gaugePositionChanged(int position);
    void gaugeHidden();
    void noticeTextChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int textPanelWidth() const;
    QRect textPanelRect() const;
    QRect gaugePanelRect() const;

    QString m_text;
    QString m_notice;
    bool m_gaugeVisible = false;
    int m_position = 0;
};
