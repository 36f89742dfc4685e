// SPDX-License-Identifier: GPL-3.0-or-later
// The zone database through QTimeZone: the system's tz database on Linux, the ICU or Windows data
// elsewhere.
#include "QtZoneRules.h"

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>
#include <algorithm>

namespace corvane::logs {

namespace {

class QtZoneRules final : public ZoneRules
{
public:
    explicit QtZoneRules(QTimeZone zone) : m_zone(std::move(zone)) {}

    ZoneSpan SpanAt(std::int64_t utcSeconds) const override
    {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(utcSeconds, QTimeZone::utc());
        ZoneSpan span{m_zone.offsetFromUtc(at), INT64_MIN, INT64_MAX};
        if (!m_zone.hasTransitions()) {
            return span;
        }
        // The change at or before the instant (the search looks strictly before its argument, so
        // one millisecond later), and the first one after it.
        const QTimeZone::OffsetData previous = m_zone.previousTransition(at.addMSecs(1));
        if (previous.atUtc.isValid()) {
            span.from = previous.atUtc.toSecsSinceEpoch();
        }
        const QTimeZone::OffsetData next = m_zone.nextTransition(at);
        if (next.atUtc.isValid()) {
            span.until = next.atUtc.toSecsSinceEpoch();
        }
        // A database that answers out of order must not make an empty span: the instant itself is
        // then all the span holds.
        if (span.from > utcSeconds || span.until <= utcSeconds) {
            span.from = utcSeconds;
            span.until = utcSeconds + 1;
        }
        return span;
    }

private:
    QTimeZone m_zone;
};

} // namespace

std::unique_ptr<ZoneRules> MakeZoneRules(std::string_view ianaId)
{
    const QByteArray id(ianaId.data(), static_cast<qsizetype>(ianaId.size()));
    if (id.isEmpty() || !QTimeZone::isTimeZoneIdAvailable(id)) {
        return nullptr;
    }
    QTimeZone zone(id);
    if (!zone.isValid()) {
        return nullptr;
    }
    return std::make_unique<QtZoneRules>(std::move(zone));
}

std::unique_ptr<ZoneRules> MakeSystemZoneRules()
{
    return std::make_unique<QtZoneRules>(QTimeZone::systemTimeZone());
}

std::vector<std::string> AvailableZoneIds()
{
    std::vector<std::string> ids;
    for (const QByteArray& id : QTimeZone::availableTimeZoneIds()) {
        ids.push_back(id.toStdString());
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

std::string SystemZoneId()
{
    const QByteArray id = QTimeZone::systemTimeZoneId();
    return id.isEmpty() ? std::string("UTC") : id.toStdString();
}

} // namespace corvane::logs
