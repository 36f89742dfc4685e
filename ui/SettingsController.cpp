// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsController.h"

#include "SendReport.h"
#include "SettingsKeeper.h"
#include "SettingsPanel.h"
#include "StatusPanels.h"

#include <QTimer>
#include <utility>

SettingsController::SettingsController(SettingsPanel& panel, StatusPanels& status,
                                       corvane::SettingsKeeper& keeper, corvane::RegionalSettings regional,
                                       QObject* parent)
    : QObject(parent), m_panel(panel), m_status(status), m_keeper(keeper), m_regional(std::move(regional))
{
    // What is typed reaches the store a few seconds after the last keystroke, so that a crash or
    // a power cut loses at most those seconds. Only the user's own edits count: loading the
    // settings sets the fields without starting it.
    m_saveTimer = new QTimer(this);
    m_saveTimer->setObjectName(QStringLiteral("SettingsSaveTimer"));
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(kSaveDelayMs);
    connect(m_saveTimer, &QTimer::timeout, this, &SettingsController::saveNow);
    connect(&m_panel, &SettingsPanel::edited, m_saveTimer, qOverload<>(&QTimer::start));
}

std::vector<std::string> SettingsController::load()
{
    corvane::SettingsFields fields = storedFields();
    std::vector<std::string> failures;
    try {
        failures = m_keeper.Load(fields, m_regional);
    } catch (const std::exception& failure) {
        failures.emplace_back(failure.what());
    }
    m_loaded = true;
    m_panel.setFields(fields);
    m_logs = {fields.logTimeZone, fields.skipTcpWithoutSyn};
    m_reportOptions = fields.reportOptions;
    // The load parsed the options it left in the fields; their exclusions are taken from there.
    // Lists that cannot be used (which the load itself never takes) exclude nothing.
    const corvane::ParsedReportOptions& parsed = m_keeper.LoadedReportOptions();
    m_exclusions = parsed.exclusions.value_or(corvane::ReportExclusions{});
    if (!parsed.exclusions && !parsed.problems.empty()) {
        failures.push_back("Report Options: " + parsed.problems.front().text);
    }
    return failures;
}

std::vector<std::string> SettingsController::save()
{
    return store();
}

void SettingsController::saveNow()
{
    // Panel 0 keeps what the user did last (after a Send, its result: a save failure there would
    // read as a failed send, and the events would be sent again). The first failure stands in
    // panel 1 until a save succeeds; the saves that fail meanwhile change nothing there.
    const std::vector<std::string> failures = store();
    if (failures.empty()) {
        m_status.SetNoticeText(QString());
    } else if (m_status.noticeText().isEmpty()) {
        m_status.SetNoticeText(QStringLiteral("Settings not saved - ") +
                               QString::fromStdString(failures.front()));
    }
}

void SettingsController::choose(ReportOptionsDialog::Choice chosen)
{
    if (chosen.options == m_reportOptions && chosen.logs == m_logs) {
        return;
    }
    if (chosen.options != m_reportOptions) {
        m_reportOptions = std::move(chosen.options);
        m_exclusions = std::move(chosen.exclusions);
    }
    // Taken by the next read of logs.
    m_logs = std::move(chosen.logs);
    m_saveTimer->start();
}

std::unique_ptr<corvane::SendForm> SettingsController::reportForm(Login login) const
{
    const corvane::SettingsFields fields = m_panel.fields();
    auto form = std::make_unique<corvane::SendForm>();
    form->host = fields.emailServer;
    form->to = fields.emailTo;
    form->from = fields.emailFrom;
    form->cc = fields.cc;
    if (login == Login::With) {
        form->user = fields.user;
        // Copied, not moved: the fields wipe their own copy as they go.
        form->password.assign(fields.password);
    }
    form->authorId = fields.authorId;
    form->lastEventText = fields.lastEvent;
    form->largestMail = m_reportOptions.LargestMailOctets();
    form->maskAddress = m_reportOptions.maskAddress;
    return form;
}

corvane::SettingsFields SettingsController::storedFields() const
{
    corvane::SettingsFields fields = m_panel.fields();
    fields.reportOptions = m_reportOptions;
    fields.logTimeZone = m_logs.logTimeZone;
    fields.skipTcpWithoutSyn = m_logs.skipTcpWithoutSyn;
    return fields;
}

std::vector<std::string> SettingsController::store()
{
    // This save covers every edit so far.
    m_saveTimer->stop();
    // Until the load ran nothing was read, so nothing is written over.
    if (!m_loaded) {
        return {};
    }
    try {
        return m_keeper.Save(storedFields(), m_regional);
    } catch (const std::exception& failure) {
        return {failure.what()};
    }
}
