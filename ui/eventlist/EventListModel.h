// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EventList.h"
#include "EventRow.h"
#include "RegionalSettings.h"
#include "RowSortKeys.h"
#include "StatusSink.h"

#include <QAbstractTableModel>
#include <QItemSelection>
#include <QLocale>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

/// The rows of the event list in display order, with the list's sort state and update bracket.
/// Column 0 ("Send") shows the check box (the send flag) and no text; columns 1 to 6 the row's texts.
/// DisplayRole gives the text; the sort keys are computed once per sort, never per comparison.
class EventListModel final : public QAbstractTableModel, public corvane::EventList
{
    Q_OBJECT
public:
    enum Column { ColSend, ColDateTime, ColProto, ColSrcIp, ColSrcPort, ColDestIp, ColDestPort, ColumnCount };

    explicit EventListModel(corvane::RegionalSettings settings, QObject* parent = nullptr);

    // QAbstractItemModel
    /// The index of a shown row's cell. The tree view asks for every row's index each time it lays
    /// the list out, so this checks the bounds itself rather than through two virtual calls.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // corvane::EventList (used by the loading pass). RowCount, RemoveRow and rows() include the
    // rows appended inside an open bracket; the views see those rows when the last bracket closes,
    // in one insertion. RemoveRow ignores an index past the last row.
    std::size_t RowCount() const override;
    void AppendRow(corvane::EventRow row) override;
    void RemoveRow(std::size_t index) override;
    void SetDateTimeCaption(std::string_view caption) override;
    void BeginListUpdate() override;
    void EndListUpdate() override;
    void ResortList() override;

    /// The rows in display order (Send composes from these).
    std::span<const corvane::EventRow> rows() const;

    /// Clear: removes every row at once; nothing else changes.
    void Clear();
    /// Scrub: walks from the last row to the first with the falling gauge, removes the rows whose
    /// flag is clear (in ranges, inside an update bracket) and returns how many went. Shows
    /// "Removing Non Send Events" and the gauge's steps; the cursor, ShowGauge/HideGauge and the
    /// text that tells how many went are the caller's.
    std::size_t ScrubUnchecked(corvane::StatusSink& status);

    /// Sets the send flag of every row in the selection (one dataChanged per range). Rows whose
    /// state changes are not reported through itemChecked: the propagation that calls this is
    /// the only listener, and it ignores rows that are not focused.
    void SetChecked(const QItemSelection& selection, bool checked);

    /// Header click: the current column reverses its direction, another column starts descending.
    void ClickHeader(int column);
    int sortColumn() const;
    Qt::SortOrder sortOrder() const;

    /// Whether an update bracket is open.
    bool isUpdating() const;
    /// The locale whose collation orders texts (the default locale at construction).
    void SetCollationLocale(const QLocale& locale);

signals:
    /// A row's check state changed by the user (mouse on the box, Space). AppendRow reports nothing:
    /// a new row is never the focused one, so the propagation would ignore it anyway.
    void itemChecked(int row, bool checked);
    /// The sort column or direction changed (the view moves the header arrow).
    void sortIndicatorChanged(int column, Qt::SortOrder order);
    /// The first bracket opened (true) or the last one closed (false): the view stops and resumes
    /// drawing.
    void listUpdateBracketChanged(bool open);

private:
    /// Makes the rows appended inside a bracket known to the views, in one insertion.
    void PublishPendingRows();
    /// Sorts by the current column and direction; moves persistent indexes (selection, focus).
    void SortRows();
    /// Removes the rows whose send flag is clear in one pass; persistent indexes follow.
    void RemoveUncheckedRows();
    /// Moves every persistent index from its old row to newRow[old row] (-1: the row is gone).
    void MovePersistentRows(const std::vector<int>& newRow);

    std::vector<corvane::EventRow> m_rows;
    /// Rows [0, m_published) are known to the views; the rest were appended inside a bracket.
    std::size_t m_published = 0;
    RowSortKeys m_sortKeys;
    QString m_dateTimeCaption = QStringLiteral("Date/Time");
    int m_sortColumn = ColSend;
    Qt::SortOrder m_sortOrder = Qt::DescendingOrder;
    bool m_resortDue = false;
    int m_updateCount = 0;
};
