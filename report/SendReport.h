// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DateTime.h"
#include "EventRow.h"
#include "MailTransport.h"
#include "RegionalSettings.h"
#include "SecretText.h"
#include "StatusSink.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace corvane {

/// The largest mail sent to a server that names no limit of its own (no RFC 1870 SIZE, or SIZE
/// without a number or with 0): 10 MiB, under what common providers refuse (10 to 35 MB).
inline constexpr std::uint64_t kDefaultLargestMail = 10ULL * 1024 * 1024;

/// The smallest fixed limit a server's SIZE may name. RFC 5321 §4.5.3.1.7 has every server take
/// messages of at least 64K octets; a limit far under that is no sound server's, and would cut a
/// large report into as many mails as it has records.
inline constexpr std::uint64_t kSmallestServerLimit = 10'000;

/// The status text of a server whose SIZE names a limit under kSmallestServerLimit (Error - ...).
inline std::string ServerLimitTooSmallMessage(std::uint64_t octets)
{
    return "The mail server accepts mails of at most " + std::to_string(octets) + " octets";
}

/// Status texts of a report with a record that fits in no mail (Error - ...): the limit came from
/// the server's SIZE, or from the largest-mail setting.
inline constexpr std::string_view kRecordTooLargeForServer =
    "An event record is larger than the largest mail the server accepts";
inline constexpr std::string_view kRecordTooLargeForSetting =
    "An event record is larger than the largest mail set in the Report Options";

/// What Send reads from the window.
struct SendForm
{
    std::string host;          ///< the SMTP server: a host, or a host, ":" and a port
    std::string to;            ///< the report mailbox(es): address list
    std::string from;          ///< the sender: From address, Reply-To list, Cc list with cc on
    bool cc = false;           ///< whether the sender gets a copy
    std::string user;          ///< the SMTP user: non-empty selects AUTH LOGIN
    std::string password;      ///< the SMTP password
    std::string authorId;      ///< the DShield author ID, as typed
    std::string lastEventText; ///< newest instant sent so far, as display date-time text (or empty)
    std::string subjectZone;   ///< the batch's time-zone suffix that ends the subject
    std::string recordZone;    ///< the batch's time-zone suffix that follows each record's time
    /// Octets a mail may put on the wire when the server names no SIZE limit (the "Largest mail"
    /// option in MiB times 1024 * 1024).
    std::uint64_t largestMail = kDefaultLargestMail;
    /// "Mask my address in reports": each record's Dest IP is written masked (MaskAddress).
    bool maskAddress = false;

    /// The password leaves memory with the form, on every path out of Send.
    ~SendForm() { WipeText(password); }
};

/// Positions [begin, end) in the rows given to SendReport.
struct RowRange
{
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const RowRange&) const = default;
};

/// What Send leaves for the window.
struct SendOutcome
{
    /// True when the server accepted at least one mail: the two labels take the texts below.
    bool mailed = false;
    std::string lastUploadText;
    std::string lastEventText;
    /// True when a later mail failed (or the send was stopped) after earlier ones were accepted.
    /// The window then unticks every row inside acceptedRows, so that a second Send mails exactly
    /// the records that did not go: none twice, none lost. (After a full success the rows keep
    /// their ticks, as they always did.)
    bool partial = false;
    /// The rows whose records the server accepted, as few ranges as possible (one, as the mails
    /// go in list order): every flagged row inside a range was accepted and no flagged row outside
    /// one. Filled whenever mailed is true.
    std::vector<RowRange> acceptedRows;
    /// Records the server accepted, of recordsTotal composed.
    std::size_t recordsSent = 0;
    std::size_t recordsTotal = 0;
};

/// The Send handler's work from emptying the body to the final status (everything but the
/// cursor): composes the report from the flagged rows, mails it through a transport made by the
/// factory, and reports progress and outcome on the status bar.
///
/// The records are cut, in list order and at record boundaries, into as many mails as needed so
/// that none passes the limit: the fixed SIZE the server lists after EHLO (RFC 1870), else
/// form.largestMail; a server limit under kSmallestServerLimit sends nothing and reads
/// "Error - " + ServerLimitTooSmallMessage. The limit counts every octet DATA puts on the wire (headers,
/// CRLFs, transparency dots and the terminating "."), and MAIL FROM declares each mail's SIZE when the server
/// lists SIZE. Each mail carries the same headers and a Message-ID of its own; all go in one session, with
/// one login. When one record cannot fit in a mail, nothing is sent and the status reads "Error - " +
/// kRecordTooLargeForServer (or ...ForSetting).
///
/// The gauge follows the composition as it always did and, when the report takes more than one
/// mail, moves on from there as mails are accepted; it reaches 100 at the end. A full success
/// reads "N Events Sent" (all records). Mail failures are shown as "Error - " + message; when
/// earlier mails were accepted the text ends in " (N of M events sent)", and the outcome is
/// partial: mailed, with Last Upload at the start instant, Last Event at the newest of the Last
/// Event text and the accepted rows' instants, and the accepted rows named (see SendOutcome).
/// A Last Event or Date/Time text that no longer reads back throws Error; the caller shows it in
/// the error box.
///
/// A requested stop (from any thread) ends the composition and every wait on the server at once,
/// the connection dropped without QUIT, as the failure "Error - Sending stopped"; a stop between
/// two mails ends the send there (a partial outcome when mails went before). The wait for the
/// server's answer to a mail sent whole is the exception (SendStop): a first stop is held back
/// until the answer, and a mail accepted then counts as sent. A stop that crosses the server's
/// acceptance of a mail counts that mail too. Once the server has accepted the last mail, a stop
/// changes nothing. Runs on any thread, status calls included:
/// the caller's StatusSink carries them to the window.
SendOutcome SendReport(std::span<const EventRow> rows, const SendForm& form, TDateTime startInstant,
                       StatusSink& status, const MailTransportFactory& transports,
                       const RegionalSettings& settings, const SendStop* stop = nullptr);

} // namespace corvane
