// Reading command-line values as Lua literals, and writing values as Lua
// source.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "lua_value.h"

using glyphhost::FormatValue;
using glyphhost::ParseArgumentLiteral;
using glyphhost::Value;

// Each literal and the value it stands for, shown as Lua source, which
// tells a number from a string ("12" against 12) and nil from "nil".
TEST(Literal, ReadsValuesAsAScriptAuthorWritesThem)
{
    // The second column is what FormatValue gives for the parsed value, so a word kept as a string
    // comes back in double quotes. An escape takes at most three decimal digits: '\65\066\0677'
    // gives A, B, C and then a plain 7.
    const struct {
        std::string text;
        std::string value;
    } cases[] = {
        {"12", "12"},
        {"10.5", "10.5"},
        {"-3", "-3"},
        {"1e3", "1000"},
        {"2.5E-1", "0.25"},
        {".5", "0.5"},
        {"5.", "5"},
        {"\"12\"", "\"12\""},
        {"'Arial'", "\"Arial\""},
        {"Arial", "\"Arial\""},
        {"Liberation Sans", "\"Liberation Sans\""},
        {"nil", "nil"},
        {"\"nil\"", "\"nil\""},
        {"true", "true"},
        {"false", "false"},
        {"False", "\"False\""},
        {"{}", "{}"},
        {"{ }", "{}"},
        {"", "\"\""},
        {"\"\"", "\"\""},
        {"0x10", "\"0x10\""},  // Lua 5.0 numerals are decimal
        {"1e", "\"1e\""},
        {"-", "\"-\""},
        {"+5", "\"+5\""},      // no unary plus in Lua
        {"12px", "\"12px\""},
        {"'a\\0b'", "\"a\\000b\""},
        {"\"tab\\there\"", "\"tab\\there\""},
        {"'\\65\\066\\0677'", "\"ABC7\""},
        {"'say \\\"hi\\\"'", "\"say \\\"hi\\\"\""},
        {"\"it's\"", "\"it's\""},
        {"'back\\\\slash'", "\"back\\\\slash\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatValue(ParseArgumentLiteral(c.text)), c.value) << c.text;

    // Compares the raw bytes. The length 3 is given because a std::string made from the bare
    // literal would end at the NUL, as "a".
    const Value withNul = ParseArgumentLiteral("'a\\0b'");
    EXPECT_EQ(withNul.string, std::string("a\0b", 3));
}

// A text that opens with a quote or a brace does not fall back to a plain string, as 12px and 1e
// do. \300 fails because a byte ends at 255, and only an empty table is accepted.
TEST(Literal, RejectsMalformedQuotedStringsAndTables)
{
    for (const char* text : {"\"open", "'open", "'x'y", "\"a\\", "'\\300'", "{1}", "{ 'a' }", "{"})
        EXPECT_THROW(ParseArgumentLiteral(text), std::invalid_argument) << text;
}

// Works on its own copy of the table, so the caller must assign the result back. It appends
// without looking for an equal key.
static Value Entry(Value table, const char* key, Value value)
{
    table.entries.emplace_back(Value::String(key), std::move(value));
    return table;
}

TEST(Format, FontChoiceKeysComeFirstInTheirOrderOthersSortedAfter)
{
    Value table = Value::EmptyTable();
    // Given in an order unlike the printed one, with extra keys of both kinds.
    table = Entry(table, "ColorHex", Value::String("0000FF"));
    table = Entry(table, "zeta", Value::Boolean(true));
    table = Entry(table, "Size", Value::Number(12));
    table.entries.emplace_back(Value::Number(2), Value::String("two"));
    table = Entry(table, "StrikeOut", Value::Boolean(false));
    table = Entry(table, "Font", Value::String("Liberation Sans"));
    table = Entry(table, "Alpha", Value::Nil());
    table = Entry(table, "ColorBlue", Value::Number(255));
    table.entries.emplace_back(Value::Number(1), Value::String("one"));
    table = Entry(table, "end", Value::Number(0));
    table = Entry(table, "with space", Value::Number(-1.5));
    // After the font keys come the number keys, then the other strings. "end" is a reserved word
    // in Lua and "with space" is no identifier, so both need brackets.
    EXPECT_EQ(FormatValue(table),
              "{ Font = \"Liberation Sans\", Size = 12, StrikeOut = false, ColorBlue = 255, "
              "ColorHex = \"0000FF\", [1] = \"one\", [2] = \"two\", Alpha = nil, [\"end\"] = 0, "
              "[\"with space\"] = -1.5, zeta = true }");
}

TEST(Format, StringsAreQuotedWithEscapesNumbersAsLuaShowsThem)
{
    // The length 15 carries the string past its NUL. Control bytes with no short escape become
    // three decimal digits: 0x7f gives \127.
    EXPECT_EQ(FormatValue(Value::String(std::string("a\"b\\c\nd\re\tf\0g\x01\x7f", 15))),
              "\"a\\\"b\\\\c\\nd\\re\\tf\\000g\\001\\127\"");
    // Fourteen significant digits are kept, so the ten of -2147483648 below print whole, without
    // an exponent.
    EXPECT_EQ(FormatValue(Value::Number(1.0 / 3.0)), "0.33333333333333");
    EXPECT_EQ(FormatValue(Value::Number(-2147483648.0)), "-2147483648");
    Value nested = Value::EmptyTable();
    nested = Entry(nested, "inner", Entry(Value::EmptyTable(), "x", Value::Number(1)));
    EXPECT_EQ(FormatValue(nested), "{ inner = { x = 1 } }");
}
