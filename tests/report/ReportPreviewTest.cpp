// SPDX-License-Identifier: GPL-3.0-or-later
// The preview measures the records from the rows instead of composing them; what it shows must be
// what Send mails: the same number of mails, the same first mail, the same refusals.
#include "ReportPreview.h"

#include "DateTimeText.h"
#include "Error.h"
#include "FakePeer.h"
#include "RecordSizes.h"
#include "ReportComposition.h"
#include "ReportForm.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>

namespace corvane {
namespace {

using test::FakePeer;
using test::MakeRow;
using test::RecordingStatus;

const RegionalSettings kUs = RegionalSettings::EnglishUnitedStates();

SendForm Form()
{
    return test::ReportForm("127.0.0.1", "Reporter <reporter@example.org>");
}

/// What Send did with the rows and the form, read back from an in-process peer that names no
/// SIZE (so the form's largest mail decides).
struct Sent
{
    std::vector<std::string> messages; ///< each mail as submitted, transparency dots removed
    std::size_t records = 0;
    std::string status; ///< the last status text
};

Sent SendThrough(const std::vector<EventRow>& rows, const SendForm& form)
{
    FakePeer peer;
    RecordingStatus status;
    Sent sent;
    sent.records = SendReport(rows, form, 0, status, peer.factory(), kUs).recordsTotal;
    for (auto call = status.calls.rbegin(); call != status.calls.rend(); ++call) {
        if (call->starts_with("text:")) {
            sent.status = call->substr(5);
            break;
        }
    }
    std::string message;
    for (std::size_t start = 0; start < peer.data.size();) {
        const std::size_t end = peer.data.find("\r\n", start) + 2;
        const std::string_view line = std::string_view(peer.data).substr(start, end - start);
        start = end;
        if (line == ".\r\n") {
            sent.messages.push_back(std::move(message));
            message.clear();
        } else {
            message += line.starts_with('.') ? line.substr(1) : line;
        }
    }
    return sent;
}

/// The text with CRLF as "\n", and the two fields each mail makes afresh (Date, Message-ID)
/// blanked out.
std::string Comparable(std::string text)
{
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.replace(at, 2, "\n");
    }
    for (const std::string field : {"\nDate: ", "\nMessage-ID: "}) {
        text.insert(0, "\n");
        if (const std::size_t start = text.find(field); start != std::string::npos) {
            const std::size_t value = start + field.size();
            text.replace(value, text.find('\n', value) - value, "*");
        }
        text.erase(0, 1);
    }
    return text;
}

/// 300 rows a second apart, every seventh unticked, most as the loading pass makes them and every
/// fifth of texts alone. A mixed batch adds what the measuring must get right without composing:
/// destinations of every kind (masked or not), a record past the 998-octet line, non-ASCII texts
/// (quoted-printable, with dots at the starts of encoded lines) in a few places only, and years
/// of other than four digits.
std::vector<EventRow> Batch(bool mixed)
{
    const char* const destinations[] = {"198.51.100.20",
                                        " 203.0.113.9 ",
                                        "2001:db8::1",
                                        "::ffff:192.0.2.1",
                                        "not-an-address",
                                        "010.1.2.3",
                                        "1.02.3.4",
                                        "255.255.255.255",
                                        "",
                                        " 9.8.7.6",
                                        "256.1.2.3",
                                        "1.2.3",
                                        "1.2.3.4.5",
                                        "\t192.0.2.1",
                                        "0.0.0.0",
                                        "fe80::1",
                                        "::1",
                                        "198.51.100.7.",
                                        "192.0.2.10 extra text"};
    std::vector<EventRow> rows;
    for (int i = 0; i < 300; ++i) {
        TDateTime instant = EncodeDate(2006, 3, 14) + EncodeTime(9, 5, 0, 0) + i / 86400.0;
        std::string srcIp = "192.0.2." + std::to_string(i % 250);
        std::string destIp = "198.51.100." + std::to_string(i % 256);
        if (mixed) {
            // A run of one destination too, as the user's own address comes row after row.
            destIp = i >= 60 && i < 70 ? " 192.0.2.77" : destinations[i % std::size(destinations)];
            if (i == 40) {
                srcIp = std::string(1000, 'x');
            } else if (i == 120 || i == 121 || i == 250) {
                srcIp = std::string(40 + i % 37, 'x') + "\xc3\xbc" + std::string(30, '.') + std::to_string(i);
            } else if (i == 200) {
                destIp = "198.51.100.\xc3\xbc";
            } else if (i == 10) {
                instant = EncodeDate(999, 12, 31) + EncodeTime(23, 0, 0, 0);
            } else if (i == 11) {
                instant = EncodeDate(9999, 12, 31) + 5000;
            }
        }
        const std::string dateTime = FormatDisplayDateTime(instant, kUs);
        const std::string destPort = std::to_string(1000 + i);
        EventRow row = i % 5 == 0 ? MakeRow(true, dateTime, "TCP", srcIp, " 80", destIp, destPort)
                                  : EventRow::Loaded({dateTime, "TCP", srcIp, " 80", destIp, destPort},
                                                     instant, 1000 + i, kUs);
        row.setSend(i % 7 != 3);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string Sizes(std::optional<BodyLineSize> size)
{
    return size ? std::to_string(size->octets) + "/" + std::to_string(size->stuffed) : "none";
}

class MeasuredRecords : public ::testing::TestWithParam<std::tuple<bool, bool>>
{
};

TEST_P(MeasuredRecords, MeasureAsTheComposedRecords)
{
    const auto [mixed, mask] = GetParam();
    const std::vector<EventRow> rows = Batch(mixed);
    SendForm form = Form();
    form.maskAddress = mask;
    std::vector<std::string> body;
    ComposeReport(rows, form.authorId, 0, form.recordZone, kUs, body, {}, mask);
    const TextLineSizes composed(body);
    const RecordSizes measured(rows, form, kUs);
    ASSERT_EQ(measured.count(), body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        EXPECT_EQ(measured.Record(i), body[i]);
        EXPECT_EQ(Sizes(measured.SevenBit(i)), Sizes(composed.SevenBit(i))) << body[i];
        EXPECT_EQ(Sizes(measured.QuotedPrintable(i)), Sizes(composed.QuotedPrintable(i))) << body[i];
    }
    EXPECT_FALSE(measured.lineBreak());
}

INSTANTIATE_TEST_SUITE_P(Batches, MeasuredRecords, ::testing::Combine(::testing::Bool(), ::testing::Bool()));

struct CountCase
{
    const char* name;
    bool mixed;
    bool mask;
    std::uint64_t limit;
};

class PreviewCounts : public ::testing::TestWithParam<CountCase>
{
};

TEST_P(PreviewCounts, AreWhatSendMailsAndTheFirstMailIsSendsFirst)
{
    const CountCase& param = GetParam();
    const std::vector<EventRow> rows = Batch(param.mixed);
    SendForm form = Form();
    form.maskAddress = param.mask;
    form.largestMail = param.limit;
    const Sent sent = SendThrough(rows, form);
    ASSERT_EQ(sent.status, std::to_string(sent.records) + " Events Sent");

    const ReportPreview preview = PreviewReport(rows, form, kUs, std::numeric_limits<std::size_t>::max());
    EXPECT_EQ(preview.problem, std::nullopt);
    EXPECT_EQ(preview.records, sent.records);
    EXPECT_EQ(preview.unticked, rows.size() - sent.records);
    EXPECT_EQ(preview.mails, sent.messages.size());
    ASSERT_FALSE(sent.messages.empty());
    EXPECT_EQ(Comparable(preview.firstMail), Comparable(sent.messages.front()));
    EXPECT_EQ(preview.shownRecords, preview.firstMailRecords);
    EXPECT_EQ(Comparable(FirstMailText(rows, form, kUs)), Comparable(sent.messages.front()));
    if (param.mixed && param.limit < 10000) {
        // The batch reaches the cases it is made for: masked text, quoted-printable mails.
        const bool anyQuotedPrintable =
            std::any_of(sent.messages.begin(), sent.messages.end(), [](const std::string& message) {
                return message.find("quoted-printable") != std::string::npos;
            });
        EXPECT_TRUE(anyQuotedPrintable);
    }
    if (param.mask) {
        EXPECT_THAT(preview.firstMail, ::testing::HasSubstr("\t10.51.100.20\t"));
    }
}

INSTANTIATE_TEST_SUITE_P(Batches, PreviewCounts,
                         ::testing::Values(CountCase{"PlainOneMail", false, false, 1 << 20},
                                           CountCase{"PlainCutOften", false, false, 2500},
                                           CountCase{"PlainMaskedCutOften", false, true, 2500},
                                           CountCase{"PlainMaskedCutSometimes", false, true, 7000},
                                           CountCase{"MixedOneMail", true, false, 1 << 20},
                                           CountCase{"MixedMaskedOneMail", true, true, 1 << 20},
                                           CountCase{"MixedCutOften", true, false, 3000},
                                           CountCase{"MixedMaskedCutOften", true, true, 3000},
                                           CountCase{"MixedMaskedCutSometimes", true, true, 6000},
                                           CountCase{"MixedFewRecordsPerMail", true, true, 1800}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReportPreview, ShowsTheFirstRecordsUnderTheWholeMailsHeader)
{
    // The record that makes the first mail quoted-printable lies past the ones shown.
    std::vector<EventRow> rows = Batch(false);
    rows[20] =
        MakeRow(true, "3/14/2006 10:00:00.000", "TCP", "192.0.2.\xc3\xbc", " 80", "198.51.100.20", "445");
    const SendForm form = Form();
    const ReportPreview preview = PreviewReport(rows, form, kUs, 5);
    const std::string whole = FirstMailText(rows, form, kUs);
    EXPECT_EQ(preview.shownRecords, 5u);
    EXPECT_EQ(preview.firstMailRecords, preview.records);
    EXPECT_THAT(preview.firstMail, ::testing::HasSubstr("Content-Transfer-Encoding: quoted-printable\n"));
    // Date and Message-ID are each mail's own: the rest is the whole mail's beginning.
    const std::string shown = Comparable(preview.firstMail);
    EXPECT_EQ(Comparable(whole).substr(0, shown.size()), shown);
    const std::string body = shown.substr(shown.find("\n\n") + 2);
    EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 5) << body;
}

/// A change to the form or the rows that Send refuses before it connects.
struct RefusalCase
{
    const char* name;
    std::function<void(SendForm&, std::vector<EventRow>&)> change;
};

class PreviewRefusal : public ::testing::TestWithParam<RefusalCase>
{
};

TEST_P(PreviewRefusal, ReadsAsSendsStatusAndCopyThrowsIt)
{
    std::vector<EventRow> rows = Batch(false);
    SendForm form = Form();
    form.largestMail = 4000;
    GetParam().change(form, rows);
    const Sent sent = SendThrough(rows, form);
    ASSERT_TRUE(sent.messages.empty());
    std::string expected = sent.status;
    if (expected.starts_with("Error - ")) {
        expected.erase(0, 8);
    }

    const ReportPreview preview = PreviewReport(rows, form, kUs);
    EXPECT_EQ(preview.problem, expected);
    EXPECT_EQ(preview.records, sent.records);
    EXPECT_EQ(preview.firstMail, "");
    try {
        FirstMailText(rows, form, kUs);
        ADD_FAILURE() << "no Error";
    } catch (const Error& refusal) {
        EXPECT_EQ(refusal.what(), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, PreviewRefusal,
    ::testing::Values(
        RefusalCase{"RecordLargerThanAnyMail",
                    [](SendForm&, std::vector<EventRow>& rows) {
                        rows[150] = MakeRow(true, "3/14/2006 10:00:00.000", "TCP", std::string(5000, 'x'),
                                            " 80", "198.51.100.20", "445");
                    }},
        RefusalCase{"LineBreakInAnEvent",
                    [](SendForm&, std::vector<EventRow>& rows) {
                        rows[299] = MakeRow(true, "3/14/2006 10:00:00.000", "TCP", "192.0.2.1", " 80",
                                            "198.51.100.20\r\nBcc: victim@example.net", "445");
                    }},
        RefusalCase{"LineBreakInTheRecordZone",
                    [](SendForm& form, std::vector<EventRow>&) { form.recordZone = " +00:00\n"; }},
        RefusalCase{"LineBreakInTheAuthorIdBeforeTheEvents",
                    [](SendForm& form, std::vector<EventRow>& rows) {
                        form.authorId = "4711\r\n";
                        rows[0] = MakeRow(true, "3/14/2006 10:00:00.000", "TCP", "a\nb", " 80", "", "445");
                    }},
        RefusalCase{"InvalidAddress",
                    [](SendForm& form, std::vector<EventRow>&) { form.to = "a b@example.net"; }},
        RefusalCase{"InvalidPort",
                    [](SendForm& form, std::vector<EventRow>&) { form.host = "127.0.0.1:25x"; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReportPreview, NothingTickedIsNoMailAndNoProblem)
{
    std::vector<EventRow> rows = Batch(false);
    for (EventRow& row : rows) {
        row.setSend(false);
    }
    SendForm form = Form();
    form.to = "not valid <";
    const ReportPreview preview = PreviewReport(rows, form, kUs);
    EXPECT_EQ(preview.records, 0u);
    EXPECT_EQ(preview.unticked, rows.size());
    EXPECT_EQ(preview.mails, 0u);
    EXPECT_EQ(preview.problem, std::nullopt);
    EXPECT_EQ(preview.firstMail, "");
    EXPECT_EQ(FirstMailText(rows, form, kUs), "");
}

TEST(ReportPreview, UnreadableDateTimeThrowsAsSendDoes)
{
    std::vector<EventRow> rows = Batch(false);
    rows[5] = MakeRow(true, "14.03.2006 09:05:00", "TCP", "192.0.2.1", " 80", "198.51.100.20", "445");
    EXPECT_THROW(PreviewReport(rows, Form(), kUs), Error);
    EXPECT_THROW(WriteReportRecords(rows, Form(), kUs, [](std::string_view) {}), Error);
}

TEST(ReportPreview, SaveAsWritesEveryRecordOnceInOrder)
{
    // More rows than one piece holds, masked.
    std::vector<EventRow> rows;
    for (int i = 0; i < 9000; ++i) {
        const TDateTime instant = EncodeDate(2006, 3, 14) + i / 86400.0;
        rows.push_back(EventRow::Loaded({FormatDisplayDateTime(instant, kUs), "UDP", "192.0.2.1", " 53",
                                         "198.51.100." + std::to_string(i % 200), "53"},
                                        instant, 53, kUs));
        rows.back().setSend(i % 3 != 0);
    }
    SendForm form = Form();
    form.maskAddress = true;
    std::string written;
    int pieces = 0;
    WriteReportRecords(rows, form, kUs, [&](std::string_view piece) {
        written += piece;
        ++pieces;
    });
    std::vector<std::string> records;
    ComposeReport(rows, form.authorId, 0, form.recordZone, kUs, records, {}, true);
    std::string expected;
    for (const std::string& record : records) {
        expected += record + "\n";
    }
    EXPECT_EQ(written, expected);
    EXPECT_GT(pieces, 1);
    EXPECT_THAT(written.substr(0, written.find('\n')), ::testing::EndsWith("\t10.51.100.1\t53\tUDP"));
}

} // namespace
} // namespace corvane
