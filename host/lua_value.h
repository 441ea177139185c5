// Lua values as the host hands them to an action and reads them back:
// arguments (nil, booleans, numbers, strings that may hold NUL bytes and the
// empty table, what a script author writes on the command line) and
// snapshots of results, tables with their entries.
#ifndef GLYPHHOST_LUA_VALUE_H
#define GLYPHHOST_LUA_VALUE_H

#include <string>
#include <utility>
#include <vector>

#include "lua_c_api.h"

namespace glyphhost {

struct Value {
    enum class Type {
        Nil, Boolean, Number, String, Table, Function, LightUserdata, Userdata, Thread,
    };

    Type type = Type::Nil;
    bool boolean = false;
    double number = 0.0;
    std::string string;
    // Table: as an argument, an empty table; as a result, its entries in the
    // order lua_next gave them.
    std::vector<std::pair<Value, Value>> entries;
    bool hasMetatable = false;
    // A table snapshot that was not read: nested too deep, or met again.
    bool truncated = false;
    lua_CFunction cfunction = nullptr;  // Function: the C function (null for a Lua one)
    const void* pointer = nullptr;      // identity of a table, function, userdata, thread

    static Value Nil() { return Value(); }
    static Value Boolean(bool b);
    static Value Number(double n);
    static Value String(std::string s);
    static Value EmptyTable();

    // The value of a table entry with a string key; null when there is none.
    const Value* Field(const std::string& key) const;
};

// A command-line argument read as a script author writes a value: nil,
// true, false, {}, a decimal numeral (12, -3, 10.5, 1e3), a string in double
// or single quotes with Lua's escapes; any other text is that text as a
// string. Throws std::invalid_argument for a quoted string that is not
// well formed.
Value ParseArgumentLiteral(const std::string& text);

// A value as Lua source: a constructor for tables, with the fields of a
// font choice (FontChoiceFieldNames, font_choice.h) first in their order and any other keys after them, sorted (numbers, then
// strings, then the rest); strings quoted with escapes; numbers as "%.14g".
// Values without a literal (functions, userdata, threads) appear as Lua's
// tostring shows them, e.g. "function: 0040A1B0".
std::string FormatValue(const Value& value);

// A number as Lua 5.0 turns it into text ("%.14g").
std::string FormatNumber(double number);

}  // namespace glyphhost

#endif
