// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AddEvents.h"

class QWidget;

/// The loading pass's question "Event is older then last sent event, keep it?" as a modal warning
/// box with the buttons, left to right, "&No", "OK", "N&o to All" and "Yes to &All". OK is the
/// default button (Enter), No answers Escape, and closing the box by its close box counts as OK.
/// The box's top-left corner goes to the placement on each axis that the placement sets.
corvane::OlderEventAnswer ShowOlderEventPrompt(QWidget* parent, const corvane::PromptPlacement& placement);
