// SPDX-License-Identifier: GPL-3.0-or-later
#include "SmtpClient.h"

#include "Error.h"
#include "FakePeer.h"
#include "MimeEncoding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane {
namespace {

using test::FakePeer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Runs SmtpClient against FakePeer, an in-process server, and checks the exchange the peer
// recorded: the ordered trace, the message bytes and the replies left unread. A test first adjusts
// the shared peer and settings, because the session runs to its end inside send() or sendError(),
// and then inspects the peer or the error text. Tests that need several mails in one session call
// Open, SendMail and Close themselves. Tests that try a table of cases build a new peer for each,
// so that no trace carries over.
class SmtpClientFake : public ::testing::Test
{
protected:
    // Host, port and HELO name are overwritten on each call, so a test passes host and port as
    // arguments. User and password stay as the test set them.
    void send(const std::string& host = "mail.example.org", int port = 25)
    {
        settings.host = host;
        settings.port = port;
        settings.heloName = "client.example";
        // The transport is held in a named variable because the client works on a reference to it;
        // the temporary client is gone before the transport is destroyed.
        const auto transport = peer.factory()();
        SmtpClient(*transport).Send(settings, envelope, "Subject: x\r\n\r\nrecord\r\n");
    }
    // Returns the text of the Error that send() raised. If nothing is raised, it records a failure
    // and returns an empty string. Exceptions of other types pass through and fail the test.
    std::string sendError(const std::string& host = "mail.example.org", int port = 25)
    {
        try {
            send(host, port);
        } catch (const Error& error) {
            return error.what();
        }
        ADD_FAILURE() << "no error";
        return {};
    }

    FakePeer peer;
    SmtpSettings settings;
    // Two recipients, so a full exchange shows one RCPT TO for each, in this order.
    SmtpEnvelope envelope{"reporter@example.org", {"reports@dshield.example", "reporter@example.org"}};
};

TEST_F(SmtpClientFake, SpeaksTheExchangeInOrderAndDoesNotAwaitQuit)
{
    send();
    EXPECT_THAT(peer.trace,
                ElementsAre("connect mail.example.org:25", "EHLO client.example", "RSET",
                            "MAIL FROM:<reporter@example.org>", "RCPT TO:<reports@dshield.example>",
                            "RCPT TO:<reporter@example.org>", "DATA", "QUIT", "close"));
    // The message already ends with a line break, so only the closing dot line is added.
    EXPECT_EQ(peer.data, "Subject: x\r\n\r\nrecord\r\n.\r\n");
    // The client closes straight after writing QUIT, so the 221 reply is still waiting at the
    // peer.
    EXPECT_THAT(peer.unread, ElementsAre("221 2.0.0 Bye"));
}

TEST_F(SmtpClientFake, FallsBackToHeloWhenEhloIsRefused)
{
    // Replaces the peer's normal EHLO answer; a 5xx here makes the client try HELO on the same
    // connection.
    peer.replies["EHLO"] = {"502 5.5.1 EHLO not implemented"};
    send();
    EXPECT_THAT(peer.trace,
                ElementsAre("connect mail.example.org:25", "EHLO client.example", "HELO client.example",
                            "RSET", "MAIL FROM:<reporter@example.org>", "RCPT TO:<reports@dshield.example>",
                            "RCPT TO:<reporter@example.org>", "DATA", "QUIT", "close"));
}

TEST_F(SmtpClientFake, RefusedHeloEndsWithTheServerText)
{
    peer.replies["EHLO"] = {"502 5.5.1 EHLO not implemented"};
    peer.replies["HELO"] = {"554 5.7.1 Go away"};
    // The code 554 is dropped from the error text, while the status 5.7.1 after it is kept as part
    // of the text.
    EXPECT_EQ(sendError(), "5.7.1 Go away");
}

TEST_F(SmtpClientFake, RsetReplyDoesNotMatter)
{
    // A refusal of RSET is ignored, although the same 502 to MAIL or RCPT would end the session.
    peer.replies["RSET"] = {"502 5.5.2 Not today"};
    send();
    EXPECT_THAT(peer.trace, ::testing::Contains("DATA"));
}

TEST_F(SmtpClientFake, LogsInWithAuthLoginOnLoopback)
{
    settings.user = "reporter";
    settings.password = "s3cret";
    // No STARTTLS is offered and port 25 is plain, yet the login goes ahead because the host is
    // the loopback address.
    send("127.0.0.1");
    EXPECT_THAT(peer.trace,
                ElementsAre("connect 127.0.0.1:25", "EHLO client.example", "RSET", "AUTH LOGIN",
                            Base64Encode("reporter"), Base64Encode("s3cret"),
                            "MAIL FROM:<reporter@example.org>", "RCPT TO:<reports@dshield.example>",
                            "RCPT TO:<reporter@example.org>", "DATA", "QUIT", "close"));
}

TEST_F(SmtpClientFake, NothingIsSentWhenLoginIsNotListed)
{
    // AUTH is offered, but LOGIN is not among its mechanisms, so the client has no way to log in.
    peer.ehlo = {"250-fake.example", "250-AUTH=PLAIN CRAM-MD5", "250 SIZE 1000000"};
    settings.user = "reporter";
    settings.password = "s3cret";
    EXPECT_EQ(sendError("127.0.0.1"), kNoLogin);
    EXPECT_THAT(peer.trace, ::testing::Not(::testing::Contains(HasSubstr("AUTH"))));
    EXPECT_THAT(peer.trace, ::testing::Not(::testing::Contains(HasSubstr("MAIL"))));
    // The missing login is noticed after RSET and before any envelope command. The session is
    // still in step at that point, so it ends with a QUIT.
    EXPECT_THAT(peer.trace,
                ElementsAre("connect 127.0.0.1:25", "EHLO client.example", "RSET", "QUIT", "close"));
}

TEST_F(SmtpClientFake, ReadsAuthEqualsFormAndNoAuthWithoutUser)
{
    // The mechanism may follow "AUTH=" as well as "AUTH ", and both forms must be recognised.
    peer.ehlo = {"250-fake.example", "250-AUTH=LOGIN", "250 HELP"};
    // The password stays empty: a user name alone is enough to make the client log in.
    settings.user = "reporter";
    send("localhost");
    EXPECT_THAT(peer.trace, ::testing::Contains("AUTH LOGIN"));

    FakePeer quiet;
    // Same capabilities as before, so the cleared user is the only reason AUTH is absent from this
    // trace.
    quiet.ehlo = peer.ehlo;
    settings.user.clear();
    const auto transport = quiet.factory()();
    SmtpClient(*transport).Send(settings, envelope, "x\r\n");
    EXPECT_THAT(quiet.trace, ::testing::Not(::testing::Contains(HasSubstr("AUTH"))));
}

TEST_F(SmtpClientFake, NeverSendsThePasswordInTheClearToARemoteHost)
{
    settings.user = "reporter";
    settings.password = "s3cret";
    EXPECT_EQ(sendError("mail.example.org"), kNoEncryption);
    EXPECT_THAT(peer.trace, ::testing::Not(::testing::Contains(HasSubstr("AUTH"))));
    // The password would travel in Base64, so the encoded form is what has to be looked for.
    EXPECT_THAT(peer.trace, ::testing::Not(::testing::Contains(Base64Encode("s3cret"))));
    EXPECT_THAT(peer.trace, ::testing::Not(::testing::Contains(HasSubstr("MAIL"))));
    EXPECT_EQ(peer.trace.back(), "close");
}

TEST_F(SmtpClientFake, UpgradesWithStartTlsAndUsesOnlyTheCapabilitiesListedAfter)
{
    // AUTH is missing from the first list and appears only in the one given after the handshake,
    // so the login succeeds only if the second list is read.
    peer.ehlo = {"250-fake.example", "250-STARTTLS", "250 SIZE 1000"};
    peer.ehloAfterTls = {"250-fake.example", "250 AUTH PLAIN LOGIN"};
    settings.user = "reporter";
    settings.password = "s3cret";
    send("mail.example.org", 587);
    // EHLO is sent again inside TLS, and RSET and the login wait until after it.
    EXPECT_THAT(peer.trace,
                ElementsAre("connect mail.example.org:587", "EHLO client.example", "STARTTLS",
                            "<tls mail.example.org>", "EHLO client.example", "RSET", "AUTH LOGIN",
                            Base64Encode("reporter"), Base64Encode("s3cret"),
                            "MAIL FROM:<reporter@example.org>", "RCPT TO:<reports@dshield.example>",
                            "RCPT TO:<reporter@example.org>", "DATA", "QUIT", "close"));

    // Offered before TLS only: not used after it, and with no login nothing is sent.
    FakePeer other;
    // The reverse of the case above: the login is listed in the clear and gone after TLS, so the
    // first list must be forgotten.
    other.ehlo = {"250-fake.example", "250-STARTTLS", "250 AUTH LOGIN"};
    other.ehloAfterTls = {"250-fake.example", "250 SIZE 1000"};
    const auto transport = other.factory()();
    try {
        SmtpClient(*transport).Send(settings, envelope, "x\r\n");
        ADD_FAILURE() << "sent without the login";
    } catch (const Error& error) {
        EXPECT_EQ(error.what(), kNoLogin);
    }
    EXPECT_THAT(other.trace, ::testing::Not(::testing::Contains("AUTH LOGIN")));
    EXPECT_THAT(other.trace, ::testing::Not(::testing::Contains(HasSubstr("MAIL"))));
}

// One row of the table below: where the client connects, what the server offers and how the
// session must end.
struct LoginCase
{
    const char* name;
    std::string host;
    std::string peerAddress; ///< where the host name led ("" : the host itself)
    int port;
    std::vector<std::string> ehlo;
    std::string_view error; ///< empty: the login is made and the mail goes
};

/// With a user, the report goes under TLS (or to loopback) and after a login, or not at all: a
/// server (or someone in the middle) that took STARTTLS or AUTH out of the list gets nothing.
TEST_F(SmtpClientFake, WithAUserTheMailGoesEncryptedAndLoggedInOrNotAtAll)
{
    // Offers the login but no STARTTLS, so on a plain port only loopback may use it.
    const std::vector<std::string> plain = {"250-fake.example", "250 AUTH LOGIN"};
    // Offers neither STARTTLS nor AUTH.
    const std::vector<std::string> stripped = {"250-fake.example", "250 8BITMIME"};
    for (const LoginCase& c : {
             LoginCase{"RemoteWithoutStartTls", "mail.example.org", "", 25, plain, kNoEncryption},
             LoginCase{"RemoteWithNeitherStartTlsNorAuth", "mail.example.org", "", 587, stripped,
                       kNoEncryption},
             LoginCase{"LocalhostThatResolvesElsewhere", "localhost", "192.0.2.80", 25, plain, kNoEncryption},
             LoginCase{"LoopbackAddressUnderAnotherName", "mail.example.org", "127.0.0.1", 25, plain,
                       kNoEncryption},
             LoginCase{"LoopbackWithoutAuth", "localhost", "127.0.0.1", 25, stripped, kNoLogin},
             LoginCase{"ImplicitTlsWithoutAuth", "mail.example.org", "", 465, stripped, kNoLogin},
             LoginCase{"LocalhostOnLoopback", "localhost", "::1", 25, plain, {}},
             LoginCase{"ImplicitTls", "mail.example.org", "", 465, plain, {}},
         }) {
        FakePeer server;
        server.ehlo = c.ehlo;
        server.peerAddress = c.peerAddress;
        settings.host = c.host;
        settings.port = c.port;
        settings.heloName = "client.example";
        settings.user = "reporter";
        settings.password = "s3cret";
        const auto transport = server.factory()();
        // Stays empty when Send returns normally, which matches the empty error of the rows that
        // succeed.
        std::string error;
        try {
            SmtpClient(*transport).Send(settings, envelope, "x\r\n");
        } catch (const Error& failure) {
            error = failure.what();
        }
        EXPECT_EQ(error, c.error) << c.name;
        if (c.error.empty()) {
            EXPECT_THAT(server.trace, ::testing::Contains(Base64Encode("s3cret"))) << c.name;
            EXPECT_EQ(server.data, "x\r\n.\r\n") << c.name;
        } else {
            // A refused row must show no AUTH, no password and no MAIL, so neither the credentials
            // nor the report has left the client.
            EXPECT_THAT(server.trace, ::testing::Not(::testing::Contains(HasSubstr("AUTH")))) << c.name;
            EXPECT_THAT(server.trace, ::testing::Not(::testing::Contains(Base64Encode("s3cret")))) << c.name;
            EXPECT_THAT(server.trace, ::testing::Not(::testing::Contains(HasSubstr("MAIL")))) << c.name;
            EXPECT_EQ(server.data, "") << c.name;
            EXPECT_EQ(server.trace.back(), "close") << c.name;
        }
    }
}

/// Without PIPELINING the server speaks only when spoken to: a reply already waiting would be
/// taken for the answer to what goes next.
TEST_F(SmtpClientFake, InputOutOfTurnEndsTheSessionBeforeAnythingMoreGoesOut)
{
    // A reply with one line too many, and the point at which the client must stop.
    struct Case
    {
        const char* verb;
        std::vector<std::string> reply;
        const char* lastSent; ///< the last line the client sent
    };
    // The last line of each reply is the surplus one. For EHLO, "250 8BITMIME" already ends the
    // reply, since a space follows the code, and "250 Ok" is left over. After DATA, the early "250
    // 2.0.0 queued" could otherwise pass for the acceptance of a message not yet sent.
    for (const Case& c : {Case{"GREETING", {"220 fake.example", "250 early"}, "connect mail.example.org:25"},
                          Case{"EHLO", {"250-fake.example", "250 8BITMIME", "250 Ok"}, "EHLO client.example"},
                          Case{"MAIL", {"250 2.1.0 Ok", "250 2.1.5 Ok"}, "MAIL FROM:<reporter@example.org>"},
                          Case{"DATA", {"354 Go ahead", "250 2.0.0 queued"}, "DATA"}}) {
        FakePeer server;
        server.replies[c.verb] = c.reply;
        // The port is left at its default, which the first case expects to be 25.
        settings.host = "mail.example.org";
        settings.heloName = "client.example";
        const auto transport = server.factory()();
        try {
            SmtpClient(*transport).Send(settings, envelope, "x\r\n");
            ADD_FAILURE() << c.verb << ": sent";
        } catch (const Error& error) {
            EXPECT_EQ(error.what(), kDataOutOfTurn) << c.verb;
        }
        EXPECT_EQ(server.data, "") << c.verb;
        // Stops the test on a short trace; with fewer than two entries the unsigned subtraction
        // below would wrap round and index out of range.
        ASSERT_GE(server.trace.size(), 2u);
        // The entry just before "close" is the last command, so no QUIT was sent either, unlike
        // after an ordinary refusal.
        EXPECT_EQ(server.trace[server.trace.size() - 2], c.lastSent) << c.verb;
        EXPECT_EQ(server.trace.back(), "close") << c.verb;
    }
}

TEST_F(SmtpClientFake, TheAnswerToEachMailIsAwaitedAsSuch)
{
    settings.host = "mail.example.org";
    settings.heloName = "client.example";
    const auto transport = peer.factory()();
    SmtpClient client(*transport);
    // Open is called once, then SendMail for each message, then Close; Send is not used here, so
    // that two mails share one session.
    client.Open(settings);
    client.SendMail(envelope, "a\r\n");
    client.SendMail(envelope, "b\r\n");
    client.Close();
    EXPECT_EQ(peer.finalReplies, 2);
}

TEST_F(SmtpClientFake, RefusesBytesQueuedAfterTheStartTlsReply)
{
    peer.ehlo = {"250-fake.example", "250 STARTTLS"};
    // The second line arrives in the clear behind the 220. Kept in a buffer, it could later be
    // taken for a reply that came through TLS.
    peer.replies["STARTTLS"] = {"220 2.0.0 Ready", "250 injected"};
    EXPECT_THAT(sendError(), HasSubstr("ahead of the TLS handshake"));
    // The prefix matches the peer's handshake entry whatever host it names, so this shows that no
    // handshake began.
    EXPECT_THAT(peer.trace, ::testing::Not(::testing::Contains(HasSubstr("<tls"))));
    EXPECT_EQ(peer.trace.back(), "close");
}

TEST_F(SmtpClientFake, Port465IsImplicitTlsAndSkipsStartTls)
{
    // STARTTLS is offered on purpose: the connection is already encrypted, so the client must
    // ignore the offer.
    peer.ehlo = {"250-fake.example", "250 STARTTLS"};
    send("mail.example.org", 465);
    EXPECT_EQ(peer.trace.front(), "connect mail.example.org:465 tls");
    EXPECT_THAT(peer.trace, ::testing::Not(::testing::Contains("STARTTLS")));
}

TEST_F(SmtpClientFake, RefusalsEndWithTheReplyTextAndAQuit)
{
    peer.replies["RCPT"] = {"550-5.1.1 The email account that you tried to reach",
                            "550 5.1.1 does not exist."};
    // Each line loses its code and separator, and the remaining texts are joined with one space.
    EXPECT_EQ(sendError(), "5.1.1 The email account that you tried to reach 5.1.1 does not exist.");
    // The first refused recipient ends the mail: the second is never named and DATA is not
    // reached, but QUIT is still sent.
    EXPECT_THAT(peer.trace, ElementsAre("connect mail.example.org:25", "EHLO client.example", "RSET",
                                        "MAIL FROM:<reporter@example.org>",
                                        "RCPT TO:<reports@dshield.example>", "QUIT", "close"));
}

TEST_F(SmtpClientFake, AcceptsRcpt251AndRefusesOtherPositiveCodes)
{
    // The override is keyed by verb, so both recipients get the 251.
    peer.replies["RCPT"] = {"251 2.1.5 User not local; will forward"};
    send();
    EXPECT_THAT(peer.trace, ::testing::Contains("DATA"));

    FakePeer odd;
    odd.replies["DATA"] = {"250 2.0.0 Ok"}; // not 354: do not send the message
    const auto transport = odd.factory()();
    EXPECT_THROW(SmtpClient(*transport).Send(settings, envelope, "x\r\n"), Error);
    EXPECT_EQ(odd.data, "");
}

TEST_F(SmtpClientFake, MalformedRepliesAreErrors)
{
    // In turn: no digits, a code that is too short, a code followed by neither space nor hyphen, a
    // code that changes from 220 to 250 within one reply, and a code starting with 0.
    for (const std::vector<std::string>& greeting : std::vector<std::vector<std::string>>{
             {"hello"}, {"22"}, {"220x ready"}, {"220-a", "250 b"}, {"099 x"}}) {
        FakePeer bad;
        bad.replies["GREETING"] = greeting;
        const auto transport = bad.factory()();
        try {
            SmtpClient(*transport).Send(settings, envelope, "x\r\n");
            ADD_FAILURE() << greeting.front();
        } catch (const Error& error) {
            EXPECT_THAT(error.what(), HasSubstr("malformed reply")) << greeting.front();
        }
        EXPECT_EQ(bad.trace.back(), "close");
    }
}

TEST_F(SmtpClientFake, GreetingOtherThan220EndsTheExchange)
{
    peer.replies["GREETING"] = {"554 5.3.2 Service unavailable"};
    EXPECT_EQ(sendError(), "5.3.2 Service unavailable");
}

TEST_F(SmtpClientFake, RefusalWithoutTextNamesTheCode)
{
    // Three digits alone are a well-formed reply without text, so the client builds a message from
    // the code instead of showing an empty one.
    peer.replies["MAIL"] = {"550"};
    EXPECT_EQ(sendError(), "The SMTP server replied 550");
}

// No user is set, so this mail could go in the clear to a server that offers no STARTTLS. Once it
// is offered and refused, the session ends before any MAIL.
TEST_F(SmtpClientFake, RefusedStartTlsNeverFallsBackToPlaintext)
{
    peer.ehlo = {"250-fake.example", "250 STARTTLS"};
    peer.replies["STARTTLS"] = {"454 4.7.0 TLS not available due to temporary reason"};
    EXPECT_EQ(sendError(), "4.7.0 TLS not available due to temporary reason");
    EXPECT_THAT(peer.trace, ElementsAre("connect mail.example.org:25", "EHLO client.example", "STARTTLS",
                                        "QUIT", "close"));
}

TEST_F(SmtpClientFake, BrokenLineAfterAcceptanceStillCountsAsSent)
{
    // The message has been accepted by the time QUIT is written, so a failure there must not be
    // reported; a caller might send the report again.
    peer.failQuit = true;
    EXPECT_NO_THROW(send());
    // Proves that the line really broke, so the test cannot pass merely because QUIT worked.
    EXPECT_THAT(peer.trace, ::testing::Contains("<broken>"));
}

TEST_F(SmtpClientFake, OneSessionCarriesSeveralMailsEachDeclaringItsSize)
{
    peer.ehlo = {"250-fake.example", "250-SIZE 35882577", "250 AUTH LOGIN"};
    settings.host = "127.0.0.1";
    settings.heloName = "client.example";
    settings.user = "reporter";
    settings.password = "s3cret";
    const SmtpEnvelope single{"reporter@example.org", {"reports@dshield.example"}};
    const auto transport = peer.factory()();
    SmtpClient client(*transport);
    client.Open(settings);
    EXPECT_TRUE(client.capabilities().size);
    EXPECT_EQ(client.capabilities().maxSize, 35882577u);
    // "Subject: a" and two line breaks make 14, ".dot" and its line break 6. The doubled dot on
    // the wire would make it 21.
    client.SendMail(single, "Subject: a\r\n\r\n.dot\r\n"); // 20 octets; stuffing is not counted
    // 14 for the header part and 6 for "no end" make 20, plus 2 for the added line break: 22.
    client.SendMail(single, "Subject: b\r\n\r\nno end");   // the CRLF DATA adds is
    client.Close();
    // Login and RSET happen once for the session; the second mail starts directly with its own
    // MAIL.
    EXPECT_THAT(peer.trace,
                ElementsAre("connect 127.0.0.1:25", "EHLO client.example", "RSET", "AUTH LOGIN",
                            Base64Encode("reporter"), Base64Encode("s3cret"),
                            "MAIL FROM:<reporter@example.org> SIZE=20", "RCPT TO:<reports@dshield.example>",
                            "DATA", "MAIL FROM:<reporter@example.org> SIZE=22",
                            "RCPT TO:<reports@dshield.example>", "DATA", "QUIT", "close"));
    // The peer appends both messages to one string: the first shows the doubled dot, the second
    // the added line break.
    EXPECT_EQ(peer.data, "Subject: a\r\n\r\n..dot\r\n.\r\nSubject: b\r\n\r\nno end\r\n.\r\n");
}

TEST_F(SmtpClientFake, ReadsTheSizeExtension)
{
    struct Case
    {
        const char* line;
        bool size;
        std::uint64_t maxSize;
    };
    // The keyword ignores case and must match whole, so SIZES does not count. With a missing,
    // unreadable or overflowing number the extension still counts, but maxSize is 0. The largest
    // 64-bit value is read exactly, and the 20-digit number beyond it overflows.
    for (const Case& c :
         {Case{"250 SIZE", true, 0}, Case{"250 SIZE 0", true, 0}, Case{"250 size 1000", true, 1000},
          Case{"250 SIZE 18446744073709551615", true, 18446744073709551615ULL},
          Case{"250 SIZE 99999999999999999999", true, 0}, Case{"250 SIZE ten", true, 0},
          Case{"250 SIZES 10", false, 0}, Case{"250 8BITMIME", false, 0}}) {
        FakePeer server;
        server.ehlo = {"250-fake.example", c.line};
        const auto transport = server.factory()();
        SmtpClient client(*transport);
        client.Open(settings);
        EXPECT_EQ(client.capabilities().size, c.size) << c.line;
        EXPECT_EQ(client.capabilities().maxSize, c.maxSize) << c.line;
        client.SendMail(envelope, "x\r\n");
        client.Close();
        // Entries 0 to 2 are connect, EHLO and RSET, so index 3 is MAIL. "x\r\n" is 3 octets,
        // declared whenever SIZE is listed, even with maxSize 0.
        EXPECT_EQ(server.trace[3],
                  c.size ? "MAIL FROM:<reporter@example.org> SIZE=3" : "MAIL FROM:<reporter@example.org>")
            << c.line;
    }
}

// The size is computed separately from the stuffing itself, so a change to one of the two
// functions must be matched in the other.
TEST(DotStuffing, SizeIsWhatDotStuffWrites)
{
    // Covers the empty message, a missing final line break, and dots at the start, after a line
    // break and alone on a line, where an undoubled dot would end the message early.
    for (const std::string_view message :
         {"", ".", "a", "a\r\n", ".a\r\n.b\r\n..\r\n", "x\r\n.", "\r\n.\r\n"}) {
        EXPECT_EQ(DotStuffedSize(message), DotStuff(message).size()) << message;
    }
}

} // namespace
} // namespace corvane
