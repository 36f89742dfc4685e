// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtMailTransport.h"

#include "Error.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslError>
#include <QStringList>
#include <QTimer>

namespace corvane {

namespace {

/// How often a wait looks at the stop and the clock: a stop takes effect within this time.
constexpr int kWaitSliceMs = 50;

std::string Text(const QString& text)
{
    return text.toStdString();
}

} // namespace

QtMailTransport::QtMailTransport(QList<QSslCertificate> extraCaCertificates, MailTimeLimits limits)
    : m_extraCaCertificates(std::move(extraCaCertificates)), m_limits(limits)
{
    // Qt stops taking input from the system once this much waits unread, so a server that floods
    // the connection fills the system's buffers, not this process's memory; a write finds it and
    // ends (waitUntil).
    m_socket.setReadBufferSize(static_cast<qint64>(ReplyLimits::kUnreadInput) + 1);
}

QtMailTransport::~QtMailTransport()
{
    close();
}

void QtMailTransport::setStop(const SendStop* stop) noexcept
{
    m_stop = stop;
}

void QtMailTransport::drop(const std::string& message)
{
    // Dropped, not closed: nothing more goes out, not even what is still queued.
    m_socket.abort();
    m_buffer.clear();
    throw Error(message);
}

void QtMailTransport::throwIfStopped()
{
    if (m_stop != nullptr && m_stop->requested()) {
        drop(std::string(kSendingStopped));
    }
}

bool QtMailTransport::waitUntil(const std::function<bool()>& ready, Wait wait)
{
    const std::chrono::milliseconds limit = wait == Wait::Connect      ? m_limits.connect
                                            : wait == Wait::FinalReply ? m_limits.finalReply
                                                                       : m_limits.silence;
    QElapsedTimer quiet;
    quiet.start();
    // Owns the connections below; it goes before the clock they restart.
    QObject watch;
    if (wait != Wait::Connect) {
        const auto moved = [&quiet] { quiet.restart(); };
        QObject::connect(&m_socket, &QIODevice::bytesWritten, &watch, moved);
        QObject::connect(&m_socket, &QSslSocket::encryptedBytesWritten, &watch, moved);
        // While writing, only our own bytes leaving count: a peer that takes nothing and talks
        // instead must not keep the wait going.
        if (wait != Wait::Write) {
            QObject::connect(&m_socket, &QIODevice::readyRead, &watch, moved);
        }
    }
    // Only there to wake the thread when nothing else happens.
    QTimer slice;
    slice.start(kWaitSliceMs);
    while (true) {
        if (ready()) {
            return true;
        }
        if (m_stop != nullptr && m_stop->requested()) {
            if (wait == Wait::FinalReply && !m_stop->requestedNow()) {
                m_stop->heldBack();
            } else {
                // A stop that crosses what was awaited (the server's acceptance of a mail, most of
                // all): what the system already holds counts.
                QCoreApplication::processEvents();
                if (ready()) {
                    return true;
                }
                drop(std::string(kSendingStopped));
            }
        }
        if (m_socket.state() == QAbstractSocket::UnconnectedState) {
            return false;
        }
        if (wait == Wait::Write && static_cast<std::size_t>(m_buffer.size() + m_socket.bytesAvailable()) >
                                       ReplyLimits::kUnreadInput) {
            drop(std::string(kDataOutOfTurn));
        }
        if (quiet.elapsed() >= limit.count()) {
            drop(NoAnswerMessage(limit));
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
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
    throwIfStopped();
    m_buffer.clear();
    const QString hostName = QString::fromStdString(host);
    const auto portNumber = static_cast<quint16>(port);
    if (implicitTls) {
        prepareTls(host);
        m_socket.connectToHostEncrypted(hostName, portNumber, hostName);
    } else {
        m_socket.connectToHost(hostName, portNumber);
    }
    // The name lookup runs in Qt's own threads and the connection is made by this thread's events,
    // so the connect limit bounds both together.
    const bool connected =
        waitUntil([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, Wait::Connect);
    if (connected && implicitTls && !waitUntil([this] { return m_socket.isEncrypted(); }, Wait::Exchange)) {
        if (m_socket.error() == QAbstractSocket::SslHandshakeFailedError ||
            !m_socket.sslHandshakeErrors().isEmpty()) {
            failTls(host);
        }
    }
    if (m_socket.state() != QAbstractSocket::ConnectedState) {
        failSocket("Cannot connect to " + host + ":" + std::to_string(port));
    }
}

void QtMailTransport::write(std::string_view bytes)
{
    throwIfStopped();
    if (m_socket.state() != QAbstractSocket::ConnectedState) {
        // The server may have hung up while its last words were looked for (hasBufferedInput).
        if (m_socket.error() == QAbstractSocket::RemoteHostClosedError) {
            failSocket("Cannot send to the SMTP server");
        }
        throw Error("Cannot send to the SMTP server: the connection is closed");
    }
    const qint64 written = m_socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
    if (written != static_cast<qint64>(bytes.size())) {
        failSocket("Cannot send to the SMTP server");
    }
    const bool sent =
        waitUntil([this] { return m_socket.bytesToWrite() == 0 && m_socket.encryptedBytesToWrite() == 0; },
                  Wait::Write);
    if (!sent) {
        failSocket("Cannot send to the SMTP server");
    }
}

void QtMailTransport::receiveMore(ReplyWait wait)
{
    if (!waitUntil([this] { return m_socket.bytesAvailable() > 0; },
                   wait == ReplyWait::FinalReply ? Wait::FinalReply : Wait::Reply)) {
        failSocket("No reply from the SMTP server");
    }
    m_buffer += m_socket.readAll();
}

std::string QtMailTransport::readLine(std::size_t maxLength, ReplyWait wait)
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
        receiveMore(wait);
    }
    m_socket.abort();
    m_buffer.clear();
    throw Error("The SMTP server sent a reply line longer than " + std::to_string(maxLength) + " characters");
}

void QtMailTransport::startTls(const std::string& host)
{
    throwIfStopped();
    prepareTls(host);
    m_socket.startClientEncryption();
    if (!waitUntil([this] { return m_socket.isEncrypted(); }, Wait::Exchange)) {
        failTls(host);
    }
}

bool QtMailTransport::hasBufferedInput()
{
    if (!m_buffer.isEmpty() || m_socket.bytesAvailable() > 0) {
        return true;
    }
    // What the system holds for the connection but Qt has not taken in yet: a look, no wait.
    if (m_socket.state() == QAbstractSocket::ConnectedState) {
        QCoreApplication::processEvents();
    }
    return m_socket.bytesAvailable() > 0;
}

bool QtMailTransport::isEncrypted() const
{
    return m_socket.isEncrypted();
}

bool QtMailTransport::isLoopbackPeer() const
{
    if (m_socket.state() != QAbstractSocket::ConnectedState) {
        return false;
    }
    const QHostAddress peer = m_socket.peerAddress();
    bool mapped = false;
    const quint32 ipv4 = peer.toIPv4Address(&mapped);
    return peer.isLoopback() || (mapped && QHostAddress(ipv4).isLoopback());
}

void QtMailTransport::close() noexcept
{
    m_buffer.clear();
    if (m_socket.state() == QAbstractSocket::UnconnectedState) {
        return;
    }
    if (m_stop == nullptr || !m_stop->requested()) {
        // disconnectFromHost sends what is still queued (and TLS's close_notify) before closing.
        m_socket.disconnectFromHost();
        try {
            waitUntil([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; },
                      Wait::Exchange);
        } catch (...) {
            // A stop or a peer that takes nothing more: the connection is dropped below.
        }
    }
    m_socket.abort();
}

MailTransportFactory DefaultMailTransportFactory(MailTimeLimits limits)
{
    return [limits] { return std::make_unique<QtMailTransport>(QList<QSslCertificate>{}, limits); };
}

MailTransportFactory MailTransportFactoryTrusting(std::vector<std::string> extraCaCertificatesPem,
                                                  MailTimeLimits limits)
{
    QList<QSslCertificate> certificates;
    for (const std::string& pem : extraCaCertificatesPem) {
        certificates += QSslCertificate::fromData(QByteArray::fromStdString(pem), QSsl::Pem);
    }
    return [certificates, limits] { return std::make_unique<QtMailTransport>(certificates, limits); };
}

} // namespace corvane
