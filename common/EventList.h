// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EventRow.h"

#include <cstddef>
#include <string_view>

namespace corvane {

/// The event list as the loading pass changes it.
class EventList
{
public:
    virtual ~EventList() = default;

    virtual std::size_t RowCount() const = 0;
    /// Appends a row at the bottom.
    virtual void AppendRow(EventRow row) = 0;
    /// Removes the row at an index (0 = top row in the current order).
    virtual void RemoveRow(std::size_t index) = 0;
    /// Sets the caption of the Date/Time column (the second column, after "Send").
    virtual void SetDateTimeCaption(std::string_view caption) = 0;

    /// Opens a counted update bracket; the list does not draw while one is open.
    virtual void BeginListUpdate() = 0;
    /// Closes a bracket; when the last one closes, a due re-sort runs and the list draws once.
    virtual void EndListUpdate() = 0;
    /// Asks for a re-sort by the current column and direction: at once when no bracket is open,
    /// else when the last bracket closes.
    virtual void ResortList() = 0;
};

} // namespace corvane
