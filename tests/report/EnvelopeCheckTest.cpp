// SPDX-License-Identifier: GPL-3.0-or-later
// What Send refuses before it connects: addresses that would break out of the SMTP path, and a
// server text with a line break, which is refused as such even where its port would not read.
#include "AddressList.h"
#include "Error.h"
#include "HelperProcess.h"
#include "SendReport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane {
namespace {

using test::HelperProcess;
using test::MakeRow;
using test::RecordingStatus;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::vector<EventRow> OneRow()
{
    return {MakeRow(true, "3/14/2006 09:05:31.750", "TCP", "192.0.2.7", " 80", "198.51.100.20", "445")};
}

struct AddressCase
{
    const char* name;
    const char* from;
    const char* to;
    const char* refused; ///< the address the status names
};

class RefusedAddress : public ::testing::TestWithParam<AddressCase>
{
};

TEST_P(RefusedAddress, NothingIsConnectedOrSent)
{
    // A real server on loopback that would accept anything: it must not even see a connection.
    HelperProcess peer("scripted_peer.py", {R"([["send", "220 ready\r\n"], ["wait_close"]])"});
    SendForm form;
    form.host = "127.0.0.1:" + std::to_string(peer.port());
    form.from = GetParam().from;
    form.to = GetParam().to;
    form.authorId = "4711";
    form.subjectZone = " TZ + 00:00";
    form.recordZone = " +00:00";
    RecordingStatus status;
    const SendOutcome outcome = SendReport(OneRow(), form, 0, status, DefaultMailTransportFactory(),
                                           RegionalSettings::EnglishUnitedStates());
    EXPECT_FALSE(outcome.mailed);
    EXPECT_EQ(status.calls.back(),
              std::string("text:Error - '") + GetParam().refused + "' is not a valid mail address");
    EXPECT_EQ(status.calls[status.calls.size() - 2], "hide");
    for (const std::string& line : peer.linesSoFar(std::chrono::milliseconds(500))) {
        EXPECT_THAT(line, ::testing::Not(StartsWith("ACCEPTED"))) << "Send connected after all";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, RefusedAddress,
    ::testing::Values(
        // Without the check this rides into MAIL FROM as a parameter of the command.
        AddressCase{"ClosingBracketAndParameter", "me@example.org> RET=HDRS", "reports@dshield.example",
                    "me@example.org> RET=HDRS"},
        AddressCase{"OpeningBracket", "Me <me@example.org>",
                    "reports@dshield.example, Desk <desk<x@example.net>", "desk<x@example.net"},
        AddressCase{"Blank", "me@example.org", "reports @dshield.example", "reports @dshield.example"},
        AddressCase{"Tab", "me@example.org", "reports\t@dshield.example", "reports\t@dshield.example"},
        AddressCase{"ControlCharacter", "me\x01@example.org", "reports@dshield.example",
                    "me\x01@example.org"},
        AddressCase{"Delete", "me@example.org", "Desk <desk\x7f@example.net>", "desk\x7f@example.net"},
        // Only in Reply-To with cc off, but a header line all the same.
        AddressCase{"SecondSender", "me@example.org, ops@example.org> x", "reports@dshield.example",
                    "ops@example.org> x"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RequireMailAddress, AcceptsWhatAPathCanHold)
{
    for (const std::string& address :
         {std::string(), std::string("reports@dshield.example"), std::string("zoë@example.org"),
          std::string(64, 'l') + "@" + std::string(189, 'd')}) {
        EXPECT_NO_THROW(RequireMailAddress(address)) << address;
    }
    // A path holds at most 256 octets with its angle brackets (RFC 5321 §4.5.3.1.3).
    const std::string overlong = std::string(64, 'l') + "@" + std::string(190, 'd');
    EXPECT_THROW(RequireMailAddress(overlong), Error);
}

TEST(SendRuleOrder, LineBreakInTheServerTextComesBeforeThePort)
{
    test::FakePeer peer;
    SendForm form;
    form.to = "reports@dshield.example";
    form.from = "me@example.org";
    form.authorId = "4711";
    form.recordZone = " +00:00";
    for (const char* host : {"mail.example.org:25\nRCPT TO:<victim@example.net>", "mail.example.org\n:25",
                             "mail.example.org:\r"}) {
        form.host = host;
        RecordingStatus status;
        EXPECT_FALSE(
            SendReport(OneRow(), form, 0, status, peer.factory(), RegionalSettings::EnglishUnitedStates())
                .mailed);
        EXPECT_THAT(status.calls.back(), StartsWith("text:Error - "));
        EXPECT_THAT(status.calls.back(), HasSubstr("line break")) << "host " << host;
        EXPECT_TRUE(peer.trace.empty());
    }
}

} // namespace
} // namespace corvane
