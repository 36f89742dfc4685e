// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AddEvents.h"

#include <optional>

class QWidget;

namespace corvane {

/// The main window's place on the screen, in screen pixels.
struct WindowBounds
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

/// Where the prompt's top-left corner goes: the window's centre. An axis whose coordinate would
/// be below 0 is not set (the box keeps its default place on that axis).
struct PromptPlacement
{
    std::optional<int> left;
    std::optional<int> top;
};
PromptPlacement PlacePrompt(const WindowBounds& window);

} // namespace corvane

/// The loading pass's question "Event is older then last sent event, keep it?" as a modal warning
/// box with the buttons, left to right, "&No", "OK", "N&o to All" and "Yes to &All". OK is the
/// default button (Enter), No answers Escape, and closing the box by its close box counts as OK.
/// The box's top-left corner goes to the placement on each axis that the placement sets.
corvane::OlderEventAnswer ShowOlderEventPrompt(QWidget* parent, const corvane::PromptPlacement& placement);
