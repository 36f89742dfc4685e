#pragma once

#include "DateTime.h"
#include "EventRow.h"
#include "MailTransport.h"
#include "RegionalSettings.h"
#include "SecureWipe.h"
#include "StatusSink.h"

#include <span>
#include <string>

namespace corvane {

/// What Send reads from the window.
struct SendForm
{
    std::string host;          ///< txtHost: a host, or a host, ":" and a port
    std::string to;            ///< txtTo: address list
    std::string from;          ///< txtFrom: From address, Reply-To list, Cc list with cc on
    bool cc = false;           ///< chkCC
    std::string user;          ///< txtUser: non-empty selects AUTH LOGIN
    std::string password;      ///< txtPassword
    std::string authorId;      ///< txtAuthorID, as typed
    std::string lastEventText; ///< lblLastEvent caption
    std::string subjectZone;   ///< FSubjectZone
    std::string recordZone;    ///< FRecordZone

    /// The password leaves memory with the form, on every path out of Send.
    ~SendForm() { SecureWipe(password); }
};

/// What Send leaves for the window's labels.
struct SendOutcome
{
    /// True when the server accepted the mail: the two labels take the texts below.
    bool mailed = false;
    std::string lastUploadText;
    std::string lastEventText;
};

/// The Send handler's work from emptying the body to the final status (everything but the
/// cursor): composes the report from the flagged rows, mails it through a transport made by the
/// factory, and reports progress and outcome on the status bar. Mail failures are shown as
/// "Error - " + message and end in an outcome with mailed == false. A Last Event or Date/Time
/// text that no longer reads back throws Error; the caller shows it in the error box.
/// A requested stop (from any thread) ends the composition and every wait on the server at once,
/// the connection dropped without QUIT, as the failure "Error - Sending stopped"; once the server
/// has accepted the mail, a stop changes nothing. Runs on any thread, status calls included: the
/// caller's StatusSink carries them to the window.
SendOutcome SendReport(std::span<const EventRow> rows, const SendForm& form, TDateTime startInstant,
                       StatusSink& status, const MailTransportFactory& transports,
                       const RegionalSettings& settings, const SendStop* stop = nullptr);

} // namespace corvane
