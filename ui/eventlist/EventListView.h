// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTreeView>
#include <cstddef>
#include <vector>

class EventListModel;

/// The report view of the event list (`lvEvents`): a check box and six text columns per row,
/// several rows selectable, whole rows selected, header clicks sorting by the model's own rule.
///
/// A click on a row's check box or Space toggles the box of that row (Space: the focused row)
/// without moving the selection or the focus, so that the change can be carried over to the
/// selected rows (PropagateCheck). The copy key (Ctrl+C) writes nothing to the clipboard: the
/// window's "Copy Events" action, added to the view, takes it.
class EventListView : public QTreeView
{
    Q_OBJECT
public:
    explicit EventListView(QWidget* parent = nullptr);

    /// Takes an EventListModel (other models are shown but neither sort nor propagate). Sets the
    /// column widths and the header arrow from the model's sort state, and carries the model's
    /// check changes on (PropagateCheck).
    void setModel(QAbstractItemModel* model) override;
    EventListModel* eventModel() const;

    /// Carries a check change of the focused row to every selected row. Does nothing when
    /// `itemIndex` is not the focused row, so the changes it makes itself stop there.
    void PropagateCheck(int itemIndex, bool checked);

    /// The rows of the selection, in no particular order (a row may be named more than once).
    std::vector<std::size_t> selectedRows() const;

    /// The full text of a cell whose text is cut off at the column's width, else an empty text.
    QString CutOffText(const QModelIndex& index) const;
    /// Where the check box of a row's "Send" cell is drawn, in viewport coordinates.
    QRect CheckBoxRect(const QModelIndex& index) const;

protected:
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QModelIndex CheckBoxAt(const QPoint& position) const;
    /// A left press or double click on a check box: remembered for the release that toggles it.
    bool TakeBoxPress(QMouseEvent* event);
    void ToggleCheck(int row);
    void ShowSortIndicator();
    /// Whether the selection covers every row (Ctrl+A, or a drag over the whole list).
    bool AllRowsSelected() const;

    /// The check box a press landed on, toggled when the release lands on it too.
    QPersistentModelIndex m_pressedBox;
    /// Every row was selected when the model began a layout change (a sort, a Scrub).
    bool m_allSelectedBeforeLayout = false;
};
