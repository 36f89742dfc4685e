// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EventListModel.h"
#include "EventListView.h"
#include "HelperProcess.h"
#include "MainWindow.h"
#include "StatusPanels.h"
#include "TestHome.h"
#include "WindowControls.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

/// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace robustness {

/// One Fenwatch line in UTC on 14 March 2006, `second` seconds after 09:00:00 (and `second` % 1000
/// milliseconds), a TCP event.
inline std::string UtcLine(int second, int destPort = 80)
{
    char buffer[160];
    std::snprintf(buffer, sizeof buffer,
                  "3/14/2006 %02d:%02d:%02d.%03d UTC  -  (TCP) 192.0.2.10 : 4321  >>>  198.51.100.7 : %d",
                  9 + second / 3600, second / 60 % 60, second % 60, second % 1000, destPort);
    return buffer;
}

/// The real window under English (United States) settings, in a home folder of the test's own.
/// The desktop's keyring stays out of it (no session bus): the settings' key goes to a file there.
class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        WindowServices services = m_home.services();
        // No question box may wait for an answer nobody gives.
        services.questionBox = [](QWidget*, const corvane::PromptPlacement&) {
            return corvane::OlderEventAnswer::Ok;
        };
        form = std::make_unique<MainWindow>(corvane::RegionalSettings::EnglishUnitedStates(),
                                            std::move(services));
        form->LoadSettings();
        form->show();
        Show();
    }

    void TearDown() override
    {
        if (form) {
            form->close();
        }
        form.reset();
    }

    EventListModel& model() const { return *form->model(); }
    QString status() const { return Control<StatusPanels>(*form, "StatusBar")->statusText(); }

    /// Lets the window finish what the last handler started and draws it.
    void Show()
    {
        QCoreApplication::processEvents();
        Control<EventListView>(*form, "lvEvents")->viewport()->repaint();
        Control<StatusPanels>(*form, "StatusBar")->repaint();
        QCoreApplication::processEvents();
    }

    /// Loads lines through the window's own loading; returns the status text it leaves.
    QString Load(const std::vector<std::string>& lines)
    {
        std::vector<std::string_view> views(lines.begin(), lines.end());
        try {
            form->AddEvents(views);
        } catch (const std::exception& failure) {
            return QStringLiteral("Error - ") + QString::fromUtf8(failure.what());
        }
        Show();
        return status();
    }

    /// The list is still usable: no update bracket left open, no gauge left behind, and a good
    /// batch loads, shows and sorts as usual.
    void ExpectUsable()
    {
        EXPECT_FALSE(model().isUpdating());
        EXPECT_FALSE(Control<StatusPanels>(*form, "StatusBar")->isGaugeVisible());
        const std::size_t before = model().rows().size();
        EXPECT_EQ(Load({UtcLine(1), UtcLine(2)}), QStringLiteral("2 Events Loaded"));
        EXPECT_EQ(model().rows().size(), before + 2);
        EXPECT_EQ(Control<EventListView>(*form, "lvEvents")->model()->rowCount(),
                  static_cast<int>(before + 2));
        model().ClickHeader(EventListModel::ColDestIp);
        Show();
        EXPECT_FALSE(model().isUpdating());
    }

    std::unique_ptr<MainWindow> form;

private:
    corvane::test::TestHome m_home;
};

} // namespace robustness
