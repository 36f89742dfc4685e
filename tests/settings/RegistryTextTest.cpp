// SPDX-License-Identifier: GPL-3.0-or-later
#include "RegistryText.h"

#include "Error.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// Adds no terminator, for data that must be stored exactly as it stands.
std::vector<std::uint8_t> Bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}
// Adds the terminating zero that registry strings normally carry, so even an empty text is one
// byte long.
std::vector<std::uint8_t> Text(std::string_view text)
{
    auto data = Bytes(text);
    data.push_back(0);
    return data;
}

TEST(RegistryTextTest, EveryKindOfValueRoundTripsExactly)
{
    // Several entries do not fit the plain form of their type: strings with a zero inside, without
    // a terminator or without data, and a dword of two bytes. They must come back byte for byte
    // and not be repaired or padded.
    const std::vector<StoredValue> values = {
        {"AuthorID", ValueType::String, Text("12345")},
        {"Empty", ValueType::String, Text("")},
        {"Quotes \"and\" \\slashes\\", ValueType::String, Text("a \"quoted\" C:\\path\\ and \\\"")},
        {"Utf8", ValueType::String, Text("gr\xc3\xbc\xc3\x9f \xe2\x82\xac")},
        {"InnerNul", ValueType::String, {'a', 0, 'b', 0}},
        {"NoTerminator", ValueType::String, Bytes("abc")},
        {"NoData", ValueType::String, {}},
        {"Newline", ValueType::String, Text("two\nlines\r")},
        {"Expand", ValueType::ExpandString, Text("%TEMP%\\x")},
        {"LastEvent", ValueType::Binary, {0x00, 0x00, 0x00, 0x40, 0x0b, 0xf1, 0xe2, 0x40}},
        {"EmptyBinary", ValueType::Binary, {}},
        {"cc", ValueType::Dword, {1, 0, 0, 0}},
        {"Big", ValueType::Dword, {0xff, 0xfe, 0xfd, 0xfc}},
        {"ShortDword", ValueType::Dword, {1, 2}},
        {"Multi", ValueType{7}, {'a', 0, 'b', 0, 0}},
        {"Qword", ValueType{11}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"NoneType", ValueType::None, {9}},
    };
    const std::string text = registry_text::Serialize(values);
    // Compares the whole list, so the order, names and types have to survive as well as the data.
    EXPECT_EQ(registry_text::Parse(text), values) << text;

    // The line breaks on both sides of the text make this match a complete line and not a part of
    // one.
    EXPECT_NE(text.find("\n\"AuthorID\"=\"12345\"\n"), std::string::npos);
    EXPECT_NE(
        text.find(
            "\n\"Quotes \\\"and\\\" \\\\slashes\\\\\"=\"a \\\"quoted\\\" C:\\\\path\\\\ and \\\\\\\"\"\n"),
        std::string::npos);
    EXPECT_NE(text.find("\n\"cc\"=dword:00000001\n"), std::string::npos);
    // The bytes ff fe fd fc are stored lowest first, so the number reads fcfdfeff.
    EXPECT_NE(text.find("\n\"Big\"=dword:fcfdfeff\n"), std::string::npos);
    EXPECT_NE(text.find("\n\"LastEvent\"=hex:00,00,00,40,0b,f1,e2,40\n"), std::string::npos);
    // The number in brackets is the value's type. The nine bytes are the eight characters of the
    // text and its terminating zero.
    EXPECT_NE(text.find("\n\"Expand\"=hex(2):25,54,45,4d,50,25,5c,78,00\n"), std::string::npos);
    // A zero inside the text cannot stand between quotes, so the string is written as bytes with
    // its type number, 1.
    EXPECT_NE(text.find("\n\"InnerNul\"=hex(1):61,00,62,00\n"), std::string::npos);
    // The type number is written in hexadecimal, so type 11 appears as b.
    EXPECT_NE(text.find("\n\"Qword\"=hex(b):01,02,03,04,05,06,07,08\n"), std::string::npos);
    EXPECT_NE(text.find("\n\"EmptyBinary\"=hex:\n"), std::string::npos);
    EXPECT_EQ(
        text.rfind(
            "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\Settings]\n", 0),
        0u);
}

TEST(RegistryTextTest, ReadsWindowsLineEndsCommentsAndAnEmptyFile)
{
    // Empty text means no values and is not an error, whereas a header without a key line is
    // refused in the next test.
    EXPECT_TRUE(registry_text::Parse("").empty());
    // The carriage returns and the line starting with a semicolon must leave no trace. The short
    // dword:1 is accepted and filled up to four bytes.
    const auto values = registry_text::Parse("Windows Registry Editor Version 5.00\r\n\r\n"
                                             "[HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\Settings]\r\n"
                                             "; kept by hand\r\n"
                                             "\"cc\"=dword:1\r\n");
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].data, (std::vector<std::uint8_t>{1, 0, 0, 0}));
}

TEST(RegistryTextTest, TextNotInThisFormIsRefusedWithItsLine)
{
    const std::string head =
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\Settings]\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"garbage\n", "line 1"},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Other]\n", "line 2"},
        {"Windows Registry Editor Version 5.00\n", "key line"},
        {head + "\"a\"=\"unterminated\n", "line 4"},
        {head + "\"a\"=\"bad \\n escape\"\n", "line 4"},
        {head + "\"a\"=hex:1,02\n", "line 4"},
        {head + "\"a\"=hex:01,02,\n", "line 4"},
        {head + "\"a\"=dword:123456789\n", "line 4"},
        {head + "\"a\"=dword:\n", "line 4"},
        {head + "\"a\"=hex(2:00\n", "line 4"},
        {head + "\"a\"=\"x\" trailing\n", "line 4"},
        {head + "a=\"x\"\n", "line 4"},
        {head + "\"\"=\"x\"\n", "line 4"},
        {head + "\"a\"\n", "line 4"},
        {head + "\"Name\"=\"x\"\n\"NAME\"=\"y\"\n", "line 5"},
        {head + std::string("\"a\"=\"nul\0\"\n", 11), "line 4"},
    };
    for (const auto& [text, where] : cases) {
        try {
            // The result is not needed: Parse has to throw, and reaching the next line is the
            // failure.
            registry_text::Parse(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const Error& e) {
            // Looks for the place alone, so the rest of the message can be reworded without
            // breaking the test.
            EXPECT_NE(std::string(e.what()).find(where), std::string::npos) << e.what() << " for " << text;
        }
    }
}

TEST(RegistryTextTest, NamesMustBeNonEmptyAndFreeOfControlCharacters)
{
    EXPECT_TRUE(registry_text::IsStorableName("NETBIOS-NS"));
    // Quotes and backslashes are allowed because writing escapes them.
    EXPECT_TRUE(registry_text::IsStorableName("with \"quotes\" and \\"));
    EXPECT_FALSE(registry_text::IsStorableName(""));
    EXPECT_FALSE(registry_text::IsStorableName("two\nlines"));
    // The explicit length of 4 takes in the zero, which has to be refused like the line break
    // above.
    EXPECT_FALSE(registry_text::IsStorableName(std::string_view("nul\0", 4)));
}

} // namespace
} // namespace corvane
