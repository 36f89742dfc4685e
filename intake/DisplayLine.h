// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EventRow.h"

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace corvane {

/// The event line that Fenwatch's display shows for a row, so that a copied row pastes back as
/// the same row: loading the line gives the row's six texts again (its instant, and so its
/// Date/Time text, under the settings the row was loaded with). `utc` says that the row's time is
/// UTC (the list's Date/Time caption says so): the line then carries the "UTC" marker. The line
/// has no line break.
///
/// A TCP or UDP line reads "<time>[ UTC]  -  (<proto>) <src ip> :<src port>  >>>  <dest ip> :
/// <dest port>" (the source port text keeps the blank it was cut with); any other protocol's line
/// puts its two port texts into the token before the source, "<first:second> ", and writes no
/// token where the row has none (both texts a single blank).
std::string FormatDisplayLine(const EventRow& row, bool utc);

/// The rows at the given indices (each below rows.size()) as display lines, each ended by a line
/// feed, in the order of the rows and each once however often it is named: what "Copy Events"
/// puts on the clipboard, which pastes back as the same rows.
std::string FormatDisplayLines(std::span<const EventRow> rows, std::vector<std::size_t> indices, bool utc);

} // namespace corvane
