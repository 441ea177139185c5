/*
 * Turns command-line text into Value objects and Value objects back into Lua source, without
 * touching a Lua state. ParseArgumentLiteral tries the keywords, the empty table, a quoted string
 * and a numeral in that order, and whatever fits none of them becomes a plain string. FormatValue
 * goes the other way and calls itself for table keys and values, after sorting the entries so that
 * the output does not depend on the order in which string or number keys were stored. Malformed
 * quoted or brace input ends in std::invalid_argument.
 */
#include "lua_value.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "font_choice.h"

namespace glyphhost {

Value Value::Boolean(bool b)
{
    Value v;
    v.type = Type::Boolean;
    v.boolean = b;
    return v;
}

Value Value::Number(double n)
{
    Value v;
    v.type = Type::Number;
    v.number = n;
    return v;
}

Value Value::String(std::string s)
{
    Value v;
    v.type = Type::String;
    v.string = std::move(s);
    return v;
}

Value Value::EmptyTable()
{
    Value v;
    v.type = Type::Table;
    return v;
}

// Scans the entries in order and returns the first match. The pointer leads into entries, so it
// holds only as long as this Value lives and its entries are not changed.
const Value* Value::Field(const std::string& key) const
{
    for (const auto& entry : entries)
        if (entry.first.type == Type::String && entry.first.string == key)
            return &entry.second;
    return nullptr;
}

// ---- reading literals ----

// A Lua 5.0 numeral, optionally after a unary minus: digits with an optional
// fraction, or a fraction alone, then an optional exponent.
static bool IsDecimalNumeral(const std::string& text)
{
    size_t i = 0;
    const size_t n = text.size();
    auto digits = [&]() {
        size_t start = i;
        while (i < n && std::isdigit(static_cast<unsigned char>(text[i])))
            i++;
        return i - start;
    };
    if (i < n && text[i] == '-')
        i++;
    size_t whole = digits();
    size_t fraction = 0;
    if (i < n && text[i] == '.') {
        i++;
        fraction = digits();
    }
    // One side of the point may be empty but not both: "5." and ".5" pass, "." and "-" do not.
    if (whole == 0 && fraction == 0)
        return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        i++;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            i++;
        // An exponent mark needs at least one digit after it, so "1e" and "1e+" are no numerals.
        if (digits() == 0)
            return false;
    }
    // Leftover text disqualifies the whole: "12px" stops at i = 2 with n = 4, and "0x10" stops at
    // the x.
    return i == n;
}

// A string in quotes with Lua 5.0's escapes; throws when it is not well formed.
static std::string ReadQuotedString(const std::string& text)
{
    const char quote = text[0];
    std::string out;
    size_t i = 1;
    while (true) {
        if (i >= text.size())
            throw std::invalid_argument("unfinished string: " + text);
        char c = text[i];
        if (c == quote)
            break;
        // A bare line break ends the reading with an error; one after a backslash is taken as a
        // newline by the switch below.
        if (c == '\n' || c == '\r')
            throw std::invalid_argument("line break in a quoted string: " + text);
        if (c != '\\') {
            out += c;
            i++;
            continue;
        }
        if (++i >= text.size())
            throw std::invalid_argument("unfinished string: " + text);
        c = text[i];
        switch (c) {
        case 'a': out += '\a'; i++; break;
        case 'b': out += '\b'; i++; break;
        case 'f': out += '\f'; i++; break;
        case 'n': out += '\n'; i++; break;
        case 'r': out += '\r'; i++; break;
        case 't': out += '\t'; i++; break;
        case 'v': out += '\v'; i++; break;
        case '\n': out += '\n'; i++; break;
        default:
            if (std::isdigit(static_cast<unsigned char>(c))) {
                int code = 0;
                // Takes at most three decimal digits and moves i past them itself. In \0651 the
                // code becomes 65, and the final 1 is then read as an ordinary character, giving
                // "A1".
                for (int k = 0; k < 3 && i < text.size() &&
                                std::isdigit(static_cast<unsigned char>(text[i])); k++, i++)
                    code = code * 10 + (text[i] - '0');
                // Three digits can reach 999, but a char holds one byte, so the range is checked
                // before the cast.
                if (code > 255)
                    throw std::invalid_argument("escape sequence too large: " + text);
                out += static_cast<char>(code);
            } else {
                out += c;  // \\, \", \' and any other character stand for themselves
                i++;
            }
        }
    }
    // Here i stands on the closing quote, which must be the last character: for "a"b, i is 2 and
    // the size 4, so the text is refused.
    if (i + 1 != text.size())
        throw std::invalid_argument("text after the closing quote: " + text);
    return out;
}

Value ParseArgumentLiteral(const std::string& text)
{
    if (text == "nil")
        return Value::Nil();
    if (text == "true")
        return Value::Boolean(true);
    if (text == "false")
        return Value::Boolean(false);
    if (!text.empty() && text[0] == '{') {
        // The first character after the brace that is no blank must be the final one. "{ }"
        // passes, as the search finds index 2 of size 3; "{1}" fails at index 1, and a lone "{"
        // fails the back() test.
        if (text.back() == '}' &&
            text.find_first_not_of(" \t", 1) == text.size() - 1)
            return Value::EmptyTable();
        throw std::invalid_argument("only the empty table {} can be written: " + text);
    }
    if (!text.empty() && (text[0] == '"' || text[0] == '\''))
        return Value::String(ReadQuotedString(text));
    // strtod alone would also accept "inf", "nan" or hexadecimal text; the check before it keeps
    // those as strings.
    if (IsDecimalNumeral(text))
        return Value::Number(std::strtod(text.c_str(), nullptr));
    return Value::String(text);
}

// ---- writing values as Lua source ----

std::string FormatNumber(double number)
{
    // Fourteen significant digits hide the rounding noise of doubles: 0.1 + 0.2 gives "0.3" and
    // 10.0 gives "10". Numbers that differ only beyond those digits therefore come out alike.
    char text[64];
    (void)std::snprintf(text, sizeof text, "%.14g", number);
    return text;
}

static std::string QuoteString(const std::string& s)
{
    std::string out = "\"";
    // Unsigned bytes matter here: as a negative char, a byte from 0x80 up would pass the c < 0x20
    // test and be escaped instead of copied unchanged.
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // The escape is padded to three digits so that a digit after it is not absorbed: byte
            // 1 followed by "2" becomes \0012, whereas \12 would read back as byte 12.
            if (c < 0x20 || c == 0x7F) {
                char escape[8];
                (void)std::snprintf(escape, sizeof escape, "\\%03u", c);
                out += escape;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

static std::string Identity(const char* type, const void* pointer)
{
    char text[48];
    (void)std::snprintf(text, sizeof text, "%s: %08lX", type,
                        static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(pointer)));
    return text;
}

// Decides whether a string key can stand bare in a constructor. Empty strings, a leading digit,
// other characters and reserved words fail, so a key "end" is written as ["end"].
static bool IsName(const std::string& s)
{
    static const char* const Reserved[] = {
        "and", "break", "do", "else", "elseif", "end", "false", "for", "function", "if",
        "in", "local", "nil", "not", "or", "repeat", "return", "then", "true", "until", "while",
    };
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0])))
        return false;
    for (unsigned char c : s)
        if (!std::isalnum(c) && c != '_')
            return false;
    for (const char* word : Reserved)
        if (s == word)
            return false;
    return true;
}

// Sort rank of a key: the font choice keys in their order, then numbers,
// strings, and the rest.
static int KeyRank(const Value& key)
{
    // Font choice names take ranks 0 to FontChoiceFieldCount - 1, which makes FontChoiceFieldCount
    // the first free rank for the other keys.
    if (key.type == Value::Type::String)
        for (int i = 0; i < FontChoiceFieldCount; i++)
            if (key.string == FontChoiceFieldNames[i])
                return i;
    switch (key.type) {
    case Value::Type::Number: return FontChoiceFieldCount;
    case Value::Type::String: return FontChoiceFieldCount + 1;
    case Value::Type::Boolean: return FontChoiceFieldCount + 2;
    default: return FontChoiceFieldCount + 3;
    }
}

static bool KeyBefore(const Value& a, const Value& b)
{
    const int ra = KeyRank(a), rb = KeyRank(b);
    if (ra != rb)
        return ra < rb;
    // Equal ranks below the last one imply equal types, so looking at a.type is enough; the
    // remaining types share the last rank and are ordered by address.
    switch (a.type) {
    case Value::Type::Number: return a.number < b.number;
    case Value::Type::String: return a.string < b.string;
    case Value::Type::Boolean: return a.boolean < b.boolean;
    default: return a.pointer < b.pointer;
    }
}

std::string FormatValue(const Value& value)
{
    switch (value.type) {
    case Value::Type::Nil: return "nil";
    case Value::Type::Boolean: return value.boolean ? "true" : "false";
    case Value::Type::Number: return FormatNumber(value.number);
    case Value::Type::String: return QuoteString(value.string);
    case Value::Type::Function:
        // The recorded pointer is preferred, and the C function's address stands in when there is
        // none.
        return Identity("function", value.pointer != nullptr
                                        ? value.pointer
                                        : reinterpret_cast<const void*>(value.cfunction));
    case Value::Type::LightUserdata:
    case Value::Type::Userdata: return Identity("userdata", value.pointer);
    case Value::Type::Thread: return Identity("thread", value.pointer);
    case Value::Type::Table: break;
    }
    // Must come before the empty test: a table that was not read may have no entries recorded, and
    // would otherwise be printed as a truly empty {}.
    if (value.truncated)
        return "{ --[[" + Identity("table", value.pointer) + ", not read]] }";
    if (value.entries.empty())
        return "{}";
    // Sorting pointers avoids copying nested tables and leaves the entries of the const value in
    // their stored order.
    std::vector<const std::pair<Value, Value>*> order;
    for (const auto& entry : value.entries)
        order.push_back(&entry);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto* a, const auto* b) { return KeyBefore(a->first, b->first); });
    std::string out = "{ ";
    bool first = true;
    for (const auto* entry : order) {
        if (!first)
            out += ", ";
        first = false;
        const Value& key = entry->first;
        // A number key 1 is written as [1] = ..., and a string key with a space as ["a b"] = ...,
        // both through FormatValue.
        if (key.type == Value::Type::String && IsName(key.string))
            out += key.string;
        else
            out += "[" + FormatValue(key) + "]";
        out += " = " + FormatValue(entry->second);
    }
    return out + " }";
}

}  // namespace glyphhost
