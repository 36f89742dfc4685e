// SPDX-License-Identifier: GPL-3.0-or-later
#include "EventListModel.h"

#include <algorithm>
#include <string>
#include <utility>

namespace {

/// Keeps a bracket open for the length of a scope, so that a throwing step cannot leave the list
/// frozen.
class UpdateBracket
{
public:
    explicit UpdateBracket(corvane::EventList& list) : m_list(list) { m_list.BeginListUpdate(); }
    ~UpdateBracket() { m_list.EndListUpdate(); }
    UpdateBracket(const UpdateBracket&) = delete;
    UpdateBracket& operator=(const UpdateBracket&) = delete;

private:
    corvane::EventList& m_list;
};

} // namespace

EventListModel::EventListModel(corvane::RegionalSettings settings, QObject* parent)
    : QAbstractTableModel(parent), m_sortKeys(std::move(settings), QLocale())
{}

QModelIndex EventListModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || column >= ColumnCount ||
        static_cast<std::size_t>(row) >= m_published) {
        return {};
    }
    return createIndex(row, column);
}

int EventListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_published);
}

int EventListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant EventListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const corvane::EventRow& row = m_rows[static_cast<std::size_t>(index.row())];
    const auto column = static_cast<Column>(index.column());
    if (column == ColSend) {
        if (role == Qt::CheckStateRole) {
            return row.send() ? Qt::Checked : Qt::Unchecked;
        }
        return {};
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    std::string_view text = row.text(static_cast<corvane::Field>(column - ColDateTime));
    // A cell shows a few hundred characters at most, but the view shapes all it is given to elide
    // it: a pasted megabyte in one field would take seconds per repaint.
    constexpr std::size_t kMaxShownBytes = 4096;
    if (text.size() <= kMaxShownBytes) {
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    std::size_t cut = kMaxShownBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut; // never split a character
    }
    text = text.substr(0, cut);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())) + QChar(0x2026);
}

bool EventListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || index.column() != ColSend ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return false;
    }
    const bool checked = value.toInt() == Qt::Checked;
    corvane::EventRow& row = m_rows[static_cast<std::size_t>(index.row())];
    // Setting a row to the state it has is no change and raises no event.
    if (row.send() == checked) {
        return true;
    }
    row.setSend(checked);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit itemChecked(index.row(), checked);
    return true;
}

Qt::ItemFlags EventListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == ColSend) {
        result |= Qt::ItemIsUserCheckable;
    }
    return result;
}

QVariant EventListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (static_cast<Column>(section)) {
    case ColSend:
        return QStringLiteral("Send");
    case ColDateTime:
        return m_dateTimeCaption;
    case ColProto:
        return QStringLiteral("Proto");
    case ColSrcIp:
        return QStringLiteral("Src IP");
    case ColSrcPort:
        return QStringLiteral("Src Port");
    case ColDestIp:
        return QStringLiteral("Dest IP");
    case ColDestPort:
        return QStringLiteral("Dest Port");
    case ColumnCount:
        break;
    }
    return {};
}

std::size_t EventListModel::RowCount() const
{
    return m_rows.size();
}

void EventListModel::AppendRow(corvane::EventRow row)
{
    m_rows.push_back(std::move(row));
    // Inside a bracket the row waits, so a load of many rows signals the views once.
    if (m_updateCount == 0) {
        PublishPendingRows();
    }
}

void EventListModel::RemoveRow(std::size_t index)
{
    if (index >= m_rows.size()) {
        return;
    }
    if (index >= m_published) {
        // Not yet known to the views: nothing to tell them.
        m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(index));
        return;
    }
    const int row = static_cast<int>(index);
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(index));
    --m_published;
    endRemoveRows();
}

void EventListModel::SetDateTimeCaption(std::string_view caption)
{
    m_dateTimeCaption = QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
    emit headerDataChanged(Qt::Horizontal, ColDateTime, ColDateTime);
}

void EventListModel::BeginListUpdate()
{
    if (m_updateCount++ == 0) {
        emit listUpdateBracketChanged(true);
    }
}

void EventListModel::EndListUpdate()
{
    if (m_updateCount > 0) {
        --m_updateCount;
    }
    if (m_updateCount != 0) {
        return;
    }
    PublishPendingRows();
    if (m_resortDue) {
        SortRows();
        m_resortDue = false;
    }
    emit listUpdateBracketChanged(false);
}

void EventListModel::ResortList()
{
    m_resortDue = true;
    if (m_sortColumn >= 0 && m_sortColumn < ColumnCount && m_updateCount == 0) {
        PublishPendingRows();
        SortRows();
        m_resortDue = false;
    }
}

std::span<const corvane::EventRow> EventListModel::rows() const
{
    return m_rows;
}

void EventListModel::Clear()
{
    if (m_rows.empty()) {
        return;
    }
    beginResetModel();
    // Release the memory too: a list of a million rows should not stay allocated once emptied.
    std::vector<corvane::EventRow>().swap(m_rows);
    m_published = 0;
    endResetModel();
}

std::size_t EventListModel::ScrubUnchecked(corvane::StatusSink& status)
{
    std::size_t removed = 0;
    {
        UpdateBracket bracket(*this);
        PublishPendingRows();
        const std::size_t n = m_rows.size();
        status.SetStatusText("Removing Non Send Events");
        // Walk from the bottom up as the gauge shows it (falling); the rows themselves go in one
        // compaction afterwards, inside the bracket, so removal never costs a shift per row.
        for (std::size_t i = n; i-- > 0;) {
            if (!m_rows[i].send()) {
                ++removed;
            }
            status.SetGaugePosition(static_cast<unsigned>(i * 100 / n));
        }
        if (removed > 0) {
            RemoveUncheckedRows();
        }
    }
    status.SetGaugePosition(100);
    return removed;
}

void EventListModel::SetChecked(const QItemSelection& selection, bool checked)
{
    // Rows of the selection as merged intervals: ranges may overlap or split a row by columns.
    std::vector<std::pair<int, int>> spans;
    spans.reserve(static_cast<std::size_t>(selection.size()));
    const int last = static_cast<int>(m_published) - 1;
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.model() != this || range.parent().isValid()) {
            continue;
        }
        const int top = std::max(range.top(), 0);
        const int bottom = std::min(range.bottom(), last);
        if (top <= bottom) {
            spans.emplace_back(top, bottom);
        }
    }
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto& span : spans) {
        if (!merged.empty() && span.first <= merged.back().second + 1) {
            merged.back().second = std::max(merged.back().second, span.second);
        } else {
            merged.push_back(span);
        }
    }
    for (const auto& [top, bottom] : merged) {
        int first = -1;
        int lastChanged = -1;
        for (int row = top; row <= bottom; ++row) {
            corvane::EventRow& eventRow = m_rows[static_cast<std::size_t>(row)];
            if (eventRow.send() != checked) {
                eventRow.setSend(checked);
                if (first < 0) {
                    first = row;
                }
                lastChanged = row;
            }
        }
        if (first >= 0) {
            emit dataChanged(index(first, ColSend), index(lastChanged, ColSend), {Qt::CheckStateRole});
        }
    }
}

void EventListModel::ClickHeader(int column)
{
    if (column < 0 || column >= ColumnCount) {
        return;
    }
    m_sortOrder = column == m_sortColumn && m_sortOrder == Qt::DescendingOrder ? Qt::AscendingOrder
                                                                               : Qt::DescendingOrder;
    m_sortColumn = column;
    m_resortDue = false;
    PublishPendingRows();
    SortRows();
    emit sortIndicatorChanged(m_sortColumn, m_sortOrder);
}

int EventListModel::sortColumn() const
{
    return m_sortColumn;
}

Qt::SortOrder EventListModel::sortOrder() const
{
    return m_sortOrder;
}

bool EventListModel::isUpdating() const
{
    return m_updateCount > 0;
}

void EventListModel::SetCollationLocale(const QLocale& locale)
{
    m_sortKeys.SetCollationLocale(locale);
}

void EventListModel::PublishPendingRows()
{
    if (m_rows.size() <= m_published) {
        return;
    }
    beginInsertRows({}, static_cast<int>(m_published), static_cast<int>(m_rows.size()) - 1);
    m_published = m_rows.size();
    endInsertRows();
}

void EventListModel::SortRows()
{
    std::vector<std::uint32_t> order =
        m_sortKeys.Order(m_rows, m_sortColumn, m_sortOrder == Qt::DescendingOrder);
    std::vector<int> newRow(order.size());
    bool moved = false;
    for (std::size_t k = 0; k < order.size(); ++k) {
        newRow[order[k]] = static_cast<int>(k);
        moved = moved || order[k] != k;
    }
    if (!moved) {
        return; // nothing moves: spare the views a layout change
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The rows move in place along the permutation's cycles: a second vector of a million rows
    // would add to the peak memory of the paste that ends in this sort.
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) {
            continue;
        }
        corvane::EventRow held = std::move(m_rows[start]);
        std::size_t to = start;
        while (order[to] != start) {
            const std::size_t from = order[to];
            m_rows[to] = std::move(m_rows[from]);
            order[to] = static_cast<std::uint32_t>(to);
            to = from;
        }
        m_rows[to] = std::move(held);
        order[to] = static_cast<std::uint32_t>(to);
    }
    MovePersistentRows(newRow);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void EventListModel::RemoveUncheckedRows()
{
    // One layout change for the whole removal: a removal signal per range would make the views
    // and the selection do work per range, quadratic over a large selection.
    std::vector<int> newRow(m_rows.size(), -1);
    int next = 0;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].send()) {
            newRow[i] = next++;
        }
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::erase_if(m_rows, [](const corvane::EventRow& row) { return !row.send(); });
    m_published = m_rows.size();
    MovePersistentRows(newRow);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void EventListModel::MovePersistentRows(const std::vector<int>& newRow)
{
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from) {
        const auto row = static_cast<std::size_t>(index.row());
        const int target = row < newRow.size() ? newRow[row] : -1;
        to.append(target < 0 ? QModelIndex() : createIndex(target, index.column()));
    }
    changePersistentIndexList(from, to);
}
