// SPDX-License-Identifier: GPL-3.0-or-later
// Send while the server keeps silent: the window goes on handling its events, the wait ends at its
// limit (shortened here), Esc stops the send, and a close request stops it and then closes the window.
#include "EventListModel.h"
#include "EventListView.h"
#include "HelperProcess.h"
#include "MainWindow.h"
#include "SendController.h"
#include "SendReport.h"
#include "StatusPanels.h"
#include "TestHome.h"
#include "WindowControls.h"
#include "WindowRecorders.h"
#include "WindowTest.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::HelperProcess;
using test::MakeRow;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

const QString kLastEvent = QStringLiteral("3/14/2006 09:05:12.000");
const QString kLastUpload = QStringLiteral("3/14/2006 10:00:00.000");

/// A loopback peer that greets, then reads whatever comes and never answers, until the client
/// closes. Prints "GOT <line>" for each line and "DONE" once the client has gone.
std::unique_ptr<HelperProcess> SilentPeer()
{
    return std::make_unique<HelperProcess>(
        "scripted_peer.py",
        std::vector<std::string>{R"([["send", "220 peer.test ESMTP\r\n"], ["wait_close"]])"});
}

/// A loopback port whose listener takes no more connections: its accept queue is full, so a
/// connection attempt gets no answer at all, as from a host behind a dropping firewall.
class UnansweredPort
{
public:
    UnansweredPort()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_listener, 0) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("no listener");
        }
        m_port = ntohs(address.sin_port);
        for (int& filler : m_fillers) {
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        QThread::msleep(100);
    }
    ~UnansweredPort()
    {
        for (const int filler : m_fillers) {
            ::close(filler);
        }
        ::close(m_listener);
    }
    int port() const { return m_port; }

private:
    int m_listener = -1;
    int m_fillers[3] = {-1, -1, -1};
    int m_port = 0;
};

/// What the window looked like while the send ran, sampled by a timer on the window's thread.
struct DuringSend
{
    /// Ticks that found "Sending Events" and the gauge on screen: the send was under way.
    int sendingTicks = 0;
    bool hourglass = true;
    bool controlsLocked = true;
};

class SilentServer : public windowtest::WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        Control<QLineEdit>(*form, "txtTo")->setText(QStringLiteral("reports@dshield.example"));
        Control<QLineEdit>(*form, "txtFrom")->setText(QStringLiteral("reporter@example.org"));
        Control<QLineEdit>(*form, "txtAuthorID")->setText(QStringLiteral("4711"));
        Control<QCheckBox>(*form, "chkCC")->setChecked(false);
        Control<QLineEdit>(*form, "txtUser")->clear();
        Control<QLineEdit>(*form, "txtPassword")->clear();
        Control<QLabel>(*form, "lblLastEvent")->setText(kLastEvent);
        Control<QLabel>(*form, "lblLastUpload")->setText(kLastUpload);
        for (int i = 0; i < 10; ++i) {
            form->model()->AppendRow(MakeRow(true, "3/14/2006 09:05:" + std::to_string(20 + i) + ".500",
                                             "TCP", "192.0.2.1", " 80", "198.51.100.20", "445"));
        }
        Control<EventListView>(*form, "lvEvents")->setFocus();
    }

    /// Presses Send against the port with the given limits; `during` runs once, `afterMs` into the
    /// send, on the window's thread. Returns what a 20-millisecond timer saw while the send ran.
    DuringSend Send(int port, MailTimeLimits limits, int afterMs = 0, std::function<void()> during = {})
    {
        transport = DefaultMailTransportFactory(limits);
        Control<QLineEdit>(*form, "txtHost")->setText(QStringLiteral("127.0.0.1:%1").arg(port));
        DuringSend seen;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            seen.hourglass = seen.hourglass && QApplication::overrideCursor() != nullptr &&
                             QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            for (QWidget* control : std::initializer_list<QWidget*>{
                     Control<EventListView>(*form, "lvEvents"), Control<QPushButton>(*form, "btnScrub"),
                     Control<QPushButton>(*form, "btnSend"), Control<QPushButton>(*form, "btnClear"),
                     Control<QLineEdit>(*form, "txtAuthorID"), Control<QCheckBox>(*form, "chkToss137"),
                     Control<QLineEdit>(*form, "txtTo"), Control<QLineEdit>(*form, "txtFrom"),
                     Control<QCheckBox>(*form, "chkCC"), Control<QLineEdit>(*form, "txtHost"),
                     Control<QLineEdit>(*form, "txtUser"), Control<QLineEdit>(*form, "txtPassword")}) {
                seen.controlsLocked = seen.controlsLocked && !control->isEnabled();
            }
            for (const char* item : {"mnuPasteEvents", "mnuReportOptions", "mnuPreviewReport"}) {
                seen.controlsLocked = seen.controlsLocked && !Control<QAction>(*form, item)->isEnabled();
            }
            seen.controlsLocked =
                seen.controlsLocked && !Control<EventListView>(*form, "lvEvents")->viewport()->acceptDrops();
            if (Control<StatusPanels>(*form, "StatusBar")->isGaugeVisible() &&
                Control<StatusPanels>(*form, "StatusBar")->statusText() == QStringLiteral("Sending Events")) {
                ++seen.sendingTicks;
            }
        });
        // The samples end with the send: a tick that the event loop runs in the same pass as the
        // send's end, after it, would see the window as it is after the send.
        QObject::connect(Control<SendController>(*form, "SendController"), &SendController::finished,
                         &sampler, &QTimer::stop);
        sampler.start(20);
        QTimer::singleShot(afterMs, form.get(), [&] {
            if (during) {
                during();
            }
        });
        Control<QPushButton>(*form, "btnSend")->click();
        EXPECT_TRUE(windowtest::WaitForSendEnd(*form));
        sampler.stop();
        QCoreApplication::processEvents();
        return seen;
    }

    void ExpectNothingMoved()
    {
        EXPECT_EQ(Control<QLabel>(*form, "lblLastEvent")->text(), kLastEvent);
        EXPECT_EQ(Control<QLabel>(*form, "lblLastUpload")->text(), kLastUpload);
        EXPECT_EQ(form->model()->rows().size(), 10u);
        EXPECT_FALSE(Control<StatusPanels>(*form, "StatusBar")->isGaugeVisible());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }

    /// The controls are back as before the send and the list has the focus again.
    void ExpectUnlocked()
    {
        for (QWidget* control : std::initializer_list<QWidget*>{Control<EventListView>(*form, "lvEvents"),
                                                                Control<QPushButton>(*form, "btnSend"),
                                                                Control<QLineEdit>(*form, "txtHost")}) {
            EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
        }
        EXPECT_TRUE(Control<EventListView>(*form, "lvEvents")->viewport()->acceptDrops());
        EXPECT_TRUE(Control<EventListView>(*form, "lvEvents")->hasFocus());
        for (const char* item : {"mnuReportOptions", "mnuPreviewReport"}) {
            EXPECT_TRUE(Control<QAction>(*form, item)->isEnabled()) << item;
        }
    }
};

TEST_F(SilentServer, SilenceEndsAtTheLimitWhileTheWindowRunsOn)
{
    const auto peer = SilentPeer();
    const DuringSend seen = Send(peer->port(), {.connect = 10s, .silence = 1s});

    EXPECT_EQ(Control<StatusPanels>(*form, "StatusBar")->statusText(),
              QStringLiteral("Error - The mail server did not answer within 1 second"));
    ExpectNothingMoved();
    ExpectUnlocked();
    // A blocked window's timer would not have run at all during the second of silence.
    EXPECT_GT(seen.sendingTicks, 10);
    EXPECT_TRUE(seen.hourglass);
    EXPECT_TRUE(seen.controlsLocked);
    // The peer heard EHLO and then only the connection dropping.
    ASSERT_TRUE(peer->waitForLine("DONE").has_value());
    EXPECT_THAT(peer->linesSoFar(), Contains(HasSubstr("GOT \"EHLO ")));
    EXPECT_THAT(peer->linesSoFar(), Not(Contains(HasSubstr("QUIT"))));
}

TEST_F(SilentServer, ConnectionThatIsNeverAnsweredEndsAtTheConnectLimit)
{
    const UnansweredPort port;
    Send(port.port(), {.connect = 1s, .silence = 10s});
    EXPECT_EQ(Control<StatusPanels>(*form, "StatusBar")->statusText(),
              QStringLiteral("Error - The mail server did not answer within 1 second"));
    ExpectNothingMoved();
}

TEST_F(SilentServer, EscStopsTheSendAndTypingDuringItIsDropped)
{
    const auto peer = SilentPeer();
    Send(peer->port(), {.connect = 10s, .silence = 20s}, 500, [this] {
        QTest::keyClicks(Control<QLineEdit>(*form, "txtAuthorID"), QStringLiteral("99"));
        QTest::keyClick(form.get(), Qt::Key_Escape);
    });

    EXPECT_EQ(Control<StatusPanels>(*form, "StatusBar")->statusText(),
              QStringLiteral("Error - Sending stopped"));
    ExpectNothingMoved(); // the Esc did not reach Clear, not even once the send had ended
    ExpectUnlocked();
    EXPECT_EQ(Control<QLineEdit>(*form, "txtAuthorID")->text(), QStringLiteral("4711"));
    ASSERT_TRUE(peer->waitForLine("DONE").has_value());
    EXPECT_THAT(peer->linesSoFar(), Contains(HasSubstr("GOT \"EHLO ")));
    EXPECT_THAT(peer->linesSoFar(), Not(Contains(HasSubstr("QUIT"))));

    // Once the send has ended, Esc clicks Clear as before.
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_TRUE(form->model()->rows().empty());
}

TEST_F(SilentServer, CloseDuringTheSendStopsItThenClosesAndSaves)
{
    const auto peer = SilentPeer();
    Control<QLineEdit>(*form, "txtAuthorID")->setText(QStringLiteral("8642"));
    Send(peer->port(), {.connect = 10s, .silence = 20s}, 500, [this] { form->close(); });

    EXPECT_EQ(Control<StatusPanels>(*form, "StatusBar")->statusText(),
              QStringLiteral("Error - Sending stopped"));
    ExpectNothingMoved();
    EXPECT_FALSE(form->isVisible());
    ASSERT_TRUE(peer->waitForLine("DONE").has_value());
    EXPECT_THAT(peer->linesSoFar(), Not(Contains(HasSubstr("QUIT"))));

    form.reset();
    MainWindow reopened(RegionalSettings::EnglishUnitedStates(), home().services());
    reopened.loadSettings();
    EXPECT_EQ(Control<QLineEdit>(reopened, "txtAuthorID")->text(), QStringLiteral("8642"));
    EXPECT_EQ(Control<QLabel>(reopened, "lblLastEvent")->text(), kLastEvent);
}

/// Esc while the server works on the mail it has been sent whole: the status says the send stops
/// after the answer, the answer comes, and the mail it accepted counts.
TEST_F(SilentServer, EscWhileTheServerWorksOnTheMailWaitsForTheAnswer)
{
    HelperProcess peer("scripted_peer.py", {R"([["send", "220 peer.test ESMTP\r\n"], ["read"],
        ["send", "250 peer.test\r\n"], ["read"], ["send", "250 Ok\r\n"], ["read"], ["send", "250 Ok\r\n"],
        ["read"], ["send", "250 Ok\r\n"], ["read"], ["send", "354 End data with <CR><LF>.<CR><LF>\r\n"],
        ["read_until", "."], ["sleep", 1.5], ["send", "250 2.0.0 Ok: queued\r\n"], ["wait_close"]])"});
    bool pressed = false;
    std::vector<QString> texts;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QString text = Control<StatusPanels>(*form, "StatusBar")->statusText();
        if (texts.empty() || texts.back() != text) {
            texts.push_back(text);
        }
        if (!pressed && std::ranges::count(peer.linesSoFar(0ms), std::string("GOT \".\"")) > 0) {
            pressed = true;
            QTest::keyClick(form.get(), Qt::Key_Escape);
        }
    });
    watch.start(20);
    Send(peer.port(), {.connect = 10s, .silence = 10s});
    watch.stop();

    ASSERT_TRUE(pressed);
    EXPECT_THAT(texts, Contains(QStringLiteral("Stopping after the server answers the last mail\u2026")));
    EXPECT_EQ(Control<StatusPanels>(*form, "StatusBar")->statusText(), QStringLiteral("10 Events Sent"));
    EXPECT_EQ(Control<QLabel>(*form, "lblLastEvent")->text(), QStringLiteral("3/14/2006 09:05:29.500"));
    EXPECT_NE(Control<QLabel>(*form, "lblLastUpload")->text(), kLastUpload);
    EXPECT_EQ(form->model()->rows().size(), 10u);
    ExpectUnlocked();
}

struct SilentStage
{
    const char* name;
    const char* steps; ///< scripted_peer.py's steps: what the peer says before it falls silent
    const char* heard; ///< the last line the peer reads before its silence ("" for none)
};

void PrintTo(const SilentStage& stage, std::ostream* out)
{
    *out << stage.name;
}

class SilentAt : public ::testing::TestWithParam<SilentStage>
{
};

/// Wherever the server falls silent, the send ends at the limit, without QUIT and unmailed.
TEST_P(SilentAt, EndsAtTheSilenceLimit)
{
    HelperProcess peer("scripted_peer.py", {GetParam().steps});
    SendForm form;
    form.host = "127.0.0.1:" + std::to_string(peer.port());
    form.to = "reports@dshield.example";
    form.from = "reporter@example.org";
    form.authorId = "4711";
    const std::vector<EventRow> rows{
        MakeRow(true, "3/14/2006 09:05:20.500", "TCP", "192.0.2.1", " 80", "198.51.100.20", "445")};
    test::RecordingStatus status;
    const SendOutcome outcome = SendReport(
        rows, form, 0, status, DefaultMailTransportFactory({.connect = 10s, .silence = 1s, .finalReply = 1s}),
        RegionalSettings::EnglishUnitedStates());
    EXPECT_FALSE(outcome.mailed);
    EXPECT_EQ(status.calls.back(), "text:Error - The mail server did not answer within 1 second");
    ASSERT_TRUE(peer.waitForLine("DONE").has_value());
    const std::vector<std::string> lines = peer.linesSoFar();
    if (*GetParam().heard != '\0') {
        EXPECT_THAT(lines, Contains(std::string("GOT \"") + GetParam().heard + "\""));
    }
    EXPECT_THAT(lines, Not(Contains(HasSubstr("QUIT"))));
}

INSTANTIATE_TEST_SUITE_P(
    Stages, SilentAt,
    ::testing::Values(SilentStage{"BeforeTheGreeting", R"([["wait_close"]])", ""},
                      // The peer offers STARTTLS, agrees to it and then never answers the handshake.
                      SilentStage{"InTheTlsHandshake", R"([["send", "220 peer.test ESMTP\r\n"], ["read"],
            ["send", "250-peer.test\r\n250 STARTTLS\r\n"], ["read"], ["send", "220 Go ahead\r\n"],
            ["wait_close"]])",
                                  "STARTTLS"},
                      SilentStage{"AfterTheData", R"([["send", "220 peer.test ESMTP\r\n"], ["read"],
            ["send", "250 peer.test\r\n"], ["read"], ["send", "250 Ok\r\n"], ["read"],
            ["send", "250 Ok\r\n"], ["read"], ["send", "250 Ok\r\n"], ["read"],
            ["send", "354 End data with <CR><LF>.<CR><LF>\r\n"], ["read_until", "."], ["wait_close"]])",
                                  "."}),
    [](const ::testing::TestParamInfo<SilentStage>& info) { return std::string(info.param.name); });

TEST(SendStop, StopBeforeTheExchangeConnectsNowhere)
{
    test::FakePeer peer;
    test::RecordingStatus status;
    SendStop stop;
    stop.request();
    SendForm form;
    form.host = "127.0.0.1";
    form.to = "reports@dshield.example";
    const std::vector<EventRow> rows{
        MakeRow(true, "3/14/2006 09:05:20.500", "TCP", "192.0.2.1", " 80", "198.51.100.20", "445")};
    const SendOutcome outcome =
        SendReport(rows, form, 0, status, peer.factory(), RegionalSettings::EnglishUnitedStates(), &stop);
    EXPECT_FALSE(outcome.mailed);
    EXPECT_EQ(status.calls.back(), "text:Error - Sending stopped");
    EXPECT_TRUE(peer.trace.empty());
}

TEST(SendStop, TheLimitsSayWhatTheUserSees)
{
    EXPECT_EQ(NoAnswerMessage(MailTimeLimits::kSilence), "The mail server did not answer within 60 seconds");
    EXPECT_EQ(NoAnswerMessage(MailTimeLimits::kConnect), "The mail server did not answer within 30 seconds");
}

} // namespace
} // namespace corvane
