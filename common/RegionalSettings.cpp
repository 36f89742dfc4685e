#include "RegionalSettings.h"

#include <algorithm>
#include <vector>

namespace corvane {

RegionalSettings RegionalSettings::FromShortDatePattern(std::string_view pattern, std::string timeSeparator,
                                                        std::string decimalSeparator,
                                                        std::string thousandsSeparator)
{
    RegionalSettings result;
    result.timeSeparator = std::move(timeSeparator);
    result.decimalSeparator = std::move(decimalSeparator);
    result.thousandsSeparator = std::move(thousandsSeparator);

    std::vector<char> fields;
    std::string firstLiteral; // the text between the first two fields
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == 'd' || c == 'M' || c == 'y') {
            std::size_t run = 1;
            while (i + run < pattern.size() && pattern[i + run] == c)
                ++run;
            fields.push_back(c);
            // A two-digit year does not read back across centuries: always write four.
            if (c == 'y')
                result.shortDatePattern += "yyyy";
            else
                result.shortDatePattern.append(std::min<std::size_t>(run, 2), c);
            i += run;
        } else if (c == '\'') {
            // Quoted literal text: copied without its quotes.
            const auto end = pattern.find('\'', i + 1);
            const auto literal =
                pattern.substr(i + 1, (end == std::string_view::npos ? pattern.size() : end) - i - 1);
            result.shortDatePattern += literal;
            if (fields.size() == 1)
                firstLiteral += literal;
            i = end == std::string_view::npos ? pattern.size() : end + 1;
        } else {
            result.shortDatePattern += c;
            if (fields.size() == 1)
                firstLiteral += c;
            ++i;
        }
    }

    for (const char c : firstLiteral)
        if (c != ' ')
            result.dateSeparator += c;
    if (result.dateSeparator.empty())
        result.dateSeparator.assign(1, '/'); // assign(): GCC 12 warns falsely on = "/"

    result.dateOrder = DateOrder::MonthDayYear;
    if (!fields.empty() && fields.front() == 'y')
        result.dateOrder = DateOrder::YearMonthDay;
    else if (!fields.empty() && fields.front() == 'd')
        result.dateOrder = DateOrder::DayMonthYear;
    if (fields.size() != 3)
        result.shortDatePattern.assign(result.dateOrder == DateOrder::DayMonthYear
                                           ? std::string_view("d/M/yyyy")
                                           : std::string_view("M/d/yyyy"));
    return result;
}

RegionalSettings RegionalSettings::EnglishUnitedStates()
{
    return FromShortDatePattern("M/d/yyyy", ":", ".", ",");
}

RegionalSettings RegionalSettings::German()
{
    return FromShortDatePattern("dd.MM.yyyy", ":", ",", ".");
}

} // namespace corvane
