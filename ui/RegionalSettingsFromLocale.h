// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RegionalSettings.h"

#include <QLocale>

/// The regional settings of a locale: its short-date picture, the time separator of its short
/// time picture (the character after the hour letters), its decimal point and its group separator.
/// The C locale gives English (United States).
corvane::RegionalSettings RegionalSettingsFromLocale(const QLocale& locale);
