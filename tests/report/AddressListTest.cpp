// SPDX-License-Identifier: GPL-3.0-or-later
#include "AddressList.h"

#include "FakePeer.h"

#include <gtest/gtest.h>

namespace corvane {

namespace {

// The mailboxes are expected in the order of the text, each as display name, then address, with an
// empty name where the text gives none. The unnamed namespace keeps this type apart from the
// different AddressCase in the envelope tests.
struct AddressCase
{
    const char* text;
    std::vector<MailAddress> list;
};

class AddressListTable : public ::testing::TestWithParam<AddressCase>
{
};

TEST_P(AddressListTable, ReadsTheMailboxes)
{
    // The text is printed because the suite has no name generator: a failing case is otherwise
    // known only by its index.
    EXPECT_EQ(ParseAddressList(GetParam().text), GetParam().list) << "text: " << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AddressListTable,
    ::testing::Values(AddressCase{"", {}}, AddressCase{"   ", {}}, AddressCase{" , ,", {}},
                      AddressCase{"reports@dshield.example", {{"", "reports@dshield.example"}}},
                      AddressCase{"  a@example.org ,b@example.org,",
                                  {{"", "a@example.org"}, {"", "b@example.org"}}},
                      AddressCase{"DShield Reports <reports@dshield.example>",
                                  {{"DShield Reports", "reports@dshield.example"}}},
                      AddressCase{"<bare@example.org>", {{"", "bare@example.org"}}},
                      AddressCase{"\"Doe, Jane\" <jane@example.org>, ops@example.org",
                                  {{"Doe, Jane", "jane@example.org"}, {"", "ops@example.org"}}},
                      AddressCase{"\"Say \\\"hi\\\"\" <hi@example.org>", {{"Say \"hi\"", "hi@example.org"}}},
                      AddressCase{"jane@example.org (Jane, at work), ops@example.org",
                                  {{"Jane, at work", "jane@example.org"}, {"", "ops@example.org"}}},
                      AddressCase{"Zoë Åberg <zoe@example.org>", {{"Zoë Åberg", "zoe@example.org"}}},
                      AddressCase{"Name <>, x@example.org", {{"", "x@example.org"}}},
                      AddressCase{"Broken <open@example.org", {{"Broken", "open@example.org"}}},
                      AddressCase{"a@example.org; b@example.org", {{"", "a@example.org; b@example.org"}}}));

} // namespace
} // namespace corvane
