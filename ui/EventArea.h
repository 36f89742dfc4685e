// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>

class EventListModel;
class EventListView;
class QPushButton;

/// The window's event area ("Panel2"): the event list (lvEvents) taking all room but its margins,
/// and below it Scrub on the left, Send and Clear on the right (btnScrub, btnSend, btnClear), at
/// the design's sizes grown with the font. None of the buttons is a default button: Enter starts
/// nothing. The window wires the buttons.
class EventArea final : public QFrame
{
    Q_OBJECT
public:
    /// Shows `model` (which must outlive the area) in the list.
    explicit EventArea(EventListModel* model, QWidget* parent);

    EventListView* list() const { return m_list; }
    QPushButton* scrubButton() const { return m_scrub; }
    QPushButton* sendButton() const { return m_send; }
    QPushButton* clearButton() const { return m_clear; }

private:
    EventListView* m_list = nullptr;
    QPushButton* m_scrub = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_clear = nullptr;
};
