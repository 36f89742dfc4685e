// SPDX-License-Identifier: GPL-3.0-or-later
#include "EventListView.h"

#include "EventListModel.h"
#include "FontScale.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace {

/// Draws the cells as usual but leaves the check boxes to the view: the view toggles a box
/// without touching the selection and the focus, which the default handling would move.
class EventListDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QRect CheckRect(QStyleOptionViewItem option, const QModelIndex& index, const QWidget* widget) const
    {
        initStyleOption(&option, index);
        return widget->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, widget);
    }

    bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex&) override
    {
        return false;
    }
};

constexpr std::array<int, EventListModel::ColumnCount> kColumnWidths{60, 155, 50, 100, 70, 100, 70};

} // namespace

EventListView::EventListView(QWidget* parent) : QTreeView(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    // A million rows lay out quickly only when every row has the same height.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideRight);
    setItemDelegate(new EventListDelegate(this));

    // The model sorts by its own rule, so the view's own sorting stays off: the header only
    // reports clicks and shows the arrow that the model's state dictates.
    setSortingEnabled(false);
    QHeaderView* columns = header();
    columns->setSectionsClickable(true);
    columns->setSectionsMovable(false);
    columns->setSortIndicatorShown(true);
    columns->setStretchLastSection(false);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    connect(columns, &QHeaderView::sectionClicked, this, [this](int section) {
        if (EventListModel* model = eventModel()) {
            model->ClickHeader(section);
        }
    });
    // The header flips its own arrow on a click; the model's state wins.
    connect(columns, &QHeaderView::sortIndicatorChanged, this, [this](int section, Qt::SortOrder order) {
        const EventListModel* model = eventModel();
        if (model != nullptr && (section != model->sortColumn() || order != model->sortOrder())) {
            ShowSortIndicator();
        }
    });
}

void EventListView::setModel(QAbstractItemModel* model)
{
    if (EventListModel* old = eventModel()) {
        disconnect(old, nullptr, this, nullptr);
    }
    QTreeView::setModel(model);
    if (EventListModel* events = eventModel()) {
        connect(events, &EventListModel::sortIndicatorChanged, this, &EventListView::ShowSortIndicator);
        // A check change of the focused row goes to every selected row.
        connect(events, &EventListModel::itemChecked, this, &EventListView::PropagateCheck);
        // An update bracket freezes the drawing; closing the last one draws the list once.
        connect(events, &EventListModel::listUpdateBracketChanged, this,
                [this](bool open) { setUpdatesEnabled(!open); });
        setUpdatesEnabled(!events->isUpdating());
        // The selection model keeps a selection of the whole list (past a thousand cells) as a
        // row count, not as rows, and drops it when a layout change also removes rows, as Scrub
        // does in one pass. Every row that stays was selected, so the whole list is selected
        // again. These connections come after the selection model's own, so they see the
        // selection before it lets go and act after it has.
        connect(events, &QAbstractItemModel::layoutAboutToBeChanged, this,
                [this] { m_allSelectedBeforeLayout = AllRowsSelected(); });
        connect(events, &QAbstractItemModel::layoutChanged, this, [this] {
            const bool reselect = m_allSelectedBeforeLayout && !AllRowsSelected();
            m_allSelectedBeforeLayout = false;
            if (reselect) {
                selectAll();
            }
        });
        ShowSortIndicator();
    }
    for (int column = 0; column < EventListModel::ColumnCount; ++column) {
        header()->resizeSection(column, Scaled(kColumnWidths[static_cast<std::size_t>(column)], font()));
    }
}

EventListModel* EventListView::eventModel() const
{
    return qobject_cast<EventListModel*>(model());
}

void EventListView::PropagateCheck(int itemIndex, bool checked)
{
    EventListModel* model = eventModel();
    if (model == nullptr || selectionModel() == nullptr) {
        return;
    }
    const QModelIndex focused = currentIndex();
    if (!focused.isValid() || focused.row() != itemIndex) {
        return;
    }
    model->SetChecked(selectionModel()->selection(), checked);
}

std::vector<std::size_t> EventListView::selectedRows() const
{
    std::vector<std::size_t> rows;
    if (const QItemSelectionModel* selection = selectionModel()) {
        for (const QItemSelectionRange& range : selection->selection()) {
            for (int row = range.top(); row <= range.bottom(); ++row) {
                rows.push_back(static_cast<std::size_t>(row));
            }
        }
    }
    return rows;
}

QString EventListView::CutOffText(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return {};
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty()) {
        return {};
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    const QAbstractItemDelegate* delegate = itemDelegateForIndex(index);
    if (delegate == nullptr || delegate->sizeHint(option, index).width() <= option.rect.width()) {
        return {};
    }
    return text;
}

QRect EventListView::CheckBoxRect(const QModelIndex& index) const
{
    const auto* delegate = dynamic_cast<const EventListDelegate*>(itemDelegate());
    if (!index.isValid() || delegate == nullptr) {
        return {};
    }
    const QModelIndex box = index.siblingAtColumn(EventListModel::ColSend);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(box);
    return delegate->CheckRect(option, box, this);
}

bool EventListView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString text = CutOffText(index);
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, viewport(), visualRect(index));
        }
        return true;
    }
    return QTreeView::viewportEvent(event);
}

void EventListView::keyPressEvent(QKeyEvent* event)
{
    // The item view would put the current cell's text on the clipboard, over whatever the user
    // copied there. Copying rows is the window's "Copy Events", whose shortcut this is; when that
    // is not available the key copies nothing.
    if (event->matches(QKeySequence::Copy)) {
        event->ignore();
        return;
    }
    const bool plainSpace =
        event->key() == Qt::Key_Space &&
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
    if (plainSpace && currentIndex().isValid()) {
        ToggleCheck(currentIndex().row());
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

bool EventListView::TakeBoxPress(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return false;
    }
    const QModelIndex box = CheckBoxAt(event->position().toPoint());
    if (!box.isValid()) {
        return false;
    }
    m_pressedBox = box;
    event->accept();
    return true;
}

void EventListView::mousePressEvent(QMouseEvent* event)
{
    if (!TakeBoxPress(event)) {
        QTreeView::mousePressEvent(event);
    }
}

void EventListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second click of a double click on a box toggles it again, like two single clicks.
    if (!TakeBoxPress(event)) {
        QTreeView::mouseDoubleClickEvent(event);
    }
}

void EventListView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressedBox.isValid()) {
        event->accept(); // a press on a box selects nothing, also when dragged
        return;
    }
    QTreeView::mouseMoveEvent(event);
}

void EventListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_pressedBox.isValid()) {
        const QPersistentModelIndex pressed = m_pressedBox;
        m_pressedBox = QPersistentModelIndex();
        if (event->button() == Qt::LeftButton && CheckBoxAt(event->position().toPoint()) == pressed) {
            ToggleCheck(pressed.row());
        }
        event->accept();
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

QModelIndex EventListView::CheckBoxAt(const QPoint& position) const
{
    const QModelIndex index = indexAt(position);
    if (!index.isValid() || index.column() != EventListModel::ColSend) {
        return {};
    }
    return CheckBoxRect(index).contains(position) ? index : QModelIndex();
}

void EventListView::ToggleCheck(int row)
{
    QAbstractItemModel* items = model();
    if (items == nullptr) {
        return;
    }
    const QModelIndex box = items->index(row, EventListModel::ColSend);
    const bool checked = box.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    items->setData(box, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

bool EventListView::AllRowsSelected() const
{
    const QAbstractItemModel* items = model();
    const QItemSelectionModel* selection = selectionModel();
    if (items == nullptr || selection == nullptr) {
        return false;
    }
    const int rows = items->rowCount();
    if (rows == 0) {
        return false;
    }
    // The selection's row spans, merged: the list is wholly selected when they run from the
    // first row to the last without a gap.
    std::vector<std::pair<int, int>> spans;
    for (const QItemSelectionRange& range : selection->selection()) {
        if (range.isValid() && !range.parent().isValid()) {
            spans.emplace_back(range.top(), range.bottom());
        }
    }
    std::sort(spans.begin(), spans.end());
    int covered = 0; // rows [0, covered) are selected
    for (const auto& [top, bottom] : spans) {
        if (top > covered) {
            return false;
        }
        covered = std::max(covered, bottom + 1);
    }
    return covered >= rows;
}

void EventListView::ShowSortIndicator()
{
    if (const EventListModel* model = eventModel()) {
        header()->setSortIndicator(model->sortColumn(), model->sortOrder());
    }
}
