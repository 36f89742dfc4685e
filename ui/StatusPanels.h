// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "StatusSink.h"

#include <QStatusBar>
#include <QString>

class QLabel;
class QProgressBar;
class QStackedWidget;

/// The window's status bar: panel 0 (a label) shows the status text; panel 1, the rest of the
/// bar, is either a percent gauge (a progress bar) or shows the notice text (often empty). Both
/// panels show at once, and nothing else ever covers them (no temporary messages). What Qt's
/// status bar lacks is the StatusSink the loading pass, Scrub and Send report through, and a
/// repaint at once on every operation: the loading pass and Scrub run on the window's thread, so
/// the event loop gets no chance to paint until they end. (Send runs on a thread of its own;
/// its calls arrive queued.)
class StatusPanels final : public QStatusBar, public corvane::StatusSink
{
    Q_OBJECT
public:
    explicit StatusPanels(QWidget* parent = nullptr);

    // corvane::StatusSink
    /// Panel 0 shows the text (UTF-8), replacing the previous one.
    void SetStatusText(std::string_view text) override;
    /// Panel 1 becomes the gauge; the position keeps its last value.
    void ShowGauge() override;
    /// Sets the position, clamped to 100.
    void SetGaugePosition(unsigned position) override;
    /// Panel 1 shows the notice text again; the position stays but is not shown.
    void HideGauge() override;

    /// Panel 1's text while it shows no gauge: something that stands apart from panel 0's result
    /// (a failed save of the settings). An empty text clears it. Emits noticeTextChanged only when
    /// the text changes.
    void SetNoticeText(const QString& text);
    QString noticeText() const { return m_notice; }

    QString statusText() const { return m_text; }
    bool isGaugeVisible() const { return m_gaugeVisible; }
    int gaugePosition() const { return m_position; }

signals:
    // Emitted on every call, also when nothing changes, so that tests see each step.
    void statusTextChanged(const QString& text);
    void gaugeShown();
    void gaugePositionChanged(int position);
    void gaugeHidden();
    void noticeTextChanged(const QString& text);

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Fits panel 0 to the font and shows the status text in it, cut short with "…" where it
    /// does not fit.
    void showText();

    QLabel* m_textPanel = nullptr;
    QStackedWidget* m_rightPanel = nullptr;
    QLabel* m_noticePanel = nullptr;
    QProgressBar* m_gauge = nullptr;
    QString m_text;
    QString m_notice;
    bool m_gaugeVisible = false;
    int m_position = 0;
};
