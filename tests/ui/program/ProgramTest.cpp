// SPDX-License-Identifier: GPL-3.0-or-later
// The real program on a desktop of the test's own, driven from outside as a person would drive it
// (mouse, keys, clipboard): it ends on a termination request at every moment of its life, and a
// crash (SIGKILL) loses nothing that was done before it.
#include "DateTime.h"
#include "ProcessSignals.h"
#include "ProgramFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using corvane::StoredValue;
using corvane::ValueType;
using desktop::WaitUntil;

using corvane::test::Flag;
using corvane::test::Instant;
using corvane::test::LoopbackSmtp;
using corvane::test::Text;
using program_test::kMailServerLifetime;
using program_test::RealProgram;

/// One Fenwatch line in UTC on 14 March 2006, 09:05:ss.123, and the Last Event text it gives.
QByteArray UtcLine(int second)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer,
                  "3/14/2006 %02d:%02d:%02d.123 UTC  -  (TCP) 192.0.2.10 : 4321  >>>  198.51.100.7 : 80\n",
                  9 + second / 3600, 5 + second / 60 % 60, second % 60);
    return buffer;
}

/// A mail server that takes the connection and then says nothing, ever.
class SilentServer
{
public:
    SilentServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_listener, 4) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("cannot listen on loopback");
        }
        m_port = ntohs(address.sin_port);
    }
    ~SilentServer()
    {
        if (m_peer >= 0) {
            ::close(m_peer);
        }
        ::close(m_listener);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int port() const { return m_port; }

    /// Waits (at most `limitMs`) for the program to connect; keeps the connection open.
    bool waitForClient(int limitMs)
    {
        pollfd ready{m_listener, POLLIN, 0};
        if (::poll(&ready, 1, limitMs) != 1) {
            return false;
        }
        m_peer = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        return m_peer >= 0;
    }

private:
    int m_listener = -1;
    int m_peer = -1;
    int m_port = 0;
};

/// A moment of the program's life at which the desktop asks it to end.
struct Moment
{
    const char* name;
    int signalNumber;
    /// Adds to or changes the stored settings before the start.
    std::function<void(std::vector<StoredValue>&)> settings;
    /// Brings the running program to the moment; false when it never got there.
    std::function<bool(QProcess&)> reach;
    /// Whether the window existed at the moment, so that the settings must have been saved.
    bool windowExisted;
    /// How long the program may take to end once signalled, in milliseconds: a few seconds, with
    /// room for a loaded machine or a sanitizer build. A paste runs to its end before the request
    /// is taken, so that moment allows for the rest of the paste.
    int limitMs;
};

TEST_F(RealProgram, EndsOnRequestAtEveryMomentAndSavesWheneverTheWindowExisted)
{
    SilentServer silent;
    const QString million =
        QDir(QDir::tempPath()).filePath(QStringLiteral("corvane-million-%1.txt").arg(::getpid()));
    struct RemoveFile
    {
        QString path;
        ~RemoveFile() { QFile::remove(path); }
    } removeMillion{million};
    {
        QFile file(million);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray block;
        for (int i = 0; i < 1'000'000; ++i) {
            block += UtcLine(i % 3600);
            if (block.size() > (1 << 20)) {
                file.write(block);
                block.clear();
            }
        }
        file.write(block);
    }

    const std::vector<Moment> moments = {
        {"before the window exists", SIGTERM, nullptr, [](QProcess&) { return true; }, false, 10000},
        // The handler is in place before the window is made, so a request that comes now is
        // taken once the window exists, and the window saves.
        {"as soon as the program takes the signal", SIGTERM, nullptr,
         [](QProcess& program) {
             return WaitUntil([&] { return CatchesSignal(program.processId(), SIGTERM); }, 10000);
         },
         true, 10000},
        {"during the start-up error box", SIGTERM,
         [](std::vector<StoredValue>& values) {
             // A flag stored with the wrong type: the load stops there and says so in the box.
             values.back() = StoredValue{"NETBIOS-NS", ValueType::Binary, {1}};
         },
         [this](QProcess& program) {
             return m_desktop->waitForWindow(program.processId(), QStringLiteral("^Corvane$")).has_value();
         },
         true, 10000},
        {"during the question box", SIGHUP,
         [](std::vector<StoredValue>& values) {
             values.push_back(Instant("LastEvent", corvane::EncodeDate(2099, 1, 1)));
         },
         [this](QProcess& program) {
             const std::optional<QString> window = MainWindow(program);
             return window && Paste(program, *window, UtcLine(1)) &&
                    m_desktop->waitForWindow(program.processId(), QStringLiteral("^Warning")).has_value();
         },
         true, 10000},
        {"during a paste of a million lines", SIGTERM, nullptr,
         [&](QProcess& program) {
             const std::optional<QString> window = MainWindow(program);
             if (!window) {
                 return false;
             }
             const qint64 before = ResidentKb(program.processId());
             // The text alone is 85 MB: the paste is under way once the program has grown by more.
             return PasteFile(program, *window, million) &&
                    WaitUntil([&] { return ResidentKb(program.processId()) > before + 100'000; }, 30000);
         },
         true, 30000},
        {"during a send", SIGTERM,
         [&](std::vector<StoredValue>& values) {
             values[1] = Text("EmailServer", "127.0.0.1:" + std::to_string(silent.port()));
         },
         [&](QProcess& program) {
             const std::optional<QString> window = MainWindow(program);
             if (!window || !Paste(program, *window, UtcLine(2))) {
                 return false;
             }
             QThread::msleep(300);
             ClickSend(*window);
             return silent.waitForClient(10000);
         },
         true, 10000},
    };

    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        NewHome();
        std::vector<StoredValue> values = BaseSettings();
        if (moment.settings) {
            moment.settings(values);
        }
        WriteSettings(values);

        QProcess program;
        Start(program);
        ASSERT_TRUE(moment.reach(program)) << moment.name << ": the program never got there";
        QElapsedTimer clock;
        clock.start();
        ::kill(static_cast<pid_t>(program.processId()), moment.signalNumber);
        const bool ended = Ends(program, moment.limitMs);
        const qint64 took = clock.elapsed();
        EXPECT_TRUE(ended) << moment.name << ": still running " << moment.limitMs << " ms after the signal";
        std::printf("%s: ended %lld ms after the signal\n", moment.name, static_cast<long long>(took));
        if (moment.windowExisted) {
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << moment.name;
            EXPECT_EQ(program.exitCode(), 0) << moment.name;
            EXPECT_TRUE(Saved()) << moment.name << ": the settings were not saved\n"
                                 << SettingsText().toStdString();
        }
        // Whatever the moment, the store is whole and reads back.
        const corvane::SettingsFields stored = Stored();
        EXPECT_EQ(stored.authorId, "4711") << moment.name;
        EXPECT_EQ(stored.password, "s3cret pass") << moment.name;
    }
}

TEST_F(RealProgram, CtrlVWhileTheMenuIsOpenPastesNothing)
{
    // Every event is older than the last one sent, so each paste shows the question box.
    std::vector<StoredValue> values = BaseSettings();
    values.push_back(Instant("LastEvent", corvane::EncodeDate(2099, 1, 1)));
    WriteSettings(values);
    QProcess program;
    Start(program);
    const std::optional<QString> window = MainWindow(program);
    ASSERT_TRUE(window);
    const QString path = m_home->filePath(QStringLiteral("clipboard.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(UtcLine(1));
    }
    m_desktop->setClipboardFile(path);
    m_desktop->click(*window, 100, 250, 3);
    ASSERT_TRUE(m_desktop->waitForWindow(program.processId(), QStringLiteral("^$"), 10000));
    m_desktop->keys({QStringLiteral("ctrl+v")});
    // Nothing is loaded: no question comes while the menu stays open.
    EXPECT_FALSE(m_desktop->waitForWindow(program.processId(), QStringLiteral("^Warning"), 1500).has_value());
    EXPECT_FALSE(m_desktop->windows(program.processId(), QStringLiteral("^$")).empty()) << "the menu closed";
    // Choosing the item pastes.
    m_desktop->keys({QStringLiteral("Down"), QStringLiteral("Return")});
    EXPECT_TRUE(m_desktop->waitForWindow(program.processId(), QStringLiteral("^Warning")).has_value());
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    EXPECT_TRUE(Ends(program, 10000));
}

TEST_F(RealProgram, KilledAfterASendTheRestartKnowsWhatWasSent)
{
    LoopbackSmtp server({}, kMailServerLifetime);
    std::vector<StoredValue> values = BaseSettings();
    values[1] = Text("EmailServer", "127.0.0.1:" + std::to_string(server.port()));
    WriteSettings(values);

    QProcess program;
    Start(program);
    std::optional<QString> window = MainWindow(program);
    ASSERT_TRUE(window);
    ASSERT_TRUE(Paste(program, *window, UtcLine(1) + UtcLine(3) + UtcLine(2)));
    QThread::msleep(300);
    ClickSend(*window);
    ASSERT_TRUE(WaitUntil([&] { return !server.mailsSoFar().empty(); }, 30000)) << "no mail arrived";
    // Saved right after the send, with the window still open.
    ASSERT_TRUE(WaitUntil([&] { return SettingsText().contains("\"LastEvent\""); }, 10000))
        << SettingsText().toStdString();
    ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
    ASSERT_TRUE(program.waitForFinished(10000));

    const corvane::SettingsFields stored = Stored();
    EXPECT_EQ(stored.lastEvent, "3/14/2006 09:05:03.123");
    EXPECT_FALSE(stored.lastUpload.empty());
    EXPECT_EQ(stored.authorId, "4711");
    EXPECT_EQ(stored.emailServer, "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(stored.emailTo, "reports@dshield.example");
    EXPECT_EQ(stored.emailFrom, "reporter@example.org");
    EXPECT_EQ(stored.password, "s3cret pass");

    // The next run asks about the newest event sent, pasted again.
    QProcess again;
    Start(again);
    window = MainWindow(again);
    ASSERT_TRUE(window);
    ASSERT_TRUE(Paste(again, *window, UtcLine(3)));
    EXPECT_TRUE(m_desktop->waitForWindow(again.processId(), QStringLiteral("^Warning")).has_value())
        << "an event equal to the last one sent was not asked about";
    ::kill(static_cast<pid_t>(again.processId()), SIGTERM);
    EXPECT_TRUE(Ends(again, 10000));
}

TEST_F(RealProgram, KilledAfterTypingTheRestartShowsWhatWasTyped)
{
    WriteSettings(BaseSettings());
    QProcess program;
    Start(program);
    const std::optional<QString> window = MainWindow(program);
    ASSERT_TRUE(window);
    // The Author ID box (row 1, left) and the SMTP Server box (row 3, right).
    m_desktop->click(*window, 80 + 60, 8 + 10);
    m_desktop->keys({QStringLiteral("ctrl+a")});
    m_desktop->type(QStringLiteral("8150"));
    m_desktop->click(*window, 376 + 100, 76 + 10);
    m_desktop->keys({QStringLiteral("ctrl+a")});
    m_desktop->type(QStringLiteral("smtp.example.net"));

    ASSERT_TRUE(WaitUntil([&] { return SettingsText().contains("smtp.example.net"); }, 20000))
        << "what was typed never reached the store:\n"
        << SettingsText().toStdString();
    ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
    ASSERT_TRUE(program.waitForFinished(10000));

    const corvane::SettingsFields stored = Stored();
    EXPECT_EQ(stored.authorId, "8150");
    EXPECT_EQ(stored.emailServer, "smtp.example.net");
    EXPECT_EQ(stored.password, "s3cret pass");
}

} // namespace

namespace {

TEST_F(RealProgram, BoxesAndDialogsAreTitledWithTheirCaptionAlone)
{
    // The title a window manager shows: the UTF-8 _NET_WM_NAME (the Latin-1 WM_NAME can differ).
    const auto shownTitle = [this](const QString& window) {
        const QByteArray property = m_desktop->run(
            QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_NAME")});
        const qsizetype quote = property.indexOf('"');
        return QString::fromUtf8(quote < 0 ? property.trimmed() : property.mid(quote).trimmed());
    };
    // Every event is older than the last one sent, so a paste asks the question.
    std::vector<StoredValue> values = BaseSettings();
    values.push_back(Instant("LastEvent", corvane::EncodeDate(2099, 1, 1)));
    WriteSettings(values);

    {
        QFile line(m_home->filePath(QStringLiteral("line.txt")));
        ASSERT_TRUE(line.open(QIODevice::WriteOnly));
        line.write(UtcLine(1));
    }
    // Each through the list's menu of a program of its own: "Paste Events", the first item, or the
    // last two items, counted from the menu's bottom.
    const struct
    {
        QStringList keys;
        QString title;
    } windows[] = {
        {{QStringLiteral("Down"), QStringLiteral("Return")}, QStringLiteral("Warning")},
        {{QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Return")},
         QStringLiteral("Report Options")},
        {{QStringLiteral("Up"), QStringLiteral("Return")}, QStringLiteral("Preview Report")},
    };
    for (const auto& [keys, title] : windows) {
        SCOPED_TRACE(title.toStdString());
        QProcess program;
        Start(program);
        const std::optional<QString> window = MainWindow(program);
        ASSERT_TRUE(window);
        EXPECT_EQ(shownTitle(*window), "\"Fenwatch to Corvane\"");
        m_desktop->setClipboardFile(m_home->filePath(QStringLiteral("line.txt")));
        m_desktop->click(*window, 100, 250, 3);
        ASSERT_TRUE(m_desktop->waitForWindow(program.processId(), QStringLiteral("^$"), 10000));
        m_desktop->keys(keys);
        const std::optional<QString> shown = m_desktop->waitForWindow(program.processId(), "^" + title);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shownTitle(*shown), "\"" + title + "\"");
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        EXPECT_TRUE(Ends(program, 10000));
    }
}

TEST_F(RealProgram, TheKeyboardIsWhereItWasOnceASendEnds)
{
    // Send clicked with the mouse, or reached with Tab from the list and pressed with Space: either
    // way Send has the keyboard as the send starts.
    const struct
    {
        const char* name;
        bool click;
    } starts[] = {{"click", true}, {"keyboard", false}};
    for (const auto& [name, click] : starts) {
        SCOPED_TRACE(name);
        LoopbackSmtp server({}, kMailServerLifetime);
        std::vector<StoredValue> values = BaseSettings();
        values[1] = Text("EmailServer", "127.0.0.1:" + std::to_string(server.port()));
        WriteSettings(values);
        QProcess program;
        Start(program);
        const std::optional<QString> window = MainWindow(program);
        ASSERT_TRUE(window);
        ASSERT_TRUE(Paste(program, *window, UtcLine(1) + UtcLine(2)));
        if (click) {
            ClickSend(*window);
        } else {
            // The paste left the keyboard in the list: Scrub, then Send.
            m_desktop->keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")});
        }
        ASSERT_TRUE(WaitUntil([&] { return !server.mailsSoFar().empty(); }, 30000)) << "no mail arrived";
        ASSERT_TRUE(WaitUntil([&] { return SettingsText().contains("\"LastEvent\""); }, 10000));
        // From Send, two Tabs reach the Author ID (past Clear), whose text the typing replaces.
        m_desktop->keys({QStringLiteral("Tab"), QStringLiteral("Tab")});
        m_desktop->type(QStringLiteral("9"));
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        ASSERT_TRUE(Ends(program, 10000));
        EXPECT_EQ(Stored().authorId, "9");
    }
}

TEST_F(RealProgram, FilesNamedOnItsCommandLineAreReadAsOneLog)
{
    // What a file manager's "Open With" starts: the program with the files' names, one of them
    // missing. The readable ones load, and Send mails their events.
    LoopbackSmtp server({}, kMailServerLifetime);
    std::vector<StoredValue> values = BaseSettings();
    values[1] = Text("EmailServer", "127.0.0.1:" + std::to_string(server.port()));
    WriteSettings(values);
    const auto write = [this](const char* name, const QByteArray& text) {
        QFile file(m_home->filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
        return file.fileName();
    };
    write("kern.log", "2025-06-01T09:05:31.250+01:00 gw kernel: [UFW BLOCK] IN=eth0 OUT= "
                      "SRC=203.0.113.5 DST=192.0.2.10 LEN=60 TTL=50 ID=1 DF PROTO=TCP SPT=4321 "
                      "DPT=22 WINDOW=1024 RES=0x00 SYN URGP=0\n"
                      "2025-06-01T09:05:32+01:00 gw kernel: usb 1-1: new high-speed USB device\n");
    const QString filterlog =
        write("filter.log", "<134>1 2025-06-01T09:06:00+01:00 fw filterlog 123 - - "
                            "5,,,1000000103,igb0,match,block,in,4,0x0,,64,0,0,DF,17,udp,76,"
                            "198.51.100.9,192.0.2.10,5060,5060,56\n");

    QProcess program;
    // Relative names too: the program takes them from the folder it was started in.
    program.setWorkingDirectory(m_home->path());
    Start(program, {QStringLiteral("kern.log"), m_home->filePath(QStringLiteral("missing.log")), filterlog});
    const std::optional<QString> window = MainWindow(program);
    ASSERT_TRUE(window);
    // Send does nothing while the files are still being read: it is clicked until a mail comes.
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (!server.mailsSoFar().empty()) {
                return true;
            }
            ClickSend(*window);
            return WaitUntil([&] { return !server.mailsSoFar().empty(); }, 2000);
        },
        30000))
        << "no mail arrived";
    const std::string body =
        server.mailObjectsSoFar().front().value(QStringLiteral("body")).toString().toStdString();
    EXPECT_NE(body.find("2025-06-01 09:05:31 +01:00\t4711\t1\t203.0.113.5\t4321\t192.0.2.10\t22\tTCP\tS"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("2025-06-01 09:06:00 +01:00\t4711\t1\t198.51.100.9\t5060\t192.0.2.10\t5060\tUDP"),
              std::string::npos)
        << body;
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    EXPECT_TRUE(Ends(program, 10000));
}

} // namespace
