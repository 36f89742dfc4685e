// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Recorders of what the real window does: its status bar's operations, and the modal boxes it opens.

#include "SendController.h"
#include "StatusPanels.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace windowtest {

/// Everything the status bar was told, in order.
struct StatusRecorder
{
    explicit StatusRecorder(StatusPanels* bar)
    {
        QObject::connect(bar, &StatusPanels::statusTextChanged, &context, [this](const QString& text) {
            texts.push_back(text.toStdString());
            calls.push_back("text:" + texts.back());
        });
        QObject::connect(bar, &StatusPanels::gaugePositionChanged, &context, [this](int position) {
            positions.push_back(position);
            calls.push_back("gauge:" + std::to_string(position));
        });
        QObject::connect(bar, &StatusPanels::gaugeShown, &context, [this] {
            events.push_back("show");
            calls.push_back("show");
        });
        QObject::connect(bar, &StatusPanels::gaugeHidden, &context, [this] {
            events.push_back("hide");
            calls.push_back("hide");
        });
        QObject::connect(bar, &StatusPanels::noticeTextChanged, &context,
                         [this](const QString& text) { notices.push_back(text.toStdString()); });
    }
    bool empty() const { return texts.empty() && positions.empty() && events.empty(); }

    QObject context;
    std::vector<std::string> texts;
    std::vector<int> positions;
    std::vector<std::string> events;
    /// Every change of the second panel's notice.
    std::vector<std::string> notices;
    /// The first panel's texts and the gauge's steps as one log, in order: "text:...", "show",
    /// "gauge:N", "hide".
    std::vector<std::string> calls;
};

/// Send returns at once and the send runs on: waits (at most `limitMs`) until it has ended.
/// Returns whether no send runs any more.
inline bool WaitForSendEnd(const QObject& window, int limitMs = 90000)
{
    auto* send = window.findChild<SendController*>(QStringLiteral("SendController"));
    if (send == nullptr) {
        return false;
    }
    if (!send->isSending()) {
        return true;
    }
    QSignalSpy ended(send, &SendController::finished);
    return ended.wait(limitMs) || !send->isSending();
}

/// Runs `action` on the next modal box that opens (polled from the event loop the box runs).
/// The action must close the box. Stops polling after `limitMs`, so a box that never comes
/// cannot hang the test.
class ModalAnswer
{
public:
    explicit ModalAnswer(std::function<void(QWidget*)> action, int limitMs = 10000)
        : m_action(std::move(action))
    {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this, limitMs] {
            if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal->isVisible()) {
                m_timer.stop();
                ++m_seen;
                m_action(modal);
            } else if (m_clock.elapsed() > limitMs) {
                m_timer.stop();
            }
        });
        m_timer.start(10);
    }
    int seen() const { return m_seen; }

private:
    std::function<void(QWidget*)> m_action;
    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_seen = 0;
};

} // namespace windowtest
