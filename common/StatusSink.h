// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace corvane {

/// The status operations of the window's status bar. Each takes effect on screen at once, while
/// the calling handler still runs.
class StatusSink
{
public:
    virtual ~StatusSink() = default;
    /// Panel 0 shows the text.
    virtual void SetStatusText(std::string_view text) = 0;
    /// Panel 1 becomes the percent gauge; the position keeps its last value.
    virtual void ShowGauge() = 0;
    /// Sets the gauge position, 0 to 100.
    virtual void SetGaugePosition(unsigned position) = 0;
    /// Panel 1 becomes plain and empty.
    virtual void HideGauge() = 0;
};

} // namespace corvane
