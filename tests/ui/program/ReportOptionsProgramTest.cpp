// SPDX-License-Identifier: GPL-3.0-or-later
// The Report Options of the real program, set as a new user sets them, by keyboard alone, on a
// desktop of the test's own; then a batch pasted and sent to aiosmtpd with a small size limit,
// and the records read back from the mails the server took. Options that OK refuses, then
// cancelled with Esc, change nothing.
#include "ProgramFixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using corvane::StoredValue;
using corvane::test::LoopbackSmtp;
using corvane::test::Text;
using desktop::WaitUntil;
using program_test::kMailServerLifetime;
using program_test::RealProgram;

/// The server's limit: a few thousand records need several mails under it.
constexpr int kSizeLimit = 32768;
constexpr int kEvents = 4000;

const QString kSources = QStringLiteral("192.0.2.66\n203.0.113.0/24");
const QString kPorts = QStringLiteral("1900, 6000-6010");
/// The title bar may add the program's name after the dialog's own title.
const QString kDialogTitle = QStringLiteral("^Report Options");

/// One pasted event, one a second from 1 March 2006 on (UTC): its instant tells its record from
/// every other.
struct PastedEvent
{
    int second = 0; ///< after 00:00:00 on 1 March 2006, at most four weeks
    const char* proto = "TCP";
    QString srcIp;
    QString destIp;
    int destPort = 80;
    /// Whether the Report Options leave it ticked, so that Send reports it.
    bool ticked = true;

    int srcPort() const { return 1024 + second % 60000; }

    QByteArray line() const
    {
        return QStringLiteral("%1.123 UTC  -  (%2) %3 : %4  >>>  %5 : %6\n")
            .arg(displayDate(), QString::fromLatin1(proto), srcIp, QString::number(srcPort()), destIp,
                 QString::number(destPort))
            .toLatin1();
    }

    /// Field 1 of its record.
    QString recordTime() const
    {
        return QStringLiteral("2006-03-%1 %2 +00:00").arg(day(), 2, 10, QLatin1Char('0')).arg(clock());
    }

    /// Its Date/Time text, which Last Event shows once it is the newest event sent.
    QString displayTime() const { return displayDate() + QStringLiteral(".123"); }

private:
    int day() const { return 1 + second / 86400; }
    QString displayDate() const { return QStringLiteral("3/%1/2006 %2").arg(day()).arg(clock()); }
    QString clock() const
    {
        return QStringLiteral("%1:%2:%3")
            .arg(second / 3600 % 24, 2, 10, QLatin1Char('0'))
            .arg(second / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(second % 60, 2, 10, QLatin1Char('0'));
    }
};

/// Four in ten events match an option (a listed address, the listed block, a listed port, a port
/// of the listed range); one in ten comes close to one without matching (the neighbouring
/// address, the blocks beside the listed one, the ports beside the listed ones, the listed
/// address as destination); the rest are ordinary.
std::vector<PastedEvent> Batch()
{
    std::vector<PastedEvent> events;
    for (int i = 0; i < kEvents; ++i) {
        PastedEvent event;
        event.second = i;
        event.proto = i % 2 == 0 ? "TCP" : "UDP";
        event.srcIp = QStringLiteral("192.0.2.%1").arg(i % 60 + 1);
        event.destIp = QStringLiteral("198.51.100.%1").arg(i % 250 + 1);
        event.destPort = (i / 10) % 2 == 0 ? 80 : 443;
        switch (i % 10) {
        case 0:
            event.srcIp = QStringLiteral("192.0.2.66");
            event.ticked = false;
            break;
        case 1:
            event.srcIp = QStringLiteral("203.0.113.%1").arg(i % 256);
            event.ticked = false;
            break;
        case 2:
            event.proto = "UDP";
            event.destPort = 1900;
            event.ticked = false;
            break;
        case 3:
            event.proto = "TCP";
            event.destPort = 6000 + i % 11;
            event.ticked = false;
            break;
        case 4:
            switch ((i / 10) % 4) {
            case 0:
                event.srcIp = QStringLiteral("192.0.2.67");
                event.destPort = 1901;
                break;
            case 1:
                event.srcIp = QStringLiteral("203.0.114.%1").arg(i % 256);
                event.destPort = 5999;
                break;
            case 2:
                event.srcIp = QStringLiteral("203.0.112.255");
                event.destPort = 6011;
                break;
            default:
                event.destIp = QStringLiteral("192.0.2.66");
                break;
            }
            break;
        default:
            break;
        }
        events.push_back(event);
    }
    return events;
}

/// The Dest IP as a record with "Mask my address in reports" writes it.
QString Masked(const QString& address)
{
    return QStringLiteral("10") + address.mid(address.indexOf(QLatin1Char('.')));
}

class ReportOptionsProgram : public RealProgram
{
protected:
    /// Waits (at most `limitMs`) until the window manager gives the window the keyboard, as it
    /// does for a window that opens.
    bool HasKeyboard(const QString& window, int limitMs = 10000) const
    {
        return WaitUntil(
            [&] {
                return QString::fromLatin1(
                           m_desktop->run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")})
                               .trimmed()) == window;
            },
            limitMs);
    }

    void Keys(std::initializer_list<const char*> names) const
    {
        QStringList list;
        for (const char* name : names) {
            list.append(QString::fromLatin1(name));
        }
        m_desktop->keys(list);
    }

    /// Types the lines with Enter between them.
    void TypeLines(const QString& text) const
    {
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0) {
                Keys({"Return"});
            }
            m_desktop->type(lines[i]);
        }
    }

    /// With the list focused: the Menu key, then "Report Options…", the last item but one (the
    /// items above it follow the clipboard and the selection). The dialog, once it has the keyboard.
    std::optional<QString> OpenReportOptions(const QProcess& program) const
    {
        Keys({"Menu"});
        if (!m_desktop->waitForWindow(program.processId(), QStringLiteral("^$"), 10000)) {
            ADD_FAILURE() << "the Menu key opened no menu: the list did not have the focus";
            return std::nullopt;
        }
        Keys({"Up", "Up", "Return"});
        const std::optional<QString> dialog =
            m_desktop->waitForWindow(program.processId(), kDialogTitle, 10000);
        if (!dialog) {
            ADD_FAILURE() << "no \"Report Options\" dialog";
        } else if (!HasKeyboard(*dialog)) {
            ADD_FAILURE() << "the dialog never got the keyboard";
            return std::nullopt;
        }
        return dialog;
    }

    /// Whether the dialog goes within `limitMs`.
    bool DialogCloses(const QProcess& program, int limitMs) const
    {
        return WaitUntil([&] { return m_desktop->windows(program.processId(), kDialogTitle).empty(); },
                         limitMs);
    }

    /// Alt+F4, the window manager's close, to the window; whether the program then ended well.
    bool CloseByKeyboard(QProcess& program, const QString& window) const
    {
        if (!HasKeyboard(window)) {
            return false;
        }
        Keys({"alt+F4"});
        return Ends(program, 20000) && program.exitStatus() == QProcess::NormalExit &&
               program.exitCode() == 0;
    }

    /// How many records the mails so far hold.
    static std::size_t RecordsReceived(LoopbackSmtp& server)
    {
        std::size_t records = 0;
        for (const QJsonObject& mail : server.mailObjectsSoFar()) {
            records += static_cast<std::size_t>(mail["body"].toString().count(QLatin1Char('\n')));
        }
        return records;
    }

    QString WriteClipboardFile(const QByteArray& text) const
    {
        const QString path = m_home->filePath(QStringLiteral("clipboard-%1.txt").arg(++m_clipboardFiles));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            ADD_FAILURE() << "cannot write " << path.toStdString();
        }
        return path;
    }

private:
    mutable int m_clipboardFiles = 0;
};

TEST_F(ReportOptionsProgram, OptionsSetByKeyboardShapeTheMailsAndAreKept)
{
    LoopbackSmtp server({"--size-limit", std::to_string(kSizeLimit)}, kMailServerLifetime);
    const std::vector<PastedEvent> events = Batch();
    std::map<QString, const PastedEvent*> byTime;
    QByteArray pasted;
    std::size_t ticked = 0;
    for (const PastedEvent& event : events) {
        byTime[event.recordTime()] = &event;
        pasted += event.line();
        ticked += event.ticked ? 1 : 0;
    }
    const QString clipboardFile = WriteClipboardFile(pasted);

    // A first start: no settings yet.
    desktop::OwnedProcess owned; // ends the program, should the test end early
    QProcess& program = owned.process();
    Start(program);
    const std::optional<QString> window = MainWindow(program);
    ASSERT_TRUE(window);
    ASSERT_TRUE(HasKeyboard(*window)) << "the main window never got the keyboard";

    // The list has the focus at the start; the fields follow the buttons in the tab order:
    // Scrub, Send, Clear, Author ID, the port-137 box, Send To, Sent From, cc, SMTP Server.
    const QString host = QStringLiteral("127.0.0.1:%1").arg(server.port());
    Keys({"Tab", "Tab", "Tab", "Tab"});
    m_desktop->type(QStringLiteral("4711"));
    Keys({"Tab", "Tab"});
    m_desktop->type(QStringLiteral("reports@dshield.example"));
    Keys({"Tab"});
    m_desktop->type(QStringLiteral("reporter@example.org"));
    Keys({"Tab", "Tab"});
    m_desktop->type(host);
    // On past User and Password, round to the list.
    Keys({"Tab", "Tab", "Tab"});

    // The text goes on the clipboard first: the menu's opening then offers "Paste Events", which
    // Ctrl+V needs later.
    m_desktop->setClipboardFile(clipboardFile);
    ASSERT_TRUE(OpenReportOptions(program));

    // Two sources, one a line (Enter between them), Tab on to the ports (Tab in the sources must
    // not stay there as a character), Tab on to the mask box, Space ticks it, Enter is OK.
    TypeLines(kSources);
    Keys({"Tab"});
    m_desktop->type(kPorts);
    Keys({"Tab", "space", "Return"});
    ASSERT_TRUE(DialogCloses(program, 10000)) << "the dialog stayed open: OK refused what was typed";

    // The list has the focus again: Ctrl+V pastes, then Tab, Tab and Space press Send. The window
    // takes the keys after Ctrl+V once the paste, which runs on its thread, has ended.
    ASSERT_TRUE(HasKeyboard(*window));
    Keys({"ctrl+v"});
    Keys({"Tab", "Tab", "space"});

    // The mails come in until every ticked record has come; a record that came twice or was not
    // to come at all is found below.
    EXPECT_TRUE(WaitUntil([&] { return RecordsReceived(server) >= ticked; }, 90000))
        << RecordsReceived(server) << " of " << ticked << " ticked records came";
    // The send is over once Last Event, saved right after it, shows the newest event sent.
    const std::string newest = events.back().displayTime().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return Stored().lastEvent == newest; }, 30000))
        << "Last Event never became " << newest;

    // Alt+F4, the window manager's close, ends the program, which saves.
    ASSERT_TRUE(CloseByKeyboard(program, *window)) << "Alt+F4 did not end the program well";

    // Each mail whole and under the limit; every record checked, the faults counted by kind.
    std::set<std::string> messageIds;
    std::set<const PastedEvent*> reported;
    std::vector<std::string> excludedSent;
    std::vector<std::string> sentTwice;
    std::vector<std::string> wrong;
    int mails = 0;
    for (const QJsonObject& mail : server.mailObjectsSoFar()) {
        ++mails;
        SCOPED_TRACE("mail " + std::to_string(mails));
        const QByteArray raw = QByteArray::fromBase64(mail["data"].toString().toLatin1());
        EXPECT_LT(raw.size(), kSizeLimit);
        EXPECT_EQ(mail["mail_options"].toArray().toVariantList(),
                  QVariantList{QStringLiteral("SIZE=%1").arg(raw.size())});
        EXPECT_EQ(mail["rcpt_tos"].toArray().toVariantList(),
                  QVariantList{QStringLiteral("reports@dshield.example")});
        EXPECT_EQ(mail["mail_from"].toString().toStdString(), "reporter@example.org");
        EXPECT_EQ(mail["headers"]["Subject"].toString().toStdString(),
                  "FORMAT DSHIELD USERID 4711 TZ + 00:00");
        messageIds.insert(mail["headers"]["Message-ID"].toString().toStdString());
        const QStringList records = mail["body"].toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_FALSE(records.empty());
        for (const QString& record : records) {
            const QStringList fields = record.split(QLatin1Char('\t'));
            const auto found = fields.size() == 8 ? byTime.find(fields[0]) : byTime.end();
            if (found == byTime.end()) {
                wrong.push_back(record.toStdString());
                continue;
            }
            const PastedEvent& event = *found->second;
            if (!event.ticked) {
                excludedSent.push_back(record.toStdString());
            }
            if (!reported.insert(&event).second) {
                sentTwice.push_back(record.toStdString());
            }
            const QStringList expected{event.recordTime(),
                                       QStringLiteral("4711"),
                                       QStringLiteral("1"),
                                       event.srcIp,
                                       QString::number(event.srcPort()),
                                       Masked(event.destIp),
                                       QString::number(event.destPort),
                                       QString::fromLatin1(event.proto)};
            for (qsizetype field = 0; field < fields.size(); ++field) {
                if (fields[field].trimmed() != expected[field]) {
                    wrong.push_back(record.toStdString() + "  (field " + std::to_string(field + 1) +
                                    " should be " + expected[field].toStdString() + ")");
                    break;
                }
            }
        }
    }
    const auto examples = [](const std::vector<std::string>& records) {
        std::string text = std::to_string(records.size()) + " records, such as:";
        for (std::size_t i = 0; i < records.size() && i < 3; ++i) {
            text += "\n  " + records[i];
        }
        return text;
    };
    EXPECT_TRUE(excludedSent.empty()) << "sent although the options exclude them: " << examples(excludedSent);
    EXPECT_TRUE(sentTwice.empty()) << "sent twice: " << examples(sentTwice);
    EXPECT_TRUE(wrong.empty()) << "not as pasted, or the Dest IP not masked: " << examples(wrong);
    std::vector<std::string> missing;
    for (const PastedEvent& event : events) {
        if (event.ticked && reported.count(&event) == 0) {
            missing.push_back(event.line().trimmed().toStdString());
        }
    }
    EXPECT_TRUE(missing.empty()) << "ticked but never sent: " << examples(missing);
    EXPECT_GE(mails, 4) << "a batch of " << ticked << " records in mails under " << kSizeLimit << " octets";
    EXPECT_EQ(messageIds.size(), static_cast<std::size_t>(mails)) << "two mails with one Message-ID";
    std::printf("%zu of %d events reported in %d mails\n", reported.size(), kEvents, mails);

    // What was typed and chosen is kept for the next start, the options among the other settings.
    const QByteArray text = SettingsText();
    EXPECT_TRUE(text.contains("\"ReportSources\"") && text.contains("\"ReportPorts\""))
        << "the options are not in the settings file:\n"
        << text.toStdString();
    const corvane::SettingsFields stored = Stored();
    EXPECT_EQ(stored.reportOptions.sources, kSources.toStdString());
    EXPECT_EQ(stored.reportOptions.ports, kPorts.toStdString());
    EXPECT_TRUE(stored.reportOptions.maskAddress);
    EXPECT_EQ(stored.reportOptions.largestMailMiB, corvane::kDefaultLargestMailMiB);
    EXPECT_EQ(stored.authorId, "4711");
    EXPECT_EQ(stored.emailServer, host.toStdString());
    EXPECT_EQ(stored.emailTo, "reports@dshield.example");
    EXPECT_EQ(stored.emailFrom, "reporter@example.org");
    EXPECT_EQ(stored.lastEvent, newest);
    EXPECT_FALSE(stored.lastUpload.empty());
}

TEST_F(ReportOptionsProgram, ARefusedEntryChangesNothingAndEscClosesOnlyTheDialog)
{
    LoopbackSmtp server({}, kMailServerLifetime);
    std::vector<StoredValue> values = BaseSettings();
    values[1] = Text("EmailServer", "127.0.0.1:" + std::to_string(server.port()));
    WriteSettings(values);
    // Ten events pasted before the dialog opens and ten after it closed. The options typed would
    // untick some of both and mask every Dest IP, had they been taken.
    const std::vector<PastedEvent> all = Batch();
    const std::vector<PastedEvent> events(all.begin(), all.begin() + 20);
    QByteArray before;
    QByteArray after;
    for (std::size_t i = 0; i < events.size(); ++i) {
        (i < 10 ? before : after) += events[i].line();
    }

    desktop::OwnedProcess owned;
    QProcess& program = owned.process();
    Start(program);
    const std::optional<QString> window = MainWindow(program);
    ASSERT_TRUE(window);
    ASSERT_TRUE(HasKeyboard(*window)) << "the main window never got the keyboard";
    m_desktop->setClipboardFile(WriteClipboardFile(before));
    Keys({"Menu"});
    ASSERT_TRUE(m_desktop->waitForWindow(program.processId(), QStringLiteral("^$"), 10000));
    Keys({"Down", "Return"});

    ASSERT_TRUE(OpenReportOptions(program));
    // A right source and a wrong one, the mask ticked; Enter on the mask box is OK, which refuses.
    TypeLines(QStringLiteral("192.0.2.66\n10.0.0.300"));
    Keys({"Tab", "Tab", "space", "Return"});
    EXPECT_FALSE(DialogCloses(program, 1500)) << "OK took a wrong entry";
    // Esc cancels the dialog, and only the dialog: in the main window it would clear the list.
    Keys({"Escape"});
    ASSERT_TRUE(DialogCloses(program, 10000)) << "Esc did not close the dialog";

    ASSERT_TRUE(HasKeyboard(*window));
    m_desktop->setClipboardFile(WriteClipboardFile(after));
    Keys({"ctrl+v"});
    Keys({"Tab", "Tab", "space"});
    EXPECT_TRUE(WaitUntil([&] { return RecordsReceived(server) >= events.size(); }, 30000))
        << RecordsReceived(server) << " of " << events.size() << " records came";
    const std::string newest = events.back().displayTime().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return Stored().lastEvent == newest; }, 30000))
        << "Last Event never became " << newest;
    ASSERT_TRUE(CloseByKeyboard(program, *window)) << "Alt+F4 did not end the program well";

    // Every event, once, as pasted.
    std::multiset<std::string> received;
    for (const QJsonObject& mail : server.mailObjectsSoFar()) {
        for (const QString& record : mail["body"].toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList fields = record.split(QLatin1Char('\t'));
            received.insert(fields.size() == 8 ? (fields[0] + QLatin1Char(' ') + fields[5]).toStdString()
                                               : record.toStdString());
        }
    }
    std::multiset<std::string> expected;
    for (const PastedEvent& event : events) {
        expected.insert((event.recordTime() + QLatin1Char(' ') + event.destIp).toStdString());
    }
    EXPECT_EQ(received, expected);
    EXPECT_EQ(Stored().reportOptions, corvane::ReportOptions{}) << "the refused options were kept";
}

} // namespace
