// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AddEvents.h"
#include "DateTime.h"
#include "DisplayTexts.h"
#include "EventRow.h"
#include "LogEvent.h"
#include "LogReader.h"
#include "RegionalSettings.h"
#include "ReportOptions.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

/// The zone bias at a moment, as GetZoneBiasAt gives it (minutes to add to local time to reach
/// UTC, divided by 1440).
using ZoneBiasAtSource = std::function<double(std::time_t)>;

/// What decides whether a log event gets a row and whether that row is ticked. The window reads
/// it once, when a read of logs starts, so the whole read is judged by one set of options.
struct LogLoadRules
{
    /// "Exclude NETBIOS NameService (port 137)": TCP and UDP events to port 137 get no row.
    bool toss137 = true;
    /// The Report Options' exclusions: a row they match loads unticked.
    ReportExclusions exclusions;
    /// "Skip TCP packets without SYN": a TCP row whose flags lack S loads unticked. ACK, RST or
    /// FIN packets alone are mostly late packets of the user's own connections.
    bool skipTcpWithoutSyn = true;
    /// The Last Event label read back (ReadInstantLabel; 0 when empty): a row whose instant is
    /// not after it was reported before, and loads unticked.
    TDateTime lastEvent = 0;
};

/// What a read of logs made of its events, for its status text.
struct LogLoadCounts
{
    std::uint64_t loaded = 0;            ///< rows made
    std::uint64_t alreadyReported = 0;   ///< rows unticked as not after Last Event
    std::uint64_t untickedByOptions = 0; ///< other rows unticked by the Report Options
    std::uint64_t tossed = 0;            ///< port-137 events that got no row
    std::uint64_t alreadyListed = 0;     ///< events the list already held, which got no row
    /// Events whose time lies outside the years 1 to 9999 (here or where they were logged), or
    /// whose offset is no real zone's (48 hours or more): no row can show them, so their lines
    /// count as skipped.
    std::uint64_t unplaceable = 0;
};

/// What makes each of the list's rows from logs alike to an event, copied from the rows in one
/// pass when a read starts (about 0.1 s for a million rows, most of it reading each row's block):
/// it reads the rows, so it is taken on the list's thread (or while nothing changes the list), and
/// it keeps no reference to them. The maker builds its lookup from it on its own thread.
class ListedLogEvents
{
public:
    ListedLogEvents() = default;
    explicit ListedLogEvents(std::span<const EventRow> listRows);

    std::size_t size() const { return m_ends.size(); }

private:
    friend class LogRowMaker;
    std::string m_keys;              ///< every row's key, side by side
    std::vector<std::size_t> m_ends; ///< where each key ends in m_keys
};

/// Makes the list's rows of log events, one event at a time.
///
/// A row's Date/Time text and instant are the event's instant in the user's own zone (this
/// computer's zone at that instant, as GetZoneBiasAt gives it), written as every row's display
/// date-time text, so rows from logs and from display lines sort, compare with Last Event and read
/// back together; the row keeps the event's own instant, offset, count and TCP flags for its
/// record. Rules, in order:
/// - a TCP or UDP event to port 137 gets no row while rules.toss137 is set;
/// - an event the list already held when the maker was made gets no row: a list row from a log
///   alike in instant (to the millisecond), addresses, ports, protocol and flags stands for one
///   such event, so a file read again adds nothing, and a file that holds a line twice, read after
///   one that held it once, adds it once. Alike events of one read are each their own event;
/// - a row whose instant is not after rules.lastEvent loads unticked (counted already reported);
///   no question is ever asked;
/// - otherwise a row the exclusions match (its source, or a TCP or UDP destination port), or a TCP
///   row without S in its flags while rules.skipTcpWithoutSyn is set, loads unticked (counted
///   unticked by Report Options).
///
/// Plain C++ that touches neither the list nor the window, so that a worker thread makes the rows
/// in batches and the window's thread only appends each batch to the list: as a reader's sink it
/// keeps the rows it makes until TakeRows. One maker serves one read, on one thread at a time.
/// GetZoneBiasAt's Error passes through.
class LogRowMaker final : public logs::LogEventSink
{
public:
    /// listed: the list's rows from logs as they stood when the read started. userZone gives the
    /// user's zone at a moment; it is asked about twice per hour of events, and for each event of
    /// an hour in which the zone changes its offset.
    LogRowMaker(ListedLogEvents listed, LogLoadRules rules, RegionalSettings settings,
                ZoneBiasAtSource userZone = &GetZoneBiasAt);
    /// The same with the list's rows, read here (see ListedLogEvents).
    LogRowMaker(std::span<const EventRow> listRows, LogLoadRules rules, RegionalSettings settings,
                ZoneBiasAtSource userZone = &GetZoneBiasAt);
    ~LogRowMaker() override;
    LogRowMaker(const LogRowMaker&) = delete;
    LogRowMaker& operator=(const LogRowMaker&) = delete;

    /// Appends the event's row to the batch, or nothing when the rules above give it none.
    void Add(const logs::LogEvent& event, std::vector<EventRow>& batch);
    /// The same for each event in turn.
    void Add(std::span<const logs::LogEvent> events, std::vector<EventRow>& batch);

    /// A reader's event: its row, if it gets one, is kept for TakeRows.
    void OnEvent(const logs::LogEvent& event) override { Add(event, m_rows); }
    /// The rows OnEvent made since the last call, in the events' order: a batch for the list.
    std::vector<EventRow> TakeRows() { return std::exchange(m_rows, {}); }

    const LogLoadCounts& counts() const { return m_counts; }

private:
    class ListedEvents;
    class UserZone;

    LogLoadRules m_rules;
    RegionalSettings m_settings;
    DisplayTexts m_displayTexts{m_settings};
    ListedLogEvents m_snapshot;             ///< until the first event, which builds m_listed from it
    std::unique_ptr<ListedEvents> m_listed; ///< the lookup, built on the maker's own thread
    std::unique_ptr<UserZone> m_userZone;
    std::string m_key; ///< the current event's key, its buffer kept from event to event
    std::vector<EventRow> m_rows;
    LogLoadCounts m_counts;
};

/// The status after a read of logs: "N Events Loaded", followed where they are not 0 by
/// ", S lines skipped", ", R already reported" and ", K unticked by Report Options".
/// skippedLines is the readers' count of lines that were no event; the maker's unplaceable events
/// are added to it.
std::string LogLoadStatus(const LogLoadCounts& counts, std::uint64_t skippedLines);

/// The zone that ends a report's subject. When the list holds rows and every one was read from a
/// log, each record carries its own offset and the subject takes this computer's offset at the
/// moment of sending (zoneBias, read now); otherwise the batch's subject zone as the last loading
/// pass of display lines set it (ZoneSuffixes::subject). Throws what zoneBias throws.
std::string SendSubjectZone(std::span<const EventRow> listRows, std::string_view batchSubjectZone,
                            const ZoneBiasSource& zoneBias = &GetZoneBias);

} // namespace corvane
