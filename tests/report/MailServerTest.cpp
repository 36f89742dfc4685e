// SPDX-License-Identifier: GPL-3.0-or-later
// Sends reports through the real transport to an aiosmtpd server on loopback.
#include "AddressList.h"
#include "DateTimeText.h"
#include "HelperProcess.h"
#include "SendReport.h"
#include "Version.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslSocket>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane {
namespace {

using test::HelperProcess;
using test::MakeRow;
using test::RecordingStatus;
using test::TestCertificates;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Sends reports through SendReport to a mail server running as a helper process, then compares
// what that server decoded with what the form and the rows should have produced. Each test starts
// its own server first, because form.host needs the port the server got. The send helper then runs
// SendReport, with the status calls recorded. For a mail that arrives, the server prints a MESSAGE
// line of JSON, which Parse turns into a Received. For a failure, the tests read the last status
// text and check that no such line was printed.
const RegionalSettings kUs = RegionalSettings::EnglishUnitedStates();

/// What the server received, as it decoded it.
struct Received
{
    // The envelope sender, which is separate from the From header: with two From mailboxes the
    // envelope carries only the first address.
    std::string mailFrom;
    std::vector<std::string> rcptTos;
    // The message octet for octet, with CRLF line ends and header folding intact, which the
    // decoded headers and body no longer show.
    std::string raw;
    std::string login;
    bool tls = false;
    // Reading a name with operator[] inserts an empty entry, so tests that ask whether a header
    // exists use count() and do so before any lookup of that name.
    std::map<std::string, std::string> headers;
    std::map<std::string, std::vector<std::string>> addresses; ///< "name|address", as the server decoded them
    // The decoded text uses a bare newline as line end, unlike raw, so kRecords can be compared
    // with it directly.
    std::string body;
};

/// Mailboxes as "name|address", the way Received holds them.
std::vector<std::string> Mailboxes(const std::vector<MailAddress>& list)
{
    // The order of the list is kept, so comparing two results also checks the order of the
    // mailboxes.
    std::vector<std::string> texts;
    for (const MailAddress& mailbox : list) {
        texts.push_back(mailbox.name + "|" + mailbox.address);
    }
    return texts;
}

// Expects bare JSON without the MESSAGE tag. Text that is not JSON gives a null document and an
// empty object, so the fields stay empty or false and the caller's expectations report it.
Received Parse(const std::string& json)
{
    const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
    Received received;
    received.mailFrom = object["mail_from"].toString().toStdString();
    for (const QJsonValue& value : object["rcpt_tos"].toArray()) {
        received.rcptTos.push_back(value.toString().toStdString());
    }
    // Base64 carries line ends and non-ASCII octets through JSON unchanged; toLatin1 is enough
    // because base64 is pure ASCII.
    received.raw = QByteArray::fromBase64(object["data"].toString().toLatin1()).toStdString();
    received.login = object["login"].toString().toStdString();
    received.tls = object["tls"].toBool();
    const QJsonObject headers = object["headers"].toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        received.headers[it.key().toStdString()] = it.value().toString().toStdString();
    }
    received.body = object["body"].toString().toStdString();
    const QJsonObject addresses = object["addresses"].toObject();
    for (auto it = addresses.begin(); it != addresses.end(); ++it) {
        for (const QJsonValue& mailbox : it.value().toArray()) {
            // Each mailbox arrives as a two-element array, name first and address second. The map
            // entry comes into being with the first mailbox, so a header with an empty array
            // leaves none.
            received.addresses[it.key().toStdString()].push_back(mailbox[0].toString().toStdString() + "|" +
                                                                 mailbox[1].toString().toStdString());
        }
    }
    return received;
}

// Only the first and third rows are flagged for sending. The middle one is unflagged and has the
// latest time, 09:05:40, so it would show up in the count, the body and the last event if it were
// taken by mistake.
std::vector<EventRow> Rows()
{
    return {MakeRow(true, "3/14/2006 09:05:31.750", "TCP", "192.0.2.7", " 80", "198.51.100.20", "445"),
            MakeRow(false, "3/14/2006 09:05:40.000", "TCP", "192.0.2.99", " 80", "198.51.100.20", "445"),
            MakeRow(true, "3/14/2006 09:05:32.250", "UDP", "192.0.2.8", " 53", "198.51.100.20", "53")};
}

// What Rows() must become with the author ID and record zone set in the fixture's constructor: the
// milliseconds are cut (31.750 becomes 31), and the leading blank of the source port stays.
const std::string kRecords = "2006-03-14 09:05:31 +00:00\t4711\t1\t192.0.2.7\t 80\t198.51.100.20\t445\tTCP\n"
                             "2006-03-14 09:05:32 +00:00\t4711\t1\t192.0.2.8\t 53\t198.51.100.20\t53\tUDP\n";

// googletest builds a fresh fixture for each test, so the form, the status record and the server
// process are not shared between tests.
class MailServer : public ::testing::Test
{
protected:
    // Runs once per suite, and again for the derived UntrustedCertificate suite, so a Qt without
    // TLS is named as the cause instead of showing up as puzzling certificate errors.
    static void SetUpTestSuite() { ASSERT_TRUE(QSslSocket::supportsSsl()) << "Qt has no TLS backend"; }

    // Fills in everything but the host, which depends on the port of a server not yet started. The
    // zone texts begin with a blank because they are joined directly to the text before them. The
    // author ID and record zone must agree with kRecords.
    MailServer()
    {
        form.to = "DShield Reports <reports@dshield.example>";
        form.from = "Corvane Reporter <reporter@example.org>";
        form.authorId = "4711";
        form.subjectZone = " TZ + 00:00";
        form.recordZone = " +00:00";
    }

    // Takes the arguments by value so that it can append the lifetime that all servers here get.
    // Call it before reading server->port().
    void startServer(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.end(), {"--lifetime", "60"});
        server = std::make_unique<HelperProcess>("smtp_server.py", arguments);
    }
    // Returns a plain vector so that a test can append further options, such as --login, before
    // starting the server.
    std::vector<std::string> tlsArguments(const std::string& mode, const std::string& cert,
                                          const std::string& key)
    {
        return {"--mode", mode, "--cert", cert, "--key", key};
    }
    // A factory that accepts certificates issued by the test authority, which
    // DefaultMailTransportFactory does not know.
    MailTransportFactory trusting() { return MailTransportFactoryTrusting({TestCertificates::Get().caPem}); }

    // Uses the fixed Rows(), so expectSent and kRecords fit its result. A test that needs other
    // rows calls SendReport itself.
    SendOutcome send(const MailTransportFactory& transports)
    {
        return SendReport(Rows(), form, start, status, transports, kUs);
    }
    // The server is another process, so its line may come later than the return of send; hence the
    // wait of up to ten seconds. ASSERT macros need a void function, so a timeout adds a failure
    // and returns an empty Received, and the test runs on.
    Received received()
    {
        const auto line = server->waitForLine("MESSAGE ", std::chrono::seconds(10));
        if (!line) {
            ADD_FAILURE() << "nothing delivered";
            return {};
        }
        return Parse(*line);
    }
    // Looks only at lines printed so far and does not wait, so it belongs after send has returned.
    // The server must still exist.
    void expectNothingDelivered()
    {
        for (const std::string& line : server->linesSoFar()) {
            EXPECT_THAT(line, ::testing::Not(StartsWith("MESSAGE "))) << "delivered after all";
        }
    }
    void expectSent(const SendOutcome& outcome)
    {
        EXPECT_TRUE(outcome.mailed) << status.calls.back();
        // The count is the last status call but one, as one more call follows it on success. On
        // failure the error text is the very last call.
        EXPECT_EQ(status.calls[status.calls.size() - 2], "text:2 Events Sent");
        // The newest flagged row decides, not the unflagged one at 09:05:40 and not the start
        // time.
        EXPECT_EQ(outcome.lastEventText, "3/14/2006 09:05:32.250");
    }

    // Null until startServer runs, because each test chooses its own arguments.
    std::unique_ptr<HelperProcess> server;
    SendForm form;
    // Lies a day after the rows, so a last event taken from the start time instead of the rows
    // would be noticed.
    TDateTime start = EncodeDate(2006, 3, 15) + EncodeTime(8, 0, 0, 0);
    RecordingStatus status;
};

// Follows one plain mail through all its layers: envelope, headers, decoded body and the octets on
// the wire.
TEST_F(MailServer, PlainDeliveryCarriesHeadersRecordsAndEnvelope)
{
    startServer({});
    form.host = "127.0.0.1:" + std::to_string(server->port());
    expectSent(send(DefaultMailTransportFactory()));
    Received mail = received();
    EXPECT_EQ(mail.mailFrom, "reporter@example.org");
    EXPECT_THAT(mail.rcptTos, ElementsAre("reports@dshield.example"));
    EXPECT_FALSE(mail.tls);
    EXPECT_EQ(mail.headers["Subject"], "FORMAT DSHIELD USERID 4711 TZ + 00:00");
    EXPECT_EQ(mail.headers["From"], "Corvane Reporter <reporter@example.org>");
    EXPECT_EQ(mail.headers["Reply-To"], "Corvane Reporter <reporter@example.org>");
    EXPECT_EQ(mail.headers["To"], "DShield Reports <reports@dshield.example>");
    // "Corvane" first, since peers filter on it, then the major and minor version.
    EXPECT_EQ(mail.headers["X-Mailer"], kMailerName);
    EXPECT_THAT(mail.headers["X-Mailer"], ::testing::MatchesRegex("Corvane [0-9]+\\.[0-9]+"));
    // The form does not ask for a copy here, so the header must be absent, not merely empty.
    EXPECT_EQ(mail.headers.count("Cc"), 0u);
    EXPECT_EQ(mail.headers.count("Date"), 1u);
    EXPECT_EQ(mail.headers.count("Message-ID"), 1u);
    EXPECT_EQ(mail.body, kRecords);
    // On the wire the records are exactly the body lines.
    EXPECT_THAT(mail.raw,
                ::testing::EndsWith(
                    "\r\n\r\n2006-03-14 09:05:31 +00:00\t4711\t1\t192.0.2.7\t 80\t198.51.100.20\t445\tTCP\r\n"
                    "2006-03-14 09:05:32 +00:00\t4711\t1\t192.0.2.8\t 53\t198.51.100.20\t53\tUDP\r\n"));
}

// The accented author ID goes into both the Subject and the record, and the accented name into
// From, so header and body encoding are both exercised.
TEST_F(MailServer, NonAsciiArrivesIntact)
{
    startServer({});
    form.host = "127.0.0.1:" + std::to_string(server->port());
    form.authorId = "Zoë-47";
    form.from = "Zoë Åberg <zoe@example.org>";
    const std::vector<EventRow> rows = {
        MakeRow(true, "3/14/2006 09:05:31.750", "TCP", "192.0.2.7", " 80", "198.51.100.20", "445")};
    // Stops here if sending failed, as waiting for a mail that never comes would only add a
    // second, less useful failure.
    ASSERT_TRUE(SendReport(rows, form, start, status, DefaultMailTransportFactory(), kUs).mailed);
    Received mail = received();
    EXPECT_EQ(mail.headers["Subject"], "FORMAT DSHIELD USERID Zoë-47 TZ + 00:00");
    EXPECT_EQ(mail.headers["From"], "Zoë Åberg <zoe@example.org>");
    EXPECT_EQ(mail.body, "2006-03-14 09:05:31 +00:00\tZoë-47\t1\t192.0.2.7\t 80\t198.51.100.20\t445\tTCP\n");
}

// One From list feeds four places: the first mailbox becomes the envelope sender and the From
// header, while the whole list goes into Reply-To and, with cc set, into Cc and the envelope
// recipients.
TEST_F(MailServer, CcAndReplyToListsFollowSentFrom)
{
    startServer({});
    form.host = "127.0.0.1:" + std::to_string(server->port());
    // The comma inside the quoted name must not split the list: this is two mailboxes, not three.
    form.to = "reports@dshield.example, \"Second, Desk\" <second@example.net>";
    form.from = "\"Doe, Jane\" <jane@example.org>, ops@example.org";
    form.cc = true;
    expectSent(send(DefaultMailTransportFactory()));
    Received mail = received();
    EXPECT_EQ(mail.mailFrom, "jane@example.org");
    // The To addresses come first and the Cc addresses after them, each in the order typed.
    EXPECT_THAT(mail.rcptTos, ElementsAre("reports@dshield.example", "second@example.net", "jane@example.org",
                                          "ops@example.org"));
    EXPECT_EQ(mail.headers["To"], "reports@dshield.example, \"Second, Desk\" <second@example.net>");
    EXPECT_EQ(mail.headers["Cc"], "\"Doe, Jane\" <jane@example.org>, ops@example.org");
    EXPECT_EQ(mail.headers["Reply-To"], "\"Doe, Jane\" <jane@example.org>, ops@example.org");
    EXPECT_EQ(mail.headers["From"], "\"Doe, Jane\" <jane@example.org>");
}

// Builds names and lists far too long for one header line, then checks two things apart: the
// length of each raw line, and that the server's decoding gives back the same mailboxes.
TEST_F(MailServer, LongAddressListsAndDisplayNamesArriveFoldedAndIntact)
{
    startServer({});
    form.host = "127.0.0.1:" + std::to_string(server->port());
    std::string to;
    for (int i = 0; i < 120; ++i) {
        to += "Desk " + std::to_string(i) + " <desk" + std::to_string(i) + "@example.org>, ";
    }
    // 1200 letters without a blank offer no place to fold and exceed the 998 characters a mail
    // line may have, so folding at blanks alone cannot carry this name.
    to += std::string(1200, 'L') + " <long-atom@example.org>, ";
    // The same difficulty in a quoted name, with a comma that must stay part of the name.
    to += "\"Doe, " + std::string(1100, 'J') + "\" <long-quoted@example.org>, ";
    std::string accented;
    // Each round adds five octets, as the accented letter takes two in UTF-8, so the name grows to
    // 2500 octets and needs many encoded words.
    for (int i = 0; i < 500; ++i) {
        accented += "Zoë ";
    }
    to += accented + "<long-encoded@example.org>";
    form.to = to;
    // 85 letters are already longer than a whole 78-character line, so the sender's name cannot
    // stay in one piece either.
    form.from = std::string(85, 'R') + " Reporter <reporter@example.org>";
    form.cc = true;
    expectSent(send(DefaultMailTransportFactory()));
    Received mail = received();

    // The added 2 keeps the CRLF of the last header line, so the loop below finds a line end for
    // every line, the last included.
    const std::string headers = mail.raw.substr(0, mail.raw.find("\r\n\r\n") + 2);
    for (std::size_t start = 0, end; start < headers.size(); start = end + 2) {
        end = headers.find("\r\n", start);
        const std::string line = headers.substr(start, end - start);
        // RFC 2047 allows 76 characters for a line holding an encoded word, recognised by its
        // opening mark; for other lines RFC 5322 recommends at most 78.
        EXPECT_LE(line.size(), line.find("=?") != std::string::npos ? 76u : 78u) << line;
    }
    const std::vector<std::string> sent = Mailboxes(ParseAddressList(form.to));
    // 120 numbered desks plus the three long names.
    ASSERT_EQ(sent.size(), 123u);
    EXPECT_EQ(mail.addresses["To"], sent);
    EXPECT_EQ(mail.addresses["Cc"], Mailboxes(ParseAddressList(form.from)));
    EXPECT_EQ(mail.addresses["From"], Mailboxes(ParseAddressList(form.from)));
    // The 123 To addresses plus the sender, who is added by cc.
    EXPECT_EQ(mail.rcptTos.size(), 124u);
}

// The password itself contains a colon, so only the first colon of the --login value may separate
// user from password. The login runs over a loopback connection without TLS.
TEST_F(MailServer, AuthLoginOnLoopback)
{
    startServer({"--login", "reporter:s3cr:et"});
    form.host = "127.0.0.1:" + std::to_string(server->port());
    form.user = "reporter";
    form.password = "s3cr:et";
    expectSent(send(DefaultMailTransportFactory()));
    EXPECT_EQ(received().login, "reporter");
}

TEST_F(MailServer, WrongPasswordShowsTheServerText)
{
    startServer({"--login", "reporter:right"});
    form.host = "localhost:" + std::to_string(server->port());
    form.user = "reporter";
    form.password = "wrong";
    const SendOutcome outcome = send(DefaultMailTransportFactory());
    EXPECT_FALSE(outcome.mailed);
    // The status shows the server's own text, including its enhanced code 5.7.8 but without the
    // three-digit SMTP reply code.
    EXPECT_EQ(status.calls.back(), "text:Error - 5.7.8 Authentication credentials invalid");
    expectNothingDelivered();
}

// One refused recipient out of two fails the whole report: the accepted one gets no mail either.
TEST_F(MailServer, RefusedRecipientShowsTheServerText)
{
    startServer({"--refuse", "nobody@example.org"});
    form.host = "127.0.0.1:" + std::to_string(server->port());
    form.to = "reports@dshield.example, nobody@example.org";
    const SendOutcome outcome = send(DefaultMailTransportFactory());
    EXPECT_FALSE(outcome.mailed);
    // Checks that the progress display is reset and hidden after a failure too; the matcher
    // ignores order and other calls.
    EXPECT_THAT(status.calls, ::testing::IsSupersetOf({"gauge:0", "hide"}));
    EXPECT_EQ(status.calls.back(),
              "text:Error - 5.1.1 <nobody@example.org>: Recipient address rejected: no such mailbox");
    expectNothingDelivered();
}

TEST_F(MailServer, StartTlsWithTrustedAuthorityAndLogin)
{
    const TestCertificates& certificates = TestCertificates::Get();
    std::vector<std::string> arguments =
        tlsArguments("starttls", certificates.serverCert, certificates.serverKey);
    arguments.insert(arguments.end(), {"--login", "reporter:s3cret"});
    startServer(arguments);
    form.host = "localhost:" + std::to_string(server->port());
    form.user = "reporter";
    form.password = "s3cret";
    expectSent(send(trusting()));
    Received mail = received();
    EXPECT_TRUE(mail.tls);
    // With STARTTLS and a login in the same session, the server must have seen both.
    EXPECT_EQ(mail.login, "reporter");
    EXPECT_EQ(mail.body, kRecords);
}

TEST_F(MailServer, ImplicitTlsOnPort465)
{
    const TestCertificates& certificates = TestCertificates::Get();
    startServer(tlsArguments("implicit", certificates.serverCert, certificates.serverKey));
    // Port 465 in the form selects TLS from the first octet. The helper listens on a port of its
    // own, so RedirectPort465 wraps the factory and leads the connection there.
    form.host = "localhost:465";
    expectSent(send(test::RedirectPort465(trusting(), server->port())));
    Received mail = received();
    EXPECT_TRUE(mail.tls);
    EXPECT_EQ(mail.body, kRecords);
}

struct UntrustedCase
{
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    // Handed to the server as --mode; it also decides whether the test uses port 465.
    const char* mode;
    bool rogue;      ///< self-signed certificate instead of one from the test authority
    bool systemOnly; ///< the program's own factory, which trusts only the system store
};

// MailServer already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class UntrustedCertificate : public MailServer, public ::testing::WithParamInterface<UntrustedCase>
{
};

TEST_P(UntrustedCertificate, NothingIsSentAndTheErrorSaysWhy)
{
    const TestCertificates& certificates = TestCertificates::Get();
    const UntrustedCase& c = GetParam();
    // Certificate and key are chosen by the same flag, since a key works only with its own
    // certificate.
    startServer(tlsArguments(c.mode, c.rogue ? certificates.rogueCert : certificates.serverCert,
                             c.rogue ? certificates.rogueKey : certificates.serverKey));
    const bool implicit = std::string(c.mode) == "implicit";
    form.host = implicit ? "localhost:465" : "localhost:" + std::to_string(server->port());
    form.user = "reporter";
    form.password = "s3cret";
    const MailTransportFactory base = c.systemOnly ? DefaultMailTransportFactory() : trusting();
    const SendOutcome outcome = send(implicit ? test::RedirectPort465(base, server->port()) : base);
    EXPECT_FALSE(outcome.mailed);
    // Only the beginning is compared, as the reason after the colon differs with the cause.
    EXPECT_THAT(status.calls.back(),
                StartsWith("text:Error - The certificate of localhost did not verify: "));
    EXPECT_THAT(status.calls, ::testing::IsSupersetOf({"gauge:0", "hide"}));
    expectNothingDelivered();
}

// The first two cases fail although the transport trusts the test authority. The third uses the
// regular server certificate and fails because the default factory does not know that authority.
INSTANTIATE_TEST_SUITE_P(Certificates, UntrustedCertificate,
                         ::testing::Values(UntrustedCase{"SelfSignedStartTls", "starttls", true, false},
                                           UntrustedCase{"SelfSignedImplicit", "implicit", true, false},
                                           UntrustedCase{"TestAuthorityUnknownToTheSystem", "starttls", false,
                                                         true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Trusting the test authority is not enough: the certificate must also be for localhost, the host
// in the form.
TEST_F(MailServer, CertificateForAnotherNameIsRefused)
{
    const TestCertificates& certificates = TestCertificates::Get();
    startServer(tlsArguments("starttls", certificates.otherNameCert, certificates.otherNameKey));
    form.host = "localhost:" + std::to_string(server->port());
    const SendOutcome outcome = send(trusting());
    EXPECT_FALSE(outcome.mailed);
    EXPECT_THAT(status.calls.back(),
                StartsWith("text:Error - The certificate of localhost did not verify: "));
    expectNothingDelivered();
}

// The server talks plain SMTP while the client expects TLS at once, so it fails before any
// certificate is examined and the error is a different one.
TEST_F(MailServer, PlainServerOnImplicitTlsPortFailsTheHandshake)
{
    startServer({});
    form.host = "localhost:465";
    const SendOutcome outcome = send(test::RedirectPort465(trusting(), server->port()));
    EXPECT_FALSE(outcome.mailed);
    EXPECT_THAT(status.calls.back(), StartsWith("text:Error - The TLS handshake with localhost failed"));
    expectNothingDelivered();
}

TEST_F(MailServer, UnreachableServerDescribesTheSocketFailure)
{
    // Take a free port and make sure nobody listens on it.
    int port = 0;
    {
        startServer({});
        // The port must be read before reset, which leaves server null. For the same reason this
        // test cannot call expectNothingDelivered.
        port = server->port();
        server.reset();
    }
    form.host = "127.0.0.1:" + std::to_string(port);
    const SendOutcome outcome = send(DefaultMailTransportFactory());
    EXPECT_FALSE(outcome.mailed);
    // The port changes from run to run and the socket error text from platform to platform, so
    // neither is compared.
    EXPECT_THAT(status.calls.back(), StartsWith("text:Error - Cannot connect to 127.0.0.1:"));
}

} // namespace
} // namespace corvane
