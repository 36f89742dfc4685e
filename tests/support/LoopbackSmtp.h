// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The test's own SMTP server on loopback: aiosmtpd, as tests/report/smtp_server.py runs it.

#include "HelperProcess.h"

#include <QJsonObject>
#include <QString>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace corvane::test {

/// An aiosmtpd server on a free loopback port that takes every mail and reports each as one JSON
/// record (sender, recipients, headers, body and the raw data). It ends when this goes, or after
/// its lifetime at the latest, so a test that dies leaves no server behind.
class LoopbackSmtp
{
public:
    /// `arguments` go to the server beside its lifetime, e.g. {"--size-limit", "20000"} or
    /// {"--refuse", "someone@example.org"}. Throws when the server does not start.
    explicit LoopbackSmtp(const std::vector<std::string>& arguments = {},
                          std::chrono::seconds lifetime = std::chrono::seconds(60));

    int port() const { return m_server.port(); }
    /// The server as the window's Host field and the stored EmailServer take it: "127.0.0.1:port".
    QString host() const;

    /// The record of the next mail the server took, waiting at most `timeout` for it.
    std::optional<std::string> nextMail(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    /// The records of every mail the server has taken so far, in order.
    std::vector<std::string> mailsSoFar();
    /// The same records as JSON objects ("mail_from", "rcpt_tos", "headers", "body", "data", ...).
    std::vector<QJsonObject> mailObjectsSoFar();

private:
    HelperProcess m_server;
};

} // namespace corvane::test
