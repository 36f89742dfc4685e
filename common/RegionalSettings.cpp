// SPDX-License-Identifier: GPL-3.0-or-later
#include "RegionalSettings.h"

#include <algorithm>
#include <vector>

namespace corvane {

namespace {

bool IsFieldLetter(char c)
{
    return c == 'd' || c == 'M' || c == 'y';
}

/// One piece of a short-date picture: a field (letter and run length) or literal text.
struct PicturePiece
{
    char field = 0; ///< d, M or y; 0 for literal text
    std::size_t run = 0;
    std::string literal;
};

/// Splits a picture into fields and literal text, quotes removed; adjacent literals are merged.
std::vector<PicturePiece> SplitPicture(std::string_view pattern)
{
    std::vector<PicturePiece> pieces;
    const auto addLiteral = [&pieces](std::string_view text) {
        if (text.empty()) {
            return;
        }
        if (pieces.empty() || pieces.back().field != 0) {
            pieces.emplace_back();
        }
        pieces.back().literal += text;
    };
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (IsFieldLetter(c)) {
            std::size_t run = 1;
            while (i + run < pattern.size() && pattern[i + run] == c) {
                ++run;
            }
            pieces.push_back({c, run, {}});
            i += run;
        } else if (c == '\'') {
            const auto end = pattern.find('\'', i + 1);
            const auto literal =
                pattern.substr(i + 1, (end == std::string_view::npos ? pattern.size() : end) - i - 1);
            // Field letters inside the literal would read as fields when the picture is used.
            if (std::none_of(literal.begin(), literal.end(), IsFieldLetter)) {
                addLiteral(literal);
            }
            i = end == std::string_view::npos ? pattern.size() : end + 1;
        } else {
            addLiteral(pattern.substr(i, 1));
            ++i;
        }
    }
    return pieces;
}

} // namespace

RegionalSettings RegionalSettings::FromShortDatePattern(std::string_view pattern, std::string timeSeparator,
                                                        std::string decimalSeparator,
                                                        std::string thousandsSeparator)
{
    RegionalSettings result;
    result.timeSeparator = std::move(timeSeparator);
    result.decimalSeparator = std::move(decimalSeparator);
    result.thousandsSeparator = std::move(thousandsSeparator);

    std::vector<PicturePiece> pieces = SplitPicture(pattern);
    std::vector<char> fields;
    std::vector<std::size_t> fieldAt;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].field != 0) {
            fields.push_back(pieces[i].field);
            fieldAt.push_back(i);
        }
    }
    const bool oneOfEach = fields.size() == 3 && std::count(fields.begin(), fields.end(), 'd') == 1 &&
                           std::count(fields.begin(), fields.end(), 'M') == 1;

    result.dateOrder = DateOrder::MonthDayYear;
    if (!fields.empty() && fields.front() == 'y') {
        result.dateOrder = DateOrder::YearMonthDay;
    } else if (!fields.empty() && fields.front() == 'd') {
        result.dateOrder = DateOrder::DayMonthYear;
    }

    // The fields must stand apart to be read back; "yyyyMMdd" and pictures without one field of
    // each kind take the plain form of their order.
    const bool usable = oneOfEach && fieldAt[1] == fieldAt[0] + 2 && fieldAt[2] == fieldAt[1] + 2;
    if (!usable) {
        return FromShortDatePattern(result.dateOrder == DateOrder::DayMonthYear ? "d/M/yyyy" : "M/d/yyyy",
                                    std::move(result.timeSeparator), std::move(result.decimalSeparator),
                                    std::move(result.thousandsSeparator));
    }

    // A date is recognised by its separator standing between both pairs of fields, so two
    // different separators become the first one.
    const std::string separator = pieces[fieldAt[0] + 1].literal;
    pieces[fieldAt[1] + 1].literal = separator;
    for (const PicturePiece& piece : pieces) {
        switch (piece.field) {
        case 'y':
            result.shortDatePattern += "yyyy";
            break;
        case 'd':
        case 'M':
            result.shortDatePattern.append(std::min<std::size_t>(piece.run, 2), piece.field);
            break;
        default:
            result.shortDatePattern += piece.literal;
            break;
        }
    }
    for (const char c : separator) {
        if (c != ' ') {
            result.dateSeparator += c;
        }
    }
    if (result.dateSeparator.empty()) {
        result.dateSeparator.assign(1, ' '); // assign(): GCC 12 warns falsely on = " "
    }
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
