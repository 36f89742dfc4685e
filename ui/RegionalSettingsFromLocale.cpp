// SPDX-License-Identifier: GPL-3.0-or-later
#include "RegionalSettingsFromLocale.h"

namespace {

// Turns a Qt locale into the program's regional settings, finding the time separator by skipping
// to the first run of hour letters in the short time pattern and taking the character after it.
QString timeSeparatorOf(const QString& timePattern)
{
    const auto isHourLetter = [](QChar c) { return c == u'h' || c == u'H'; };
    qsizetype after = 0;
    while (after < timePattern.size() && !isHourLetter(timePattern[after])) {
        ++after;
    }
    if (after == timePattern.size()) {
        return QStringLiteral(":");
    }
    while (after < timePattern.size() && isHourLetter(timePattern[after])) {
        ++after;
    }
    // In "HH.mm" the hour run ends at index 2, which gives "."; a letter or the pattern's end
    // there falls through to ":".
    if (after < timePattern.size() && !timePattern[after].isLetter()) {
        return timePattern.mid(after, 1);
    }
    return QStringLiteral(":");
}

} // namespace

corvane::RegionalSettings RegionalSettingsFromLocale(const QLocale& locale)
{
    if (locale.language() == QLocale::C) {
        return corvane::RegionalSettings::EnglishUnitedStates();
    }
    return corvane::RegionalSettings::FromShortDatePattern(
        locale.dateFormat(QLocale::ShortFormat).toStdString(),
        timeSeparatorOf(locale.timeFormat(QLocale::ShortFormat)).toStdString(),
        locale.decimalPoint().toStdString(), locale.groupSeparator().toStdString());
}
