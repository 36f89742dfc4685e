#pragma once

#include "MailTransport.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslSocket>

namespace corvane {

/// The mail transport over Qt Network: a QSslSocket driven by blocking waits on the caller's
/// thread without a time-out of its own. Certificates are checked against the system's trust store
/// (plus any extra authorities given) and against the host name the user typed.
class QtMailTransport : public MailTransport
{
public:
    explicit QtMailTransport(QList<QSslCertificate> extraCaCertificates = {});
    ~QtMailTransport() override;
    QtMailTransport(const QtMailTransport&) = delete;
    QtMailTransport& operator=(const QtMailTransport&) = delete;

    void connect(const std::string& host, int port, bool implicitTls) override;
    void write(std::string_view bytes) override;
    std::string readLine(std::size_t maxLength) override;
    void startTls(const std::string& host) override;
    bool hasBufferedInput() override;
    bool isEncrypted() const override;
    void close() noexcept override;

private:
    void prepareTls(const std::string& host);
    [[noreturn]] void failTls(const std::string& host);
    [[noreturn]] void failSocket(const std::string& what);
    void receiveMore();

    QSslSocket m_socket;
    QList<QSslCertificate> m_extraCaCertificates;
    QByteArray m_buffer;
};

} // namespace corvane
