// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsTable.h"

#include "SettingsMessages.h"

namespace corvane {
namespace {

using namespace policy;

/// The Report Options' own parse: what the dialog refuses is never taken from the store either.
std::vector<std::string> CheckOptions(const SettingsFields& fields)
{
    std::vector<std::string> texts;
    for (ReportOptionsProblem& problem : ParseReportOptions(fields.reportOptions).problems)
        texts.push_back(std::move(problem.text));
    return texts;
}

/// Whether a text has the form of an IANA time zone ID ("Europe/Berlin", "Etc/GMT+5", "UTC"):
/// parts of ASCII letters, digits, ".", "_", "-" and "+" between single slashes, none of them "."
/// or ".." or starting with "-". Whether such a zone exists is for the zone database to say.
bool IsZoneIdForm(std::string_view id)
{
    // The tz database's names stay far below this; a longer text is no name of it.
    constexpr std::size_t kLongestZoneId = 255;
    if (id.empty() || id.size() > kLongestZoneId)
        return false;
    for (std::size_t start = 0;;) {
        const std::size_t slash = id.find('/', start);
        const std::string_view part = id.substr(start, slash - start);
        if (part.empty() || part == "." || part == ".." || part.front() == '-')
            return false;
        for (const char c : part) {
            const bool letterOrDigit =
                (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
            if (!letterOrDigit && c != '.' && c != '_' && c != '-' && c != '+')
                return false;
        }
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

/// The log time zone: empty (the computer's zone) or a zone ID's form.
std::vector<std::string> CheckLogTimeZone(const SettingsFields& fields)
{
    if (fields.logTimeZone.empty() || IsZoneIdForm(fields.logTimeZone))
        return {};
    return {std::string(messages::kDamagedNotZone)};
}

// The ten values of the first versions, in their order, then the Report Options and the log
// options. A bad value among the ten ends the load (what follows keeps the prepared contents and
// stays as stored); a damaged option costs only itself.
constexpr SettingRow kRows[] = {
    {"AuthorID", StoredForm::Text, kSkipIfEmpty | kKeptIfUnread,
     [](SettingsFields& f) -> FieldRef { return &f.authorId; }},
    {kLastEventName, StoredForm::Instant, kSkipIfEmpty | kKeptIfUnread | kKeptWhileStoredEventNewer,
     [](SettingsFields& f) -> FieldRef { return &f.lastEvent; }},
    {"LastUpload", StoredForm::Instant, kSkipIfEmpty | kKeptIfUnread | kKeptWhileStoredEventNewer,
     [](SettingsFields& f) -> FieldRef { return &f.lastUpload; }},
    {"EmailServer", StoredForm::Text, kTrimmed | kKeptIfUnread,
     [](SettingsFields& f) -> FieldRef { return &f.emailServer; }},
    {"User", StoredForm::Text, kKeptIfUnread, [](SettingsFields& f) -> FieldRef { return &f.user; }},
    {"Password", StoredForm::Text, kProtected | kKeptIfUnread,
     [](SettingsFields& f) -> FieldRef { return &f.password; }},
    {"EmailTo", StoredForm::Text, kTrimmed | kKeptIfUnread,
     [](SettingsFields& f) -> FieldRef { return &f.emailTo; }},
    {"EmailFrom", StoredForm::Text, kTrimmed | kKeptIfUnread,
     [](SettingsFields& f) -> FieldRef { return &f.emailFrom; }},
    {"cc", StoredForm::Flag, kKeptIfUnread, [](SettingsFields& f) -> FieldRef { return &f.cc; }},
    {"NETBIOS-NS", StoredForm::Flag, kKeptIfUnread, [](SettingsFields& f) -> FieldRef { return &f.toss137; }},
    // "Never report these sources" and "... destination ports": the texts as typed, lines joined
    // with "\n"; "Mask my address in reports"; "Largest mail (MiB)".
    {"ReportSources", StoredForm::Text, kKeptIfUnread | kCopiedAsideIfDamaged,
     [](SettingsFields& f) -> FieldRef { return &f.reportOptions.sources; }, CheckOptions},
    {"ReportPorts", StoredForm::Text, kKeptIfUnread | kCopiedAsideIfDamaged,
     [](SettingsFields& f) -> FieldRef { return &f.reportOptions.ports; }, CheckOptions},
    {"MaskAddress", StoredForm::Flag, kKeptIfUnread | kCopiedAsideIfDamaged,
     [](SettingsFields& f) -> FieldRef { return &f.reportOptions.maskAddress; }, CheckOptions},
    {"LargestMail", StoredForm::Number, kKeptIfUnread | kCopiedAsideIfDamaged,
     [](SettingsFields& f) -> FieldRef { return &f.reportOptions.largestMailMiB; }, CheckOptions},
    // The reading of logs: "Time zone of logs without one" and "Skip TCP packets without SYN".
    {"LogTimeZone", StoredForm::Text, kKeptIfUnread | kCopiedAsideIfDamaged,
     [](SettingsFields& f) -> FieldRef { return &f.logTimeZone; }, CheckLogTimeZone},
    {"SkipTcpWithoutSyn", StoredForm::Flag, kKeptIfUnread | kCopiedAsideIfDamaged,
     [](SettingsFields& f) -> FieldRef { return &f.skipTcpWithoutSyn; }},
};

} // namespace

std::span<const SettingRow> SettingsTable()
{
    return kRows;
}

} // namespace corvane
