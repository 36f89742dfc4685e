// SPDX-License-Identifier: GPL-3.0-or-later
// The real program killed (SIGKILL) in the middle of saving its settings, over and over: the
// settings file is always the old one or the new one, whole and readable, and nothing stored is
// lost, the protected password included.
#include "DateTime.h"
#include "ProcessSignals.h"
#include "ProgramHome.h"
#include "RegionalSettings.h"
#include "RegistryText.h"
#include "SettingsKeeper.h"
#include "StoredValues.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <sys/types.h>

namespace {

using corvane::StoredValue;
using corvane::ValueType;

using corvane::test::Flag;
using corvane::test::Instant;
using corvane::test::Text;

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SettingsUnderKill : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        const QString home = m_home.path();
        m_environment = corvane::test::ProgramEnvironment(QProcessEnvironment::systemEnvironment(), home,
                                                          QStringLiteral("offscreen"));

        m_folder = home + QStringLiteral("/.config/Corvane");
        m_file = m_folder + QStringLiteral("/settings.reg");
        ASSERT_TRUE(QDir().mkpath(m_folder));
        QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The password is stored as plain text here, as an older program left it; every save
        // protects it afresh (a new nonce), so each save writes new bytes.
        const std::string text = corvane::registry_text::Serialize({
            Text("AuthorID", "4711"),
            Instant("LastEvent", corvane::EncodeDate(2006, 3, 14) + corvane::EncodeTime(9, 5, 31, 750)),
            Instant("LastUpload", corvane::EncodeDate(2006, 3, 14) + corvane::EncodeTime(10, 0, 0, 0)),
            Text("EmailServer", "mail.example.org:587"),
            Text("User", "reporter"),
            Text("Password", "s3cret pass"),
            Text("EmailTo", "reports@dshield.example"),
            Text("EmailFrom", "reporter@example.org"),
            Flag("cc", true),
            Flag("NETBIOS-NS", false),
        });
        QFile file(m_file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }

    /// Starts the program and waits (bounded) until it handles SIGTERM, that is its window is up.
    void Start(QProcess& program)
    {
        program.setProcessEnvironment(m_environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(CORVANE_BINARY), {});
        ASSERT_TRUE(program.waitForStarted(10000));
        QElapsedTimer clock;
        clock.start();
        while (!CatchesSignal(program.processId(), SIGTERM) && clock.elapsed() < 10000) {
            QThread::msleep(5);
        }
        ASSERT_TRUE(CatchesSignal(program.processId(), SIGTERM))
            << "the program never set up its signal handling";
    }

    /// The file is whole and holds everything that was stored, the password still readable.
    void ExpectSound(const QByteArray& contents, const std::string& when)
    {
        ASSERT_FALSE(contents.isEmpty()) << when << ": the settings file is gone or empty";
        std::vector<StoredValue> values;
        try {
            values = corvane::registry_text::Parse(std::string_view(contents.constData(), contents.size()));
        } catch (const std::exception& failure) {
            FAIL() << when << ": torn settings file (" << failure.what() << "):\n" << contents.toStdString();
        }
        EXPECT_EQ(values.size(), 16u) << when; // the ten, the four Report Options and the two log options

        corvane::SettingsFields fields;
        const std::vector<std::string> failures = corvane::SettingsKeeper::ForCurrentUser()->Load(
            fields, corvane::RegionalSettings::EnglishUnitedStates());
        EXPECT_TRUE(failures.empty()) << when << ": " << (failures.empty() ? "" : failures.front());
        EXPECT_EQ(fields.authorId, "4711") << when;
        EXPECT_EQ(fields.lastEvent, "3/14/2006 09:05:31.750") << when;
        EXPECT_EQ(fields.lastUpload, "3/14/2006 10:00:00.000") << when;
        EXPECT_EQ(fields.emailServer, "mail.example.org:587") << when;
        EXPECT_EQ(fields.user, "reporter") << when;
        EXPECT_EQ(fields.password, "s3cret pass") << when;
        EXPECT_EQ(fields.emailTo, "reports@dshield.example") << when;
        EXPECT_EQ(fields.emailFrom, "reporter@example.org") << when;
        EXPECT_TRUE(fields.cc) << when;
        EXPECT_FALSE(fields.toss137) << when;
    }

    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
    QString m_folder;
    QString m_file;
};

TEST_F(SettingsUnderKill, FileIsAlwaysTheOldOrTheNewOne)
{
    // A normal end first: how long a SIGTERM takes to close, save and exit, so that the kills
    // below land before, inside and after the save.
    qint64 closeNs = 0;
    {
        QProcess program;
        Start(program);
        QElapsedTimer clock;
        clock.start();
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        ASSERT_TRUE(program.waitForFinished(15000)) << "the program did not end on SIGTERM";
        closeNs = clock.nsecsElapsed();
        ASSERT_EQ(program.exitStatus(), QProcess::NormalExit);
    }
    const QByteArray saved = ReadAll(m_file);
    ExpectSound(saved, "after a normal end");
    EXPECT_TRUE(saved.contains("\"Password\"=hex:")) << "the password is not stored protected";

    std::mt19937 random(4711);
    std::uniform_int_distribution<qint64> delayNs(0, closeNs + closeNs / 4);
    int unchanged = 0;
    int replaced = 0;
    int midSave = 0;
    QElapsedTimer total;
    total.start();
    int iteration = 0;
    for (; iteration < 30 && total.elapsed() < 30000; ++iteration) {
        const QByteArray before = ReadAll(m_file);
        const QStringList filesBefore = QDir(m_folder).entryList(QDir::Files | QDir::Hidden);
        QProcess program;
        Start(program);
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        qint64 delay = 0;
        if (iteration % 2 == 0) {
            // At a random moment around the save.
            delay = delayNs(random);
            QThread::usleep(static_cast<unsigned long>(delay / 1000));
        } else {
            // The moment the save's temporary file shows up: the new contents are being written.
            QElapsedTimer watch;
            watch.start();
            while (watch.elapsed() < 5000 && program.state() == QProcess::Running) {
                const QStringList files = QDir(m_folder).entryList(QDir::Files | QDir::Hidden);
                if (std::any_of(files.begin(), files.end(), [&](const QString& name) {
                        return name.startsWith(QStringLiteral("settings.reg.")) &&
                               name != QStringLiteral("settings.reg.lock") && !filesBefore.contains(name);
                    })) {
                    ++midSave;
                    break;
                }
            }
            delay = watch.nsecsElapsed();
        }
        ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
        ASSERT_TRUE(program.waitForFinished(10000));

        const QByteArray after = ReadAll(m_file);
        const std::string when =
            "kill " + std::to_string(iteration) + " after " + std::to_string(delay / 1000) + " us";
        ExpectSound(after, when);
        if (HasFailure()) {
            break;
        }
        (after == before ? unchanged : replaced) += 1;
    }
    EXPECT_GE(iteration, 10) << "too few kills in the time allowed";

    // Nothing was taken for damaged and set aside; what a kill leaves behind is at most a
    // temporary file of the save it interrupted.
    const QStringList leftovers = QDir(m_folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : leftovers) {
        EXPECT_FALSE(name.contains(QStringLiteral("damaged"))) << name.toStdString();
    }
    // The next save that completes clears those temporary files: each holds a full copy.
    {
        QProcess program;
        Start(program);
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        ASSERT_TRUE(program.waitForFinished(15000));
    }
    ExpectSound(ReadAll(m_file), "after the last normal end");
    const QStringList remaining = QDir(m_folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : remaining) {
        EXPECT_TRUE(name == QStringLiteral("settings.reg") || name == QStringLiteral("settings.reg.lock"))
            << name.toStdString();
    }
    RecordProperty("kills", iteration);
    RecordProperty("unchanged", unchanged);
    RecordProperty("replaced", replaced);
    RecordProperty("killed_while_writing", midSave);
    RecordProperty("files", leftovers.join(QLatin1Char(' ')).toStdString());
    std::printf("%d kills (%d while the new file was being written): %d left the old file, %d the new one; "
                "close takes %lld us; files: %s\n",
                iteration, midSave, unchanged, replaced, static_cast<long long>(closeNs / 1000),
                leftovers.join(QLatin1Char(' ')).toUtf8().constData());
}

} // namespace
