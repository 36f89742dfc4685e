// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EventListModel.h"
#include "EventRow.h"
#include "FakePeer.h"
#include "RegionalSettings.h"
#include "StatusSink.h"

#include <QLocale>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

using Texts = std::array<std::string_view, corvane::kFieldCount>;

inline corvane::EventRow MakeRow(bool send, const Texts& texts)
{
    return corvane::EventRow(send, texts);
}

/// A row whose texts are all `text` but for the given column (1..6), which holds `cell`.
inline corvane::EventRow RowWithCell(int column, std::string_view cell, bool send = true)
{
    Texts texts{"1/1/2007 00:00:00.000", "TCP", "10.0.0.1", "1024", "10.0.0.2", "80"};
    texts[static_cast<std::size_t>(column - 1)] = cell;
    return corvane::EventRow(send, texts);
}

inline std::unique_ptr<EventListModel> MakeUsModel()
{
    auto model = std::make_unique<EventListModel>(corvane::RegionalSettings::EnglishUnitedStates());
    model->SetCollationLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    return model;
}

/// The texts of one column, top row first.
inline std::vector<std::string> ColumnTexts(const EventListModel& model, int column)
{
    std::vector<std::string> texts;
    for (const corvane::EventRow& row : model.rows()) {
        texts.emplace_back(row.text(static_cast<corvane::Field>(column - 1)));
    }
    return texts;
}

inline std::vector<bool> SendFlags(const EventListModel& model)
{
    std::vector<bool> flags;
    for (const corvane::EventRow& row : model.rows()) {
        flags.push_back(row.send());
    }
    return flags;
}

/// The status operations in the order they come: "text:...", "show", "gauge:N", "hide".
using corvane::test::RecordingStatus;

} // namespace testsupport
