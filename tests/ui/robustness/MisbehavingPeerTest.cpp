// SPDX-License-Identifier: GPL-3.0-or-later
// Send through the real window against SMTP peers that misbehave: each fault ends in "Error - "
// with a message that says what went wrong, leaves both labels and the list alone, hides the
// gauge, and the next Send to a sound server goes through.
#include "HelperProcess.h"
#include "LoopbackSmtp.h"
#include "RobustnessSupport.h"
#include "WindowControls.h"
#include "WindowRecorders.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gmock/gmock.h>

namespace robustness {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

const QString kLastEvent = QStringLiteral("3/14/2006 08:00:00.000");
const QString kLastUpload = QStringLiteral("3/14/2006 10:00:00.000");

/// The peer gives up after 20 seconds; a Send that ends only then was hung on it.
constexpr qint64 kHungMs = 15000;

class MisbehavingPeer : public RobustWindowTest
{
protected:
    void SetUp() override
    {
        RobustWindowTest::SetUp();
        Control<QLineEdit>(*form, "txtTo")->setText(QStringLiteral("reports@dshield.example"));
        Control<QLineEdit>(*form, "txtFrom")->setText(QStringLiteral("reporter@example.org"));
        Control<QLineEdit>(*form, "txtAuthorID")->setText(QStringLiteral("4711"));
        Control<QLabel>(*form, "lblLastEvent")->setText(kLastEvent);
        Control<QLabel>(*form, "lblLastUpload")->setText(kLastUpload);
    }

    /// Rows enough that the message outgrows the socket buffers, so the peer can close mid-DATA
    /// while the window is still writing.
    void LoadRows(int count)
    {
        std::vector<std::string> lines;
        for (int i = 0; i < count; ++i) {
            lines.push_back(UtcLine(i));
        }
        ASSERT_EQ(load(lines), QStringLiteral("%1 Events Loaded").arg(count));
    }

    /// Presses Send against the server on the port; returns how long the window was blocked.
    qint64 SendTo(int port)
    {
        Control<QLineEdit>(*form, "txtHost")->setText(QStringLiteral("127.0.0.1:%1").arg(port));
        QElapsedTimer clock;
        clock.start();
        Control<QPushButton>(*form, "btnSend")->click();
        EXPECT_TRUE(windowtest::WaitForSendEnd(*form));
        finishAndDraw();
        return clock.elapsed();
    }
};

struct PeerFault
{
    const char* name;
    const char* messagePart; ///< what the status must say after "Error - "
};

void PrintTo(const PeerFault& fault, std::ostream* out)
{
    *out << fault.name;
}

class Fault : public MisbehavingPeer, public ::testing::WithParamInterface<PeerFault>
{
};

TEST_P(Fault, EndsInAnErrorAndTheNextSendGoesThrough)
{
    LoadRows(20000);
    {
        corvane::test::HelperProcess peer(CORVANE_ROBUSTNESS_DIR "/misbehaving_smtp_peer.py",
                                          {GetParam().name});
        const qint64 blocked = SendTo(peer.port());
        RecordProperty("status_text", status().toStdString());
        EXPECT_LT(blocked, kHungMs) << "Send hung until the peer gave up";
        EXPECT_THAT(status().toStdString(), StartsWith("Error - "));
        EXPECT_THAT(status().toStdString(), HasSubstr(GetParam().messagePart));
        EXPECT_EQ(Control<QLabel>(*form, "lblLastEvent")->text(), kLastEvent);
        EXPECT_EQ(Control<QLabel>(*form, "lblLastUpload")->text(), kLastUpload);
        EXPECT_FALSE(Control<StatusPanels>(*form, "StatusBar")->isGaugeVisible());
        EXPECT_EQ(model().rows().size(), 20000u);
        EXPECT_TRUE(peer.waitForLine("DONE ").has_value()) << "the peer never finished";
    }

    corvane::test::LoopbackSmtp server;
    SendTo(server.port());
    EXPECT_EQ(status(), QStringLiteral("20000 Events Sent"));
    EXPECT_EQ(Control<QLabel>(*form, "lblLastEvent")->text(), QStringLiteral("3/14/2006 14:33:19.999"));
    EXPECT_NE(Control<QLabel>(*form, "lblLastUpload")->text(), kLastUpload);
    EXPECT_TRUE(server.nextMail(std::chrono::milliseconds(20000)).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Peers, Fault,
    ::testing::Values(
        PeerFault{"close_after_greeting", "the server closed the connection"},
        PeerFault{"close_after_ehlo", "the server closed the connection"},
        PeerFault{"close_after_mail", "the server closed the connection"},
        // Depending on how much of the message the socket buffers took: a failed write or no reply.
        PeerFault{"close_mid_data", "SMTP server"},
        PeerFault{"ehlo_line_16385", "The SMTP server sent a reply line longer than 16384 characters"},
        PeerFault{"endless_multiline", "The SMTP server sent a reply of more than 1000 lines"},
        PeerFault{"garbage_greeting", "The SMTP server sent a malformed reply: Hello there"},
        PeerFault{"garbage_mail_reply", "The SMTP server sent a malformed reply"}),
    [](const ::testing::TestParamInfo<PeerFault>& info) { return std::string(info.param.name); });

/// Replies that look odd but are sound SMTP: the mail goes out.
class SoundPeer : public MisbehavingPeer, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(SoundPeer, Mails)
{
    LoadRows(10);
    corvane::test::HelperProcess peer(CORVANE_ROBUSTNESS_DIR "/misbehaving_smtp_peer.py", {GetParam()});
    const qint64 blocked = SendTo(peer.port());
    EXPECT_LT(blocked, kHungMs) << "Send hung until the peer gave up";
    EXPECT_EQ(status(), QStringLiteral("10 Events Sent"));
    EXPECT_EQ(Control<QLabel>(*form, "lblLastEvent")->text(), QStringLiteral("3/14/2006 09:00:09.009"));
    EXPECT_TRUE(peer.waitForLine("MAILED").has_value());
}

INSTANTIATE_TEST_SUITE_P(Peers, SoundPeer, ::testing::Values("trickle", "ehlo_line_16384"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

} // namespace
} // namespace robustness
