// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>

class EventListModel;
class EventListView;
class QAction;
class QMenu;
class QPushButton;

/// The window's event area ("Panel2"): the event list (lvEvents) taking all room but its margins,
/// and below it Scrub on the left, Send and Clear on the right (btnScrub, btnSend, btnClear), at
/// the design's sizes grown with the font. None of the buttons is a default button: Enter starts
/// nothing.
///
/// The list's context menu ("PopupMenu1") is the area's too: "Paste Events" (mnuPasteEvents,
/// Ctrl+V), "Copy Events" (mnuCopyEvents, Ctrl+C), a separator, "Open Log…" (mnuOpenLog, Ctrl+O),
/// "Report Options…" (mnuReportOptions) and "Preview Report…" (mnuPreviewReport). A new item of the
/// list's menu is made here and wired by the window, as the buttons are. Ctrl+V and Ctrl+C reach
/// their items only while the list has the focus (in an edit box they paste and copy there); Ctrl+O
/// is a window shortcut, which the window takes by adding the item to itself. "Paste Events" is
/// enabled as the menu opens iff the clipboard holds text, "Copy Events" while rows are selected.
/// The window wires the buttons and the items.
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

    QMenu* menu() const { return m_menu; }
    QAction* pasteEventsAction() const { return m_pasteEvents; }
    QAction* copyEventsAction() const { return m_copyEvents; }
    QAction* openLogAction() const { return m_openLog; }
    QAction* reportOptionsAction() const { return m_reportOptions; }
    QAction* previewReportAction() const { return m_previewReport; }

    /// "Copy Events": the selected rows onto the clipboard as display lines, in the list's order,
    /// each ended by a line feed; pasted, they load as the same rows. Their times are marked UTC
    /// when the list's Date/Time caption says UTC. Does nothing when no row is selected. Throws
    /// what formatting the lines throws; the window shows it.
    void copySelectedRows();
    /// The menu is about to open: "Paste Events" is enabled iff the clipboard holds text.
    void onMenuAboutToShow();

private:
    void createMenu();

    EventListModel* m_model = nullptr;
    EventListView* m_list = nullptr;
    QPushButton* m_scrub = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_clear = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_pasteEvents = nullptr;
    QAction* m_copyEvents = nullptr;
    QAction* m_openLog = nullptr;
    QAction* m_reportOptions = nullptr;
    QAction* m_previewReport = nullptr;
};
