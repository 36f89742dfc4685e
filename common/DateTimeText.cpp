// SPDX-License-Identifier: GPL-3.0-or-later
#include "DateTimeText.h"

#include "Error.h"

#include <charconv>

namespace corvane {
namespace {

// Turns date-time values into text and back under regional settings. Writing decodes the value
// once and appends its fields to a string; reading moves one Reader cursor through the text, and
// TryTextToDateTime picks the date and time parts to expect, then combines them. ReadDate first
// tries the short-date picture and then a plain numeric form. The readers report failure by
// returning false and may leave the cursor moved, so a caller that wants another attempt must save
// the position and rewind. Only ReadDisplayDateTime, and ReadInstantLabel through it, turn a
// failure into an exception.
void AppendNumber(std::string& out, int value, int minDigits)
{
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // Pads with leading zeros but never shortens: 5 with minDigits 2 gives "05", and 2006 with
    // minDigits 2 stays "2006".
    for (auto digits = static_cast<int>(result.ptr - buffer); digits < minDigits; ++digits)
        out += '0';
    out.append(buffer, result.ptr);
}

void AppendShortDate(std::string& out, const CivilDateTime& t, const RegionalSettings& settings)
{
    const std::string_view pattern = settings.shortDatePattern;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        std::size_t run = 1;
        // Only the field letters form runs; any other character has a run of 1 and is copied as it
        // is. "M/d/yyyy" thus gives "3/14/2006", and "dd" gives "04" where "d" gives "4".
        while ((c == 'd' || c == 'M' || c == 'y') && i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        switch (c) {
        case 'd':
            AppendNumber(out, t.day, static_cast<int>(run));
            break;
        case 'M':
            AppendNumber(out, t.month, static_cast<int>(run));
            break;
        case 'y':
            // The year has at least four digits even for a "yy" picture, so the century survives a
            // read-back.
            AppendNumber(out, t.year, 4);
            break;
        default:
            out += c;
            break;
        }
        i += run;
    }
}

void AppendTime(std::string& out, const CivilDateTime& t, const RegionalSettings& settings)
{
    AppendNumber(out, t.hour, 2);
    out += settings.timeSeparator;
    AppendNumber(out, t.minute, 2);
    out += settings.timeSeparator;
    AppendNumber(out, t.second, 2);
}

// A small cursor over the text being read; nothing is copied.
class Reader
{
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    bool AtEnd() const { return m_pos == m_text.size(); }
    char Peek() const { return AtEnd() ? '\0' : m_text[m_pos]; }
    bool IsDigit() const { return !AtEnd() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9'; }

    void SkipBlanks()
    {
        while (!AtEnd() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t'))
            ++m_pos;
    }
    bool Accept(std::string_view s)
    {
        // An empty string counts as no match, so an empty separator in the settings is never taken
        // as found. On a mismatch the cursor stays where it was.
        if (s.empty() || m_text.substr(m_pos, s.size()) != s)
            return false;
        m_pos += s.size();
        return true;
    }
    // Reads 1 to maxDigits decimal digits; fails on none or on more.
    bool Number(int maxDigits, int& value, int& digits)
    {
        value = 0;
        digits = 0;
        while (IsDigit()) {
            // The limit also keeps value from overflowing. On failure the digits already read stay
            // consumed.
            if (++digits > maxDigits)
                return false;
            value = value * 10 + (m_text[m_pos] - '0');
            ++m_pos;
        }
        return digits > 0;
    }
    std::size_t Position() const { return m_pos; }
    void Rewind(std::size_t position) { m_pos = position; }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

int ExpandYear(int year, int digits)
{
    // The number of digits typed decides, not the value: "06" gives 2006 and "75" gives 1975, but
    // "0006" stays year 6.
    if (digits > 2)
        return year;
    return year < 50 ? 2000 + year : 1900 + year;
}

/// Matches literal text of the short-date picture: a blank in it stands for any number of
/// blanks, including none; every other character must be there as it is.
bool AcceptLiteral(Reader& in, std::string_view literal)
{
    for (const char c : literal) {
        if (c == ' ') {
            in.SkipBlanks();
        } else if (!in.Accept(std::string_view(&c, 1))) {
            return false;
        }
    }
    return true;
}

/// Reads a date written by the short-date picture itself, its literal text included. Text
/// before the first field and after the last is optional, so that the bare numeric form reads
/// too ("14.03.2006 г." and "14.03.2006" under Bulgarian settings).
bool ReadPictureDate(Reader& in, const RegionalSettings& settings, int& year, int& month, int& day)
{
    const std::string_view pattern = settings.shortDatePattern;
    int fields = 0;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == 'd' || c == 'M' || c == 'y') {
            // The length of the run does not matter for reading: "d" and "dd" both take one or two
            // digits.
            while (i < pattern.size() && pattern[i] == c) {
                ++i;
            }
            int value = 0, digits = 0;
            if (!in.Number(c == 'y' ? 4 : 2, value, digits)) {
                return false;
            }
            (c == 'd' ? day : c == 'M' ? month : year) = c == 'y' ? ExpandYear(value, digits) : value;
            ++fields;
            continue;
        }
        std::size_t end = i;
        while (end < pattern.size() && pattern[end] != 'd' && pattern[end] != 'M' && pattern[end] != 'y') {
            ++end;
        }
        const std::string_view literal = pattern.substr(i, end - i);
        const std::size_t before = in.Position();
        if (!AcceptLiteral(in, literal)) {
            // Between the first and the last field the literal is what separates the numbers, so
            // there it is required.
            if (fields > 0 && fields < 3) {
                return false;
            }
            // AcceptLiteral may have passed blanks before it failed. With a picture ending in "
            // г." and the text "14.03.2006 09:05", this gives back the blank that
            // TryTextToDateTime demands before the time.
            in.Rewind(before);
        }
        i = end;
    }
    // A picture without exactly three field runs never matches, which leaves the text to the
    // numeric form in ReadDate.
    return fields == 3;
}

bool ReadDate(Reader& in, const RegionalSettings& settings, TDateTime& result)
{
    {
        const std::size_t start = in.Position();
        int year = 0, month = 0, day = 0;
        if (ReadPictureDate(in, settings, year, month, day) && IsValidDate(year, month, day)) {
            result = EncodeDate(year, month, day);
            return true;
        }
        // Also reached when the picture matched but the date does not exist; the numeric form then
        // starts from the same place.
        in.Rewind(start);
    }

    int a = 0, b = 0, c = 0, da = 0, db = 0, dc = 0;
    if (!in.Number(4, a, da))
        return false;

    int year = 0, month = 0, day = 0;
    // The order of the tests matters: Peek leaves "/" and "-" unread for the branch below, while
    // Accept has already consumed the locale's separator.
    if (da == 4 && (in.Peek() == '/' || in.Peek() == '-' || in.Accept(settings.dateSeparator))) {
        // Year first: yyyy/mm/dd, yyyy-mm-dd, or the locale's own year-first form.
        std::string_view separator;
        if (in.Peek() == '/' || in.Peek() == '-') {
            separator = in.Peek() == '/' ? "/" : "-";
            in.Accept(separator);
        } else {
            separator = settings.dateSeparator;
        }
        in.SkipBlanks();
        // The second separator must equal the first: "2006-03/14" fails.
        if (!in.Number(2, b, db) || !in.Accept(separator))
            return false;
        in.SkipBlanks();
        if (!in.Number(2, c, dc))
            return false;
        year = a;
        month = b;
        day = c;
    } else {
        if (!in.Accept(settings.dateSeparator))
            return false;
        in.SkipBlanks();
        // Up to four digits are read in each place because the year's place depends on the order;
        // the switch then refuses a day or month of more than two. "3/4/2006" is March 4 for
        // MonthDayYear and April 3 for DayMonthYear.
        if (!in.Number(4, b, db) || !in.Accept(settings.dateSeparator))
            return false;
        in.SkipBlanks();
        if (!in.Number(4, c, dc))
            return false;
        switch (settings.dateOrder) {
        case DateOrder::MonthDayYear:
            if (da > 2 || db > 2)
                return false;
            month = a, day = b, year = ExpandYear(c, dc);
            break;
        case DateOrder::DayMonthYear:
            if (da > 2 || db > 2)
                return false;
            day = a, month = b, year = ExpandYear(c, dc);
            break;
        case DateOrder::YearMonthDay:
            if (db > 2 || dc > 2)
                return false;
            year = ExpandYear(a, da), month = b, day = c;
            break;
        }
    }
    // Some locales close the date with its separator ("2006. 03. 14.").
    in.Accept(settings.dateSeparator);
    // EncodeDate requires a valid date; this stops day 30 of month 2 as well as year 0.
    if (!IsValidDate(year, month, day))
        return false;
    result = EncodeDate(year, month, day);
    return true;
}

bool ReadTime(Reader& in, const RegionalSettings& settings, TDateTime& result)
{
    int hour = 0, minute = 0, second = 0, millisecond = 0, digits = 0;
    // One digit is enough for the hour and the minute: with ":" as separator, "9:5" reads as
    // 09:05.
    if (!in.Number(2, hour, digits) || !in.Accept(settings.timeSeparator) || !in.Number(2, minute, digits))
        return false;
    if (in.Accept(settings.timeSeparator)) {
        if (!in.Number(2, second, digits))
            return false;
        const auto beforeFraction = in.Position();
        if (in.Accept(settings.decimalSeparator) && in.IsDigit()) {
            // The digits are a count of milliseconds, not a decimal fraction: "750" is 750 ms and
            // "75" is 75 ms. The display text pads to three digits.
            if (!in.Number(3, millisecond, digits))
                return false;
        } else {
            // A separator without a digit after it is handed back, so the end check in
            // TryTextToDateTime sees it and refuses the text.
            in.Rewind(beforeFraction);
            // The display text writes a literal full stop before the milliseconds; where the
            // decimal separator is another character they are not read: whole seconds.
            if (settings.decimalSeparator != "." && in.Accept(".")) {
                if (!in.Number(3, millisecond, digits))
                    return false;
                millisecond = 0;
            }
        }
    }
    if (!IsValidTime(hour, minute, second, millisecond))
        return false;
    result = EncodeTime(hour, minute, second, millisecond);
    return true;
}

} // namespace

std::string FormatDisplayDateTime(TDateTime value, const RegionalSettings& settings)
{
    // Decoding rounds to the millisecond before any field is written, so a carry reaches the
    // minutes, hours and date together.
    const CivilDateTime t = DecodeDateTime(value);
    std::string out;
    out.reserve(32);
    AppendShortDate(out, t, settings);
    out += ' ';
    AppendTime(out, t, settings);
    out += '.';
    AppendNumber(out, t.millisecond, 3);
    return out;
}

std::string FormatZoneOffset(TDateTime magnitude)
{
    // The decoded time ignores the sign and whole days of the value, and seconds are dropped: 5.5
    // / 24 gives "05:30", and so does its negative.
    const CivilDateTime t = DecodeDateTime(magnitude);
    std::string out;
    AppendNumber(out, t.hour, 2);
    out += kWireTimeSeparator;
    AppendNumber(out, t.minute, 2);
    return out;
}

std::string FormatReportDateTime(TDateTime value)
{
    const CivilDateTime t = DecodeDateTime(value);
    std::string out;
    out.reserve(20);
    AppendNumber(out, t.year, 4);
    out += '-';
    AppendNumber(out, t.month, 2);
    out += '-';
    AppendNumber(out, t.day, 2);
    out += ' ';
    AppendNumber(out, t.hour, 2);
    out += kWireTimeSeparator;
    AppendNumber(out, t.minute, 2);
    out += kWireTimeSeparator;
    AppendNumber(out, t.second, 2);
    return out;
}

std::optional<TDateTime> TryTextToDateTime(std::string_view text, const RegionalSettings& settings,
                                           DateTimeForm form)
{
    Reader in(text);
    in.SkipBlanks();
    TDateTime date = 0;
    TDateTime time = 0;
    switch (form) {
    case DateTimeForm::DateAndTime:
        if (!ReadDate(in, settings, date))
            return std::nullopt;
        // Peek gives '\0' at the end of the text, so a date with no time after it fails here too.
        if (in.Peek() != ' ' && in.Peek() != '\t')
            return std::nullopt;
        in.SkipBlanks();
        if (!ReadTime(in, settings, time))
            return std::nullopt;
        break;
    case DateTimeForm::DateOnly:
        if (!ReadDate(in, settings, date))
            return std::nullopt;
        break;
    case DateTimeForm::TimeOnly:
        if (!ReadTime(in, settings, time))
            return std::nullopt;
        break;
    }
    in.SkipBlanks();
    // Leftover characters make the whole text unreadable, so a valid beginning is not enough.
    if (!in.AtEnd())
        return std::nullopt;
    // The part that was not asked for is still 0: DateOnly gives a whole number, and TimeOnly
    // gives just the fraction.
    return CombineDateTime(date, time);
}

TDateTime ReadDisplayDateTime(std::string_view text, const RegionalSettings& settings)
{
    if (const auto value = TryTextToDateTime(text, settings, DateTimeForm::DateAndTime))
        return *value;
    throw Error(FormatText(messages::kInvalidDateTime, {text}));
}

TDateTime ReadInstantLabel(std::string_view text, const RegionalSettings& settings)
{
    // Only a text of length zero gives 0; one of blanks alone goes on to ReadDisplayDateTime and
    // throws.
    return text.empty() ? 0.0 : ReadDisplayDateTime(text, settings);
}

} // namespace corvane
