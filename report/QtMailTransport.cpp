#include "QtMailTransport.h"

#include "Error.h"

#include <QSslConfiguration>
#include <QSslError>
#include <QStringList>

namespace corvane {

namespace {

/// Every wait runs until the system ends it: the program sets no time-out of its own.
constexpr int kNoTimeout = -1;

std::string Text(const QString& text)
{
    return text.toStdString();
}

} // namespace

QtMailTransport::QtMailTransport(QList<QSslCertificate> extraCaCertificates)
    : m_extraCaCertificates(std::move(extraCaCertificates))
{}

QtMailTransport::~QtMailTransport()
{
    close();
}

void QtMailTransport::prepareTls(const std::string& host)
{
    if (!QSslSocket::supportsSsl()) {
        throw Error("TLS is not available on this system, so the mail to " + host + " is not sent");
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    if (!m_extraCaCertificates.isEmpty()) {
        // Setting authorities turns off Qt's on-demand loading of the system's, so name both.
        configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + m_extraCaCertificates);
    }
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_socket.setSslConfiguration(configuration);
    // The certificate must name the server the user typed, whatever address it resolved to.
    m_socket.setPeerVerifyName(QString::fromStdString(host));
}

void QtMailTransport::failTls(const std::string& host)
{
    const QList<QSslError> errors = m_socket.sslHandshakeErrors();
    std::string message;
    if (!errors.isEmpty()) {
        QStringList texts;
        for (const QSslError& error : errors) {
            texts << error.errorString();
        }
        message = "The certificate of " + host + " did not verify: " + Text(texts.join(QStringLiteral("; ")));
    } else {
        message = "The TLS handshake with " + host + " failed: " + Text(m_socket.errorString());
    }
    m_socket.abort();
    throw Error(message);
}

void QtMailTransport::failSocket(const std::string& what)
{
    std::string reason;
    switch (m_socket.error()) {
    case QAbstractSocket::RemoteHostClosedError:
        reason = "the server closed the connection";
        break;
    case QAbstractSocket::UnknownSocketError:
        reason = m_socket.state() == QAbstractSocket::UnconnectedState ? "the connection was closed"
                                                                       : Text(m_socket.errorString());
        break;
    default:
        reason = Text(m_socket.errorString());
        break;
    }
    m_socket.abort();
    throw Error(what + ": " + reason);
}

void QtMailTransport::connect(const std::string& host, int port, bool implicitTls)
{
    if (port < 0 || port > 65535) {
        throw Error("The SMTP port " + std::to_string(port) + " is out of range");
    }
    m_buffer.clear();
    const QString hostName = QString::fromStdString(host);
    const auto portNumber = static_cast<quint16>(port);
    if (implicitTls) {
        prepareTls(host);
        m_socket.connectToHostEncrypted(hostName, portNumber, hostName);
        if (!m_socket.waitForEncrypted(kNoTimeout)) {
            if (m_socket.error() == QAbstractSocket::SslHandshakeFailedError ||
                !m_socket.sslHandshakeErrors().isEmpty() ||
                m_socket.state() == QAbstractSocket::ConnectedState) {
                failTls(host);
            }
            failSocket("Cannot connect to " + host + ":" + std::to_string(port));
        }
        return;
    }
    m_socket.connectToHost(hostName, portNumber);
    if (!m_socket.waitForConnected(kNoTimeout)) {
        failSocket("Cannot connect to " + host + ":" + std::to_string(port));
    }
}

void QtMailTransport::write(std::string_view bytes)
{
    if (m_socket.state() != QAbstractSocket::ConnectedState) {
        throw Error("Cannot send to the SMTP server: the connection is closed");
    }
    const qint64 written = m_socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
    if (written != static_cast<qint64>(bytes.size())) {
        failSocket("Cannot send to the SMTP server");
    }
    while (m_socket.bytesToWrite() > 0) {
        if (!m_socket.waitForBytesWritten(kNoTimeout)) {
            failSocket("Cannot send to the SMTP server");
        }
    }
}

void QtMailTransport::receiveMore()
{
    if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(kNoTimeout)) {
        failSocket("No reply from the SMTP server");
    }
    m_buffer += m_socket.readAll();
}

std::string QtMailTransport::readLine(std::size_t maxLength)
{
    const auto limit = static_cast<qsizetype>(maxLength);
    while (true) {
        const qsizetype end = m_buffer.indexOf('\n');
        if (end >= 0) {
            qsizetype length = end;
            if (length > 0 && m_buffer[length - 1] == '\r') {
                --length;
            }
            if (length > limit) {
                break;
            }
            std::string line(m_buffer.constData(), static_cast<std::size_t>(length));
            m_buffer.remove(0, end + 1);
            return line;
        }
        // No line end yet: a CR may still come before the LF, so allow one character more.
        if (m_buffer.size() > limit + 1) {
            break;
        }
        receiveMore();
    }
    m_socket.abort();
    m_buffer.clear();
    throw Error("The SMTP server sent a reply line longer than " + std::to_string(maxLength) + " characters");
}

void QtMailTransport::startTls(const std::string& host)
{
    prepareTls(host);
    m_socket.startClientEncryption();
    if (!m_socket.waitForEncrypted(kNoTimeout)) {
        failTls(host);
    }
}

bool QtMailTransport::hasBufferedInput()
{
    return !m_buffer.isEmpty() || m_socket.bytesAvailable() > 0;
}

bool QtMailTransport::isEncrypted() const
{
    return m_socket.isEncrypted();
}

void QtMailTransport::close() noexcept
{
    m_buffer.clear();
    if (m_socket.state() == QAbstractSocket::UnconnectedState) {
        return;
    }
    // disconnectFromHost sends what is still queued (and TLS's close_notify) before closing.
    m_socket.disconnectFromHost();
    if (m_socket.state() != QAbstractSocket::UnconnectedState) {
        m_socket.waitForDisconnected(kNoTimeout);
    }
    m_socket.abort();
}

MailTransportFactory DefaultMailTransportFactory()
{
    return [] { return std::make_unique<QtMailTransport>(); };
}

MailTransportFactory MailTransportFactoryTrusting(std::vector<std::string> extraCaCertificatesPem)
{
    QList<QSslCertificate> certificates;
    for (const std::string& pem : extraCaCertificatesPem) {
        certificates += QSslCertificate::fromData(QByteArray::fromStdString(pem), QSsl::Pem);
    }
    return [certificates] { return std::make_unique<QtMailTransport>(certificates); };
}

} // namespace corvane
