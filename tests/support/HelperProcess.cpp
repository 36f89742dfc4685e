// SPDX-License-Identifier: GPL-3.0-or-later
#include "HelperProcess.h"

#include "Error.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace corvane::test {

// Runs Python helper scripts as child processes and reads what they print, makes test certificates
// with the openssl tool, and wraps a mail transport so that one port leads elsewhere. The
// constructor returns only after the helper has reported its port. From then on pump turns new
// bytes of the output file into whole lines, which go both to m_lines, consumed by waitForLine,
// and to m_seen, copied by linesSoFar. Nothing reads in the background: output is taken in only
// while one of these methods runs.
std::string ScriptPath(const std::string& name)
{
    return std::string(CORVANE_REPORT_TEST_DIR) + "/" + name;
}

HelperProcess::HelperProcess(const std::string& script, const std::vector<std::string>& arguments)
{
    QStringList list{QString::fromStdString(script.starts_with('/') ? script : ScriptPath(script))};
    for (const std::string& argument : arguments) {
        list << QString::fromStdString(argument);
    }
    if (!m_folder.isValid()) {
        throw std::runtime_error("no temporary folder for the helper's output");
    }
    m_output = m_folder.filePath(QStringLiteral("output.txt"));
    // Both channel settings must come before start to take effect. Errors are forwarded to the
    // test's own stderr, so a Python traceback shows up in the test's output.
    m_process.setStandardOutputFile(m_output);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"), list);
    if (!m_process.waitForStarted(10000)) {
        throw std::runtime_error("cannot start /usr/bin/python3 " + script);
    }
    // Lines printed before the port are dropped from the queue by this wait but stay in m_seen.
    // "PORT 8025" comes back as "8025".
    const auto port = waitForLine("PORT ", std::chrono::seconds(20));
    if (!port) {
        throw std::runtime_error(script + " did not report its port");
    }
    m_port = std::stoi(*port);
}

HelperProcess::~HelperProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        // The process is ended here, before the members go, so that it no longer writes into
        // m_folder when that is removed.
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

// Waits at most waitMs for new output, returning early once some arrives or the process has ended,
// then cuts it into lines. With 0 it still reads once, because readMore runs before the deadline
// is checked.
void HelperProcess::pump(int waitMs)
{
    const auto readMore = [this] {
        QFile file(m_output);
        // The file is opened afresh each time and m_read is the byte offset already taken, so
        // nothing is read twice.
        if (!file.open(QIODevice::ReadOnly) || file.size() <= m_read || !file.seek(m_read)) {
            return false;
        }
        const QByteArray more = file.readAll();
        m_read += more.size();
        m_pending += more.toStdString();
        return !more.isEmpty();
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // Waiting for the process's end also notices it when it comes, with no event loop running.
    while (!readMore() && std::chrono::steady_clock::now() < deadline &&
           m_process.state() != QProcess::NotRunning) {
        m_process.waitForFinished(10);
    }
    std::size_t end;
    // A last piece without a newline waits in m_pending for its rest: "MESS" followed by "AGE
    // {}\n" gives one line, not two.
    while ((end = m_pending.find('\n')) != std::string::npos) {
        m_lines.push_back(m_pending.substr(0, end));
        m_seen.push_back(m_lines.back());
        m_pending.erase(0, end + 1);
    }
}

// Lines that do not match are taken off the queue for good. With "A 1" and "B 2" queued, waiting
// for "B " returns "2", and a later wait for "A " no longer finds the first. The queue is searched
// before the time is checked, so a timeout of zero still returns a line that pump has already
// queued.
std::optional<std::string> HelperProcess::waitForLine(const std::string& prefix,
                                                      std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        while (!m_lines.empty()) {
            std::string line = m_lines.front();
            m_lines.pop_front();
            if (line.starts_with(prefix)) {
                return line.substr(prefix.size());
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        // Sampled before pump on purpose: if the process had already ended, that read gets all it
        // ever wrote. Asking afterwards could miss lines printed between the last read and the
        // exit.
        const bool ended = m_process.state() == QProcess::NotRunning;
        pump(static_cast<int>(std::min<long long>(left.count(), 100)));
        if (ended && m_lines.empty()) {
            return std::nullopt;
        }
    }
}

// The wait is an upper limit, since pump returns with the first new bytes. The result also holds
// the "PORT " line and lines waitForLine has consumed, and leaves the queue as it is.
std::vector<std::string> HelperProcess::linesSoFar(std::chrono::milliseconds settle)
{
    pump(static_cast<int>(settle.count()));
    return m_seen;
}

namespace {

void RunOpenssl(const QStringList& arguments, const QString& directory)
{
    QProcess process;
    process.setWorkingDirectory(directory);
    // Merged so that the exception text below carries what openssl wrote to stderr.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        throw std::runtime_error("openssl " + arguments.join(' ').toStdString() +
                                 " failed: " + process.readAll().toStdString());
    }
}

std::string ReadText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path.toStdString());
    }
    return file.readAll().toStdString();
}

void WriteText(const QString& path, const char* text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
    file.write(text);
}

// Shared by every key made here; -nodes leaves the key file unencrypted, so openssl asks for no
// passphrase.
const QStringList kEcKey = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};

/// A key and a certificate for subject/alternative names, signed by the test authority.
void MakeSigned(const QString& dir, const QString& name, const char* extensions, const QString& subject)
{
    WriteText(dir + "/" + name + ".ext", extensions);
    RunOpenssl(QStringList{"req"} + kEcKey +
                   QStringList{"-keyout", name + ".key", "-out", name + ".csr", "-subj", subject},
               dir);
    // Needs ca.pem and ca.key in dir, so the authority has to be made first. The extensions come
    // from the .ext file, not from the request.
    RunOpenssl({"x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                "-out", name + ".pem", "-days", "2", "-sha256", "-extfile", name + ".ext"},
               dir);
}

} // namespace

const TestCertificates& TestCertificates::Get()
{
    // Static like the certificates, whose paths point into it, so the files last until the program
    // ends.
    static QTemporaryDir directory;
    static TestCertificates certificates = [] {
        if (!directory.isValid()) {
            throw std::runtime_error("no temporary directory");
        }
        const QString dir = directory.path();
        RunOpenssl(QStringList{"req", "-x509"} + kEcKey +
                       QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                                   "/CN=Corvane Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                                   "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
                   dir);
        MakeSigned(dir, "server",
                   "subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                   "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n",
                   "/CN=localhost");
        MakeSigned(dir, "other",
                   "subjectAltName=DNS:mail.other.example\nbasicConstraints=CA:FALSE\n"
                   "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n",
                   "/CN=mail.other.example");
        // Carries the same names as the server certificate, so that only the missing signature of
        // the authority sets it apart.
        RunOpenssl(QStringList{"req", "-x509"} + kEcKey +
                       QStringList{"-keyout", "rogue.key", "-out", "rogue.pem", "-days", "2", "-subj",
                                   "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"},
                   dir);
        TestCertificates made;
        // The authority is kept as PEM text, the other members as file paths.
        made.caPem = ReadText(dir + "/ca.pem");
        made.serverCert = (dir + "/server.pem").toStdString();
        made.serverKey = (dir + "/server.key").toStdString();
        made.rogueCert = (dir + "/rogue.pem").toStdString();
        made.rogueKey = (dir + "/rogue.key").toStdString();
        made.otherNameCert = (dir + "/other.pem").toStdString();
        made.otherNameKey = (dir + "/other.key").toStdString();
        return made;
    }();
    return certificates;
}

namespace {

// Owns the inner transport and hands every call on to it; only the port given to connect may
// change.
class RedirectingTransport : public MailTransport
{
public:
    RedirectingTransport(std::unique_ptr<MailTransport> inner, int port)
        : m_inner(std::move(inner)), m_port(port)
    {}
    void connect(const std::string& host, int port, bool implicitTls) override
    {
        // With m_port 40123, port 465 becomes 40123 while 587 passes unchanged. implicitTls is
        // handed on as given, so the caller's choice for 465 still holds.
        m_inner->connect(host, port == 465 ? m_port : port, implicitTls);
    }
    void write(std::string_view bytes) override { m_inner->write(bytes); }
    std::string readLine(std::size_t maxLength, ReplyWait wait) override
    {
        return m_inner->readLine(maxLength, wait);
    }
    void startTls(const std::string& host) override { m_inner->startTls(host); }
    bool hasBufferedInput() override { return m_inner->hasBufferedInput(); }
    bool isEncrypted() const override { return m_inner->isEncrypted(); }
    bool isLoopbackPeer() const override { return m_inner->isLoopbackPeer(); }
    void setStop(const SendStop* stop) noexcept override { m_inner->setStop(stop); }
    void close() noexcept override { m_inner->close(); }

private:
    std::unique_ptr<MailTransport> m_inner;
    int m_port;
};

} // namespace

MailTransportFactory RedirectPort465(MailTransportFactory inner, int actualPort)
{
    // The lambda keeps its own copy of the inner factory and calls it for each transport, so no
    // two share a connection object.
    return [inner, actualPort] { return std::make_unique<RedirectingTransport>(inner(), actualPort); };
}

} // namespace corvane::test
