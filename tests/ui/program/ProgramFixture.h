// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the program tests share: the real program started on a desktop of the test's own with a
// home folder of the test's own, the loopback mail server, and the settings store they both read.

#include "Desktop.h"
#include "LoopbackSmtp.h"
#include "ProgramHome.h"
#include "RegionalSettings.h"
#include "RegistryText.h"
#include "SettingsKeeper.h"
#include "StoredValues.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace program_test {

using corvane::StoredValue;
using corvane::test::Flag;
using corvane::test::Text;
using desktop::WaitUntil;

/// How long the test's own mail server lives at most: as long as the longest program test may run.
inline constexpr std::chrono::seconds kMailServerLifetime{200};

class RealProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        try {
            m_desktop = std::make_unique<desktop::Desktop>();
        } catch (const std::exception& failure) {
            FAIL() << "no desktop: " << failure.what();
        }
        NewHome();
    }

    /// A fresh home folder for the next run of the program (the test reads the store there too).
    void NewHome()
    {
        m_home = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(m_home->isValid());
        const QString home = m_home->path();
        m_environment =
            corvane::test::ProgramEnvironment(m_desktop->environment(), home, QStringLiteral("xcb"));
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        QDir().mkpath(home + QStringLiteral("/run"));
        QFile::setPermissions(home + QStringLiteral("/run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_folder = home + QStringLiteral("/.config/Corvane");
        m_file = m_folder + QStringLiteral("/settings.reg");
    }

    /// The settings as an earlier run left them. The password is plain text, as an older program
    /// stored it: every save protects it, so "Password"=hex: in the file shows that a save ran.
    static std::vector<StoredValue> BaseSettings()
    {
        return {
            Text("AuthorID", "4711"),
            Text("EmailServer", "mail.example.org"),
            Text("User", ""),
            Text("Password", "s3cret pass"),
            Text("EmailTo", "reports@dshield.example"),
            Text("EmailFrom", "reporter@example.org"),
            Flag("cc", false),
            Flag("NETBIOS-NS", true),
        };
    }

    void WriteSettings(const std::vector<StoredValue>& values)
    {
        ASSERT_TRUE(QDir().mkpath(m_folder));
        QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const std::string text = corvane::registry_text::Serialize(values);
        QFile file(m_file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }

    QByteArray SettingsText() const
    {
        QFile file(m_file);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    bool Saved() const { return SettingsText().contains("\"Password\"=hex:"); }

    corvane::SettingsFields Stored() const
    {
        corvane::SettingsFields fields;
        const std::vector<std::string> failures = corvane::SettingsKeeper::ForCurrentUser()->Load(
            fields, corvane::RegionalSettings::EnglishUnitedStates());
        for (const std::string& failure : failures) {
            ADD_FAILURE() << "stored settings: " << failure;
        }
        return fields;
    }

    void Start(QProcess& program, const QStringList& arguments = {})
    {
        program.setProcessEnvironment(m_environment);
        program.setStandardOutputFile(QProcess::nullDevice());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(CORVANE_BINARY), arguments);
        ASSERT_TRUE(program.waitForStarted(10000));
    }

    /// The program's main window, once it shows.
    std::optional<QString> MainWindow(const QProcess& program) const
    {
        return m_desktop->waitForWindow(program.processId(), QStringLiteral("^Fenwatch to Corvane$"));
    }

    /// Puts the text on the clipboard and chooses "Paste Events" in the list's context menu.
    bool Paste(const QProcess& program, const QString& window, const QByteArray& text)
    {
        const QString path = m_home->filePath(QStringLiteral("clipboard.txt"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            return false;
        }
        file.close();
        return PasteFile(program, window, path);
    }

    bool PasteFile(const QProcess& program, const QString& window, const QString& path)
    {
        m_desktop->setClipboardFile(path);
        // A right click in the list opens its menu, a window of its own without a title.
        m_desktop->click(window, 100, 250, 3);
        if (!m_desktop->waitForWindow(program.processId(), QStringLiteral("^$"), 10000)) {
            return false;
        }
        m_desktop->keys({QStringLiteral("Down"), QStringLiteral("Return")});
        return true;
    }

    /// Clicks Send (bottom right, left of Clear).
    void ClickSend(const QString& window) const
    {
        const QRect frame = m_desktop->geometry(window);
        m_desktop->click(window, frame.width() - 6 - 174 - 4 - 87, frame.height() - 20 - 31 + 3 + 12);
    }

    /// Waits at most `limitMs` for the program to end; kills it if it does not.
    static bool Ends(QProcess& program, int limitMs)
    {
        if (program.waitForFinished(limitMs)) {
            return true;
        }
        program.kill();
        program.waitForFinished(5000);
        return false;
    }

    static qint64 ResidentKb(qint64 pid)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("VmRSS:")) {
                    return line.mid(6).trimmed().split(' ').front().toLongLong();
                }
            }
        }
        return 0;
    }

    std::unique_ptr<desktop::Desktop> m_desktop;
    std::unique_ptr<QTemporaryDir> m_home;
    QProcessEnvironment m_environment;
    QString m_folder;
    QString m_file;
};

} // namespace program_test
