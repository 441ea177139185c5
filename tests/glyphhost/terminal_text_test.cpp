// glyphhost's words of the command line read as Lua values in the system's
// ANSI code page, under code page 932 (double-byte) and 1252 (single-byte),
// from the locale the ctest entry sets: the value has the bytes of the text in
// that code page, and no byte of a two-byte character is read as syntax.
#include <windows.h>

#include <gtest/gtest.h>

#include <exception>
#include <string>

#include "lua_value.h"
#include "terminal_text.h"

using glyphhost::AnsiLiteralFromWide;
using glyphhost::ParseArgumentLiteral;
using glyphhost::UnwritableText;

namespace {

struct WordCase {
    const wchar_t* word;
    std::string value;  // the string the word gives
};

void ExpectValues(const WordCase* cases, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        const std::string text = glyphhost::Utf8FromWide(cases[i].word);
        try {
            const glyphhost::Value value = ParseArgumentLiteral(AnsiLiteralFromWide(cases[i].word));
            EXPECT_EQ(value.type, glyphhost::Value::Type::String) << text;
            EXPECT_EQ(value.string, cases[i].value) << text;
        } catch (const std::exception& e) {
            ADD_FAILURE() << text << ": " << e.what();
        }
    }
}

// The refusal names the character that the code page lacks, whole.
void ExpectRefused(const wchar_t* word, const std::string& missing)
{
    try {
        AnsiLiteralFromWide(word);
        ADD_FAILURE() << glyphhost::Utf8FromWide(word) << " was taken";
    } catch (const UnwritableText& e) {
        EXPECT_NE(std::string(e.what()).find("(" + std::to_string(GetACP()) + ")"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("has no \"" + missing + "\""), std::string::npos) << e.what();
    }
}

}  // namespace

TEST(TerminalTextCodePage932, WordsKeepTheirCharacters)
{
    ASSERT_EQ(GetACP(), 932u) << "the ctest entry sets the locale for code page 932";
    // ソ is 83 5C in code page 932, フ 83 74, ト 83 67, ゴ 83 53.
    const std::string soft = "\x83\x5C" "\x83\x74" "\x83\x67";
    const WordCase cases[] = {
        {L"ソフト", soft},
        {L"'ソフト'", soft},  // the second byte 5C is no escape
        {L"\"ソ\"", "\x83\x5C"},
        {L"'\\ソ'", "\x83\x5C"},  // a backslash before a character stands for it
        {L"'\\\\ソ'", "\\\x83\x5C"},  // an escaped backslash, then the character
        {L"'\\131\\083'", "\x83\x53"},  // escapes are bytes of the converted text
        {L"'\\65ソ'", "A\x83\x5C"},
    };
    ExpectValues(cases, sizeof cases / sizeof cases[0]);
    ExpectRefused(L"'Café'", "é");
    ExpectRefused(L"'\U0001F600'", "\xF0\x9F\x98\x80");
}

TEST(TerminalTextCodePage1252, WordsKeepTheirCharacters)
{
    ASSERT_EQ(GetACP(), 1252u) << "the ctest entry sets the locale for code page 1252";
    const WordCase cases[] = {
        {L"Café", "Caf\xE9"},
        {L"'Café'", "Caf\xE9"},
        {L"'\\é'", "\xE9"},
        {L"'\\233'", "\xE9"},
    };
    ExpectValues(cases, sizeof cases / sizeof cases[0]);
    ExpectRefused(L"IPAゴシック", "ゴ");
    // No look-alike stands in for a character the code page lacks.
    ExpectRefused(L"'\u0100'", "\xC4\x80");
}
