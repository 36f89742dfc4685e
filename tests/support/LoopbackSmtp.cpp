// SPDX-License-Identifier: GPL-3.0-or-later
#include "LoopbackSmtp.h"

#include <QByteArray>
#include <QJsonDocument>

namespace corvane::test {

namespace {

// Runs the SMTP server script as a HelperProcess and picks its mail records out of the printed
// lines. nextMail consumes the helper's queue, while mailsSoFar filters its full history, so a
// mail seen through one is still there for the other.
constexpr const char* kMailPrefix = "MESSAGE ";

std::vector<std::string> ServerArguments(const std::vector<std::string>& arguments,
                                         std::chrono::seconds lifetime)
{
    std::vector<std::string> all{"--lifetime", std::to_string(lifetime.count())};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
}

} // namespace

LoopbackSmtp::LoopbackSmtp(const std::vector<std::string>& arguments, std::chrono::seconds lifetime)
    : m_server("smtp_server.py", ServerArguments(arguments, lifetime))
{}

QString LoopbackSmtp::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

std::optional<std::string> LoopbackSmtp::nextMail(std::chrono::milliseconds timeout)
{
    return m_server.waitForLine(kMailPrefix, timeout);
}

std::vector<std::string> LoopbackSmtp::mailsSoFar()
{
    std::vector<std::string> mails;
    // Zero means a single read without waiting, so a mail whose line is not yet fully written is
    // left out.
    for (const std::string& line : m_server.linesSoFar(std::chrono::milliseconds(0))) {
        if (line.starts_with(kMailPrefix)) {
            mails.push_back(line.substr(std::char_traits<char>::length(kMailPrefix)));
        }
    }
    return mails;
}

std::vector<QJsonObject> LoopbackSmtp::mailObjectsSoFar()
{
    std::vector<QJsonObject> objects;
    for (const std::string& mail : mailsSoFar()) {
        // A record that is not a JSON object gives an empty one, so positions still match
        // mailsSoFar.
        objects.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(mail)).object());
    }
    return objects;
}

} // namespace corvane::test
