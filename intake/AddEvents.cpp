// SPDX-License-Identifier: GPL-3.0-or-later
#include "AddEvents.h"

#include "DateTimeText.h"
#include "DisplayTexts.h"
#include "Error.h"
#include "EventRow.h"
#include "ParseEventLine.h"

#include <cmath>
#include <string>

namespace corvane {
namespace {

constexpr std::string_view kUtcMarker = "UTC";
constexpr std::string_view kUtcCaption = "Date/Time (UTC)";
constexpr std::string_view kLocalCaption = "Date/Time";
constexpr std::string_view kUtcSubjectZone = " TZ + 00:00";
constexpr std::string_view kUtcRecordZone = " +00:00";
constexpr std::string_view kLoadingStatus = "Loading Events";
constexpr std::string_view kLoadedSuffix = " Events Loaded";
constexpr std::string_view kUntickedSuffix = " unticked by Report Options";
constexpr int kTossedPort = 137;

/// Keeps the list's update bracket balanced: a failing line must not leave the list unable to draw.
class ListUpdateBracket
{
public:
    explicit ListUpdateBracket(EventList& list) : m_list(list) { m_list.BeginListUpdate(); }

    ~ListUpdateBracket()
    {
        if (!m_open) {
            return;
        }
        // Only reached while a failure is already on its way to the caller; that failure is the one
        // the user must see, so a second one from closing the bracket is dropped.
        try {
            m_list.EndListUpdate();
        } catch (...) {
        }
    }

    ListUpdateBracket(const ListUpdateBracket&) = delete;
    ListUpdateBracket& operator=(const ListUpdateBracket&) = delete;

    void close()
    {
        m_open = false;
        m_list.EndListUpdate();
    }

private:
    EventList& m_list;
    bool m_open = true;
};

/// The row of an event, built where the list takes it (no move of the row on the hot path). It
/// keeps what sorting and Send need, read here once from what the parse already has, so neither
/// reads a text back later.
EventRow LoadedRow(const EventFields& fields, std::string_view dateTime, TDateTime instant, bool send,
                   const RegionalSettings& settings)
{
    EventRow row = EventRow::Loaded(
        {dateTime, fields.proto, fields.srcIp, fields.srcPort, fields.destIp, fields.destPort()}, instant,
        fields.destPortNumber, settings);
    if (!send) {
        row.setSend(false);
    }
    return row;
}

} // namespace

ZoneSuffixes LocalZoneSuffixes(double bias)
{
    // The sign is the one offsets are commonly written with (local time minus UTC), which is the
    // opposite of the bias: a zone west of Greenwich has a positive bias and a "-" offset. The
    // offset goes into the subject and every record, so it is written with ":" whatever the
    // desktop's time separator: the report service reads no other.
    const std::string magnitude = FormatZoneOffset(std::abs(bias));
    const char sign = bias > 0 ? '-' : '+';
    ZoneSuffixes zones;
    zones.subject = std::string(" TZ ") + sign + ' ' + magnitude;
    zones.record = std::string(" ") + sign + magnitude;
    return zones;
}

void AddEvents(std::span<const std::string_view> lines, LoadWindow& window, EventList& list,
               StatusSink& status, ZoneSuffixes& zones, const RegionalSettings& settings,
               const ZoneBiasSource& zoneBias)
{
    // Only the first line decides the batch's zone; each line still finds its own time marker.
    const std::string_view firstLine = lines.empty() ? std::string_view() : lines.front();
    if (firstLine.find(kUtcMarker) != std::string_view::npos) {
        list.SetDateTimeCaption(kUtcCaption);
        zones.subject = kUtcSubjectZone;
        zones.record = kUtcRecordZone;
    } else {
        // The caption changes before the zone is read, so a zone failure still leaves it right.
        list.SetDateTimeCaption(kLocalCaption);
        zones = LocalZoneSuffixes(zoneBias());
    }

    bool noToAll = false;
    bool yesToAll = false;
    const TDateTime lastSent = ReadInstantLabel(window.LastEventText(), settings);

    ListUpdateBracket bracket(list);
    status.ShowGauge();
    status.SetGaugePosition(0);
    status.SetStatusText(kLoadingStatus);

    // A copy, so the whole block is judged by one set of options whatever the prompt lets happen.
    const ReportExclusions exclusions = window.Exclusions();
    const bool excluding = !exclusions.empty();

    long long loaded = 0;
    long long unticked = 0;
    DisplayTexts displayTexts(settings);
    const std::size_t count = lines.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view line = lines[i];
        const TDateTime instant = ParseEventLine::InstantStep(line, settings);
        const bool older = instant <= lastSent;
        if (!(older && noToAll)) {
            const EventFields fields = ParseEventLine::FieldStep(line);
            const bool tossed = fields.destPortNumber == kTossedPort && window.Toss137Checked();
            if (!tossed) {
                // An excluded event stays in the list, unticked, so the user sees what was held back.
                const bool excluded =
                    excluding && (exclusions.ExcludesSource(fields.srcIp) ||
                                  (fields.destPortNumber && exclusions.ExcludesPort(*fields.destPortNumber)));
                if (excluded) {
                    list.AppendRow(LoadedRow(fields, displayTexts.Of(instant), instant, false, settings));
                    ++unticked;
                } else {
                    list.AppendRow(LoadedRow(fields, displayTexts.Of(instant), instant, true, settings));
                }
                ++loaded;
                if (older && !yesToAll) {
                    // The bracket defers any re-sort, so the row just appended is still the last one.
                    switch (window.AskKeepOlderEvent()) {
                    case OlderEventAnswer::No:
                        list.RemoveRow(list.RowCount() - 1);
                        --loaded;
                        unticked -= excluded ? 1 : 0;
                        break;
                    case OlderEventAnswer::NoToAll:
                        noToAll = true;
                        list.RemoveRow(list.RowCount() - 1);
                        --loaded;
                        unticked -= excluded ? 1 : 0;
                        break;
                    case OlderEventAnswer::YesToAll:
                        yesToAll = true;
                        break;
                    case OlderEventAnswer::Ok:
                        break;
                    }
                }
            }
        }
        status.SetGaugePosition(static_cast<unsigned>((i + 1) * 100 / count));
    }

    list.ResortList();
    bracket.close();
    status.SetGaugePosition(100);
    std::string loadedText = std::to_string(loaded) + std::string(kLoadedSuffix);
    if (unticked > 0) {
        loadedText += ", " + std::to_string(unticked) + std::string(kUntickedSuffix);
    }
    status.SetStatusText(loadedText);
    status.HideGauge();
}

bool IsDisplayBlock(std::span<const std::string_view> lines, const RegionalSettings& settings)
{
    for (const std::string_view line : lines) {
        if (line.find_first_not_of(" \t") == std::string_view::npos) {
            continue;
        }
        return ParseEventLine::ReadsAsDisplayLine(line, settings);
    }
    return false;
}

} // namespace corvane
