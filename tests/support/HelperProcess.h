// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers of the report tests that need Qt: helper processes, test certificates, a port redirect.

#include "FakePeer.h"
#include "MailTransport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::test {

/// A helper process (Python) that prints "PORT <n>" when ready. Killed when the object goes.
/// Its output goes to a file, not a pipe: a helper that prints while the test's thread is busy
/// (in a Send, for instance) never stalls on a full pipe.
class HelperProcess
{
public:
    /// `script` is a file name in the report tests' folder (ScriptPath), or an absolute path.
    HelperProcess(const std::string& script, const std::vector<std::string>& arguments);
    ~HelperProcess();

    int port() const { return m_port; }
    /// Waits (bounded) for the next stdout line that starts with prefix; returns it without the prefix.
    std::optional<std::string> waitForLine(const std::string& prefix,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(10));
    /// Every line printed so far (after a short bounded wait for output in flight).
    std::vector<std::string> linesSoFar(std::chrono::milliseconds settle = std::chrono::milliseconds(200));

private:
    void pump(int waitMs);

    QTemporaryDir m_folder;
    QString m_output;
    qint64 m_read = 0;
    QProcess m_process;
    std::string m_pending;
    std::deque<std::string> m_lines;
    std::vector<std::string> m_seen;
    int m_port = 0;
};

/// Where the tests keep their helper scripts.
std::string ScriptPath(const std::string& name);

/// A test certificate authority and server certificates made with the openssl tool, once per run.
struct TestCertificates
{
    std::string caPem;      ///< the authority the tests trust
    std::string serverCert; ///< file: localhost / 127.0.0.1, signed by the authority
    std::string serverKey;
    std::string rogueCert; ///< file: self-signed localhost certificate nobody trusts
    std::string rogueKey;
    std::string otherNameCert; ///< file: signed by the authority, but for another host name
    std::string otherNameKey;

    static const TestCertificates& Get();
};

/// A transport that sends port 465 to another port, so that the implicit-TLS rule can be tried
/// against a server on a free port.
MailTransportFactory RedirectPort465(MailTransportFactory inner, int actualPort);

} // namespace corvane::test
