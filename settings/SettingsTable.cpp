// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsTable.h"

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

// The ten values of the first versions, in their order, then the Report Options. A bad value
// among the ten ends the load (what follows keeps the prepared contents and stays as stored);
// a damaged option costs only itself.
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
};

} // namespace

std::span<const SettingRow> SettingsTable()
{
    return kRows;
}

} // namespace corvane
