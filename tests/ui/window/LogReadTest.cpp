// SPDX-License-Identifier: GPL-3.0-or-later
// Firewall logs read into the real window: Open Log through the chooser, files dropped on the list,
// a pasted log block, Esc during the read of a large log, and files that cannot be read beside one
// that can. The logs are real files in the test's folder, gzip ones made with zlib.
#include "HelperProcess.h"
#include "LogLoadController.h"
#include "ReportOptionsInput.h"
#include "SendController.h"
#include "WindowControls.h"
#include "WindowRecorders.h"
#include "WindowTest.h"

#include <QComboBox>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTimeZone>
#include <QUrl>
#include <algorithm>
#include <zlib.h>

using namespace windowtest;

namespace {

/// A netfilter line of ufw, written by Debian's rsyslog (RFC 3339, the offset +01:00): a SYN from
/// 203.0.113.5 to port `destPort`, `second` seconds after 2026-12-10 10:00:00 local time.
QByteArray blockedLine(int second, int destPort, const char* prefix = "[UFW BLOCK]",
                       const char* flags = "SYN")
{
    const int moment = 10 * 3600 + second; // from 2026-12-10 00:00
    const int day = 10 + moment / 86400;
    const int hour = moment % 86400 / 3600;
    return QStringLiteral(
               "2026-12-%1T%2:%3:%4.000000+01:00 gw kernel: %5 IN=eth0 OUT= "
               "MAC=00:16:3e:00:00:01:00:16:3e:00:00:02:08:00 SRC=203.0.113.5 DST=192.0.2.10 LEN=60 "
               "TOS=0x00 PREC=0x00 TTL=50 ID=1 DF PROTO=TCP SPT=4321 DPT=%6 WINDOW=1024 RES=0x00 %7 "
               "URGP=0\n")
        .arg(day, 2, 10, QLatin1Char('0'))
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(second % 3600 / 60, 2, 10, QLatin1Char('0'))
        .arg(second % 60, 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(prefix))
        .arg(destPort)
        .arg(QLatin1String(flags))
        .toUtf8();
}

/// A kernel message that is no firewall line.
QByteArray otherKernelLine()
{
    return QByteArrayLiteral(
        "2026-12-10T09:59:00.000000+01:00 gw kernel: usb 1-1: new high-speed USB device\n");
}

class LogReadTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(m_logs.isValid());
    }

    QString path(const QString& name) const { return m_logs.filePath(name); }

    QString writeFile(const QString& name, const QByteArray& bytes) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return file.fileName();
    }

    /// A gzip file of the bytes; `keep` below 1 cuts the file to that share of its length.
    QString writeGzip(const QString& name, const QByteArray& bytes, double keep = 1) const
    {
        const QByteArray target = QFile::encodeName(path(name));
        gzFile gz = gzopen(target.constData(), "wb");
        EXPECT_NE(gz, nullptr);
        EXPECT_EQ(gzwrite(gz, bytes.constData(), static_cast<unsigned>(bytes.size())), bytes.size());
        EXPECT_EQ(gzclose(gz), Z_OK);
        if (keep < 1) {
            QFile file(path(name));
            EXPECT_TRUE(file.resize(static_cast<qint64>(file.size() * keep)));
        }
        return path(name);
    }

    LogLoadController* reader() const { return Control<LogLoadController>(*form, "LogLoadController"); }
    EventListView* list() const { return Control<EventListView>(*form, "lvEvents"); }
    QString statusText() const { return Control<StatusPanels>(*form, "StatusBar")->statusText(); }

    /// Opens the files as a user does: "Open Log…", the chooser answering with them.
    void openLogs(const QStringList& files)
    {
        chooseLogs = [files](QWidget*) { return files; };
        Control<QAction>(*form, "mnuOpenLog")->trigger();
    }

    /// The Dest Port texts of the rows, sorted.
    std::vector<std::string> destPorts() const
    {
        std::vector<std::string> ports;
        for (const corvane::EventRow& row : model().rows()) {
            ports.emplace_back(row.text(corvane::Field::DestPort));
        }
        std::sort(ports.begin(), ports.end());
        return ports;
    }

    /// Whether Send, Scrub and Clear can be used.
    bool batchButtonsEnabled() const
    {
        return Control<QPushButton>(*form, "btnSend")->isEnabled() &&
               Control<QPushButton>(*form, "btnScrub")->isEnabled() &&
               Control<QPushButton>(*form, "btnClear")->isEnabled();
    }

private:
    QTemporaryDir m_logs;
};

TEST_F(LogReadTest, OpenLogReadsPlainAndGzippedFilesAsOneLog)
{
    const QString older = writeGzip(QStringLiteral("kern.log.1.gz"), otherKernelLine() + blockedLine(1, 22));
    const QString newer =
        writeFile(QStringLiteral("kern.log"), blockedLine(300, 23) + blockedLine(301, 80, "[UFW ALLOW]"));
    QWidget* chooserParent = nullptr;
    int chooserCalls = 0;
    QSignalSpy finished(reader(), &LogLoadController::finished);
    chooseLogs = [&](QWidget* parent) {
        chooserParent = parent;
        ++chooserCalls;
        return QStringList{newer, older};
    };
    QTest::keyClick(list(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(chooserCalls, 1);
    EXPECT_EQ(chooserParent, form.get());

    // The read runs on the worker; until its rows are in, nothing may take or remove them.
    EXPECT_TRUE(reader()->running());
    EXPECT_FALSE(batchButtonsEnabled());
    EXPECT_FALSE(Control<QAction>(*form, "mnuPreviewReport")->isEnabled());
    EXPECT_FALSE(Control<QAction>(*form, "mnuOpenLog")->isEnabled());
    ASSERT_TRUE(finished.wait(60000));

    EXPECT_EQ(statusText(), QStringLiteral("2 Events Loaded, 2 lines skipped"));
    EXPECT_EQ(destPorts(), (std::vector<std::string>{"22", "23"}));
    for (const corvane::EventRow& row : model().rows()) {
        EXPECT_TRUE(row.send());
        ASSERT_TRUE(row.logFacts().has_value());
        EXPECT_EQ(row.logFacts()->offsetSeconds, 3600);
        EXPECT_EQ(row.logFacts()->tcpFlags, "S");
        EXPECT_EQ(row.text(corvane::Field::SrcIp), "203.0.113.5");
    }
    // The rows show in this computer's zone (UTC here), an hour before the log's own time.
    std::vector<std::string> times = dateTimes();
    std::sort(times.begin(), times.end());
    EXPECT_EQ(times, (std::vector<std::string>{"12/10/2026 09:00:01.000", "12/10/2026 09:05:00.000"}));
    EXPECT_TRUE(batchButtonsEnabled());
    EXPECT_TRUE(Control<QAction>(*form, "mnuOpenLog")->isEnabled());
    EXPECT_FALSE(Control<StatusPanels>(*form, "StatusBar")->isGaugeVisible());

    // The same files again add nothing: the list holds their events already.
    openLogs({older, newer});
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(model().rowCount(), 2);
    EXPECT_EQ(statusText(), QStringLiteral("0 Events Loaded, 2 lines skipped"));
}

TEST_F(LogReadTest, DroppedFilesAreReadRatherThanTheirPaths)
{
    const QString log = writeFile(QStringLiteral("ufw.log"), blockedLine(5, 3389) + blockedLine(6, 445));
    QSignalSpy finished(reader(), &LogLoadController::finished);
    // As a file manager drags a file: its URI and its path as text.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(log)});
    data.setText(log);
    const QPointF point(30, 30);
    QDragEnterEvent enter(point.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(list()->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list()->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);

    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(destPorts(), (std::vector<std::string>{"3389", "445"}));
    EXPECT_EQ(statusText(), QStringLiteral("2 Events Loaded"));
}

TEST_F(LogReadTest, PastedBlocksThatAreNoDisplayLinesAreReadAsLogs)
{
    struct Case
    {
        QByteArray text;
        std::vector<std::string> ports;
        QString status;
    };
    const std::vector<Case> cases = {
        // Blank lines and other text beside firewall lines are skipped and counted.
        {"\n" + blockedLine(7, 22) + "not a log line\n" + blockedLine(8, 25),
         {"22", "25"},
         QStringLiteral("2 Events Loaded, 2 lines skipped")},
        // Text with no firewall line at all is no error either.
        {"hello\r\nworld\r\n", {"22", "25"}, QStringLiteral("0 Events Loaded, 2 lines skipped")},
    };
    QSignalSpy finished(reader(), &LogLoadController::finished);
    for (const Case& c : cases) {
        setClipboardText(QString::fromUtf8(c.text));
        openAndCloseMenu();
        Control<QAction>(*form, "mnuPasteEvents")->trigger();
        ASSERT_TRUE(finished.wait(60000)) << c.text.toStdString();
        EXPECT_EQ(destPorts(), c.ports) << c.text.toStdString();
        EXPECT_EQ(statusText(), c.status);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    // A block that starts with a display line still goes through the loading pass, as before.
    setClipboardText(utcLine(5, 1));
    Control<QAction>(*form, "mnuPasteEvents")->trigger();
    EXPECT_EQ(model().rowCount(), 3);
    EXPECT_EQ(statusText(), QStringLiteral("1 Events Loaded"));
}

TEST_F(LogReadTest, EscStopsTheReadAndKeepsTheRowsReadSoFar)
{
    // Far more lines than the worker may read ahead of the list.
    constexpr int kLines = 60'000;
    QByteArray text;
    text.reserve(kLines * 260);
    for (int i = 0; i < kLines; ++i) {
        text += blockedLine(i, 1024 + i % 60000);
    }
    const QString log = writeFile(QStringLiteral("kern.log"), text);
    text = {};

    QSignalSpy finished(reader(), &LogLoadController::finished);
    QSignalSpy inserted(&model(), &QAbstractItemModel::rowsInserted);
    openLogs({log});
    ASSERT_TRUE(inserted.wait(60000));
    QTest::keyClick(list(), Qt::Key_Escape);
    ASSERT_TRUE(finished.wait(60000));

    const int kept = model().rowCount();
    // Every row read so far is in the list and shown: no update bracket is left open.
    EXPECT_EQ(model().rows().size(), static_cast<std::size_t>(kept));
    EXPECT_FALSE(model().isUpdating());
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, kLines);
    EXPECT_TRUE(statusText().startsWith(QStringLiteral("Reading was stopped; %1 Events Loaded").arg(kept)))
        << statusText().toStdString();
    EXPECT_TRUE(batchButtonsEnabled());

    // Opened again whole, the log adds only the events the list lacks.
    openLogs({log});
    ASSERT_TRUE(finished.wait(120000));
    EXPECT_EQ(model().rowCount(), kLines);
    EXPECT_EQ(statusText(), QStringLiteral("%1 Events Loaded").arg(kLines - kept));
}

TEST_F(LogReadTest, FilesThatCannotBeReadSayWhyAndTheOthersStillLoad)
{
    QByteArray many;
    for (int i = 0; i < 2000; ++i) {
        many += blockedLine(100 + i, 8080);
    }
    const QStringList files = {
        path(QStringLiteral("missing.log")),
        writeFile(QStringLiteral("binary.log"), QByteArray("\x7f"
                                                           "ELF\0\0\0",
                                                           7) +
                                                    blockedLine(9, 21)),
        writeGzip(QStringLiteral("cut.log.gz"), many, 0.5),
        writeFile(QStringLiteral("good.log"), blockedLine(10, 25)),
    };
    QSignalSpy finished(reader(), &LogLoadController::finished);
    openLogs(files);
    ASSERT_TRUE(finished.wait(60000));

    const QString status = statusText();
    for (const QString& part :
         {QStringLiteral("Error - Cannot open 'missing.log': No such file or directory; "),
          QStringLiteral("'binary.log' is not a text log; "), QStringLiteral("'cut.log.gz' ends early; ")}) {
        EXPECT_TRUE(status.contains(part)) << status.toStdString() << " lacks " << part.toStdString();
    }
    // The good file's event, and the lines of the cut file up to where it breaks off.
    const std::vector<std::string> ports = destPorts();
    EXPECT_EQ(std::count(ports.begin(), ports.end(), "25"), 1);
    const auto cutRows = std::count(ports.begin(), ports.end(), "8080");
    EXPECT_GT(cutRows, 0);
    EXPECT_LT(cutRows, 2000);
    EXPECT_EQ(std::count(ports.begin(), ports.end(), "21"), 0);
    EXPECT_TRUE(status.endsWith(QStringLiteral("%1 Events Loaded").arg(ports.size())) ||
                status.contains(QStringLiteral("%1 Events Loaded, ").arg(ports.size())))
        << status.toStdString();
}

TEST_F(LogReadTest, LogOptionsDecideTheZoneAndTheTicksOfLogRows)
{
    // "Time zone of logs without one": the router logs in New York's time; TCP without SYN skipped.
    const bool came = WithReportOptionsDialog(*form, [](QWidget* dialog) {
        Control<QComboBox>(*dialog, "cmbLogTimeZone")->setCurrentText(QStringLiteral("America/New_York"));
        EXPECT_TRUE(Control<QCheckBox>(*dialog, "chkSkipNoSyn")->isChecked());
        Control<QPushButton>(*dialog, "btnOK")->click();
    });
    ASSERT_TRUE(came);
    EXPECT_EQ(form->logTimeZone(), "America/New_York");
    EXPECT_TRUE(form->skipTcpWithoutSyn());

    // BSD syslog lines carry neither year nor zone: December 15, in New York's winter time.
    const QByteArray syn = blockedLine(0, 22).replace("2026-12-10T10:00:00.000000+01:00", "Dec 15 09:05:31");
    const QByteArray ack = blockedLine(0, 443, "[UFW BLOCK]", "ACK")
                               .replace("2026-12-10T10:00:00.000000+01:00", "Dec 15 09:05:32");
    const QString log = writeFile(QStringLiteral("messages"), syn + ack);
    // Lines without a year take theirs from the file's modification time.
    QFile stamp(log);
    ASSERT_TRUE(stamp.open(QIODevice::ReadWrite));
    ASSERT_TRUE(stamp.setFileTime(QDateTime(QDate(2026, 12, 16), QTime(12, 0), QTimeZone::utc()),
                                  QFileDevice::FileModificationTime));
    stamp.close();
    QSignalSpy finished(reader(), &LogLoadController::finished);
    openLogs({log});
    ASSERT_TRUE(finished.wait(60000));

    EXPECT_EQ(statusText(), QStringLiteral("2 Events Loaded, 1 unticked by Report Options"));
    ASSERT_EQ(model().rowCount(), 2);
    for (const corvane::EventRow& row : model().rows()) {
        const bool isSyn = row.text(corvane::Field::DestPort) == "22";
        EXPECT_EQ(row.send(), isSyn);
        ASSERT_TRUE(row.logFacts().has_value());
        EXPECT_EQ(row.logFacts()->offsetSeconds, -5 * 3600);
        EXPECT_EQ(row.text(corvane::Field::DateTime),
                  isSyn ? "12/15/2026 14:05:31.000" : "12/15/2026 14:05:32.000");
    }
}

TEST_F(LogReadTest, AReadAndASendWaitForEachOther)
{
    QByteArray text;
    for (int i = 0; i < 20'000; ++i) {
        text += blockedLine(i, 1024 + i % 60000);
    }
    const QString log = writeFile(QStringLiteral("kern.log"), text);
    QSignalSpy finished(reader(), &LogLoadController::finished);
    auto* send = Control<SendController>(*form, "SendController");

    // While the read adds rows, Send and Clear do nothing, also when called from code.
    openLogs({log});
    ASSERT_TRUE(reader()->running());
    form->onSendClicked();
    EXPECT_FALSE(send->isSending());
    form->onClearClicked();
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(model().rowCount(), 20'000);

    // While a send runs (a server that greets and then keeps silent), no read starts: neither
    // through Ctrl+O nor from code. Esc then stops the send, not a read.
    const corvane::test::HelperProcess peer("scripted_peer.py",
                                            {R"([["send", "220 peer.test ESMTP\r\n"], ["wait_close"]])"});
    Control<QLineEdit>(*form, "txtTo")->setText(QStringLiteral("reports@dshield.example"));
    Control<QLineEdit>(*form, "txtFrom")->setText(QStringLiteral("reporter@example.org"));
    Control<QLineEdit>(*form, "txtAuthorID")->setText(QStringLiteral("4711"));
    Control<QLineEdit>(*form, "txtHost")->setText(QStringLiteral("127.0.0.1:%1").arg(peer.port()));
    Control<QLabel>(*form, "lblLastEvent")->clear();
    int chooserCalls = 0;
    chooseLogs = [&](QWidget*) {
        ++chooserCalls;
        return QStringList{log};
    };
    Control<QPushButton>(*form, "btnSend")->click();
    ASSERT_TRUE(send->isSending());
    EXPECT_FALSE(Control<QAction>(*form, "mnuOpenLog")->isEnabled());
    QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier);
    form->openLogFiles({log});
    EXPECT_EQ(chooserCalls, 0);
    EXPECT_FALSE(reader()->running());
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_TRUE(windowtest::WaitForSendEnd(*form));
    EXPECT_EQ(model().rowCount(), 20'000);
    EXPECT_TRUE(Control<QAction>(*form, "mnuOpenLog")->isEnabled());
}

TEST_F(LogReadTest, OnceTheProgramEndsNoQuestionIsAskedAndNoReadStarts)
{
    const QString log = writeFile(QStringLiteral("kern.log"), blockedLine(0, 1024));
    int chooserCalls = 0;
    chooseLogs = [&](QWidget*) {
        ++chooserCalls;
        return QStringList{log};
    };
    // Every line is older than the last event sent. The program is told to end while the first
    // question stands; that box closes unanswered (Ok), and nobody is left to answer the others.
    Control<QLabel>(*form, "lblLastEvent")->setText(QStringLiteral("3/14/2006 09:10:00.000"));
    int asked = 0;
    answerQuestion = [&](const corvane::PromptPlacement&) {
        ++asked;
        form->requestEnd();
        return corvane::OlderEventAnswer::Ok;
    };
    setClipboardText(utcLine(5, 1) + "\n" + utcLine(5, 2) + "\n" + utcLine(5, 3));
    form->onMenuAboutToShow();
    Control<QAction>(*form, "mnuPasteEvents")->trigger();
    EXPECT_EQ(asked, 1);
    std::vector<std::string> rows = dateTimes();
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{utcDisplay(5, 1), utcDisplay(5, 2), utcDisplay(5, 3)}));
    ASSERT_FALSE(form->isVisible());

    // Neither "Open Log…" nor files handed over from code start a read any more.
    Control<QAction>(*form, "mnuOpenLog")->trigger();
    form->openLogFiles({log});
    EXPECT_EQ(chooserCalls, 0);
    EXPECT_FALSE(reader()->running());
    EXPECT_EQ(model().rowCount(), 3);
}

} // namespace
