#include "formatter_cases.h"

#include <cstring>

using glyphhost::ScriptState;
using glyphhost::Value;

std::string FormatterCase::Expected(const std::string& plain) const
{
    std::string text = expected;
    const size_t at = text.find("{}");
    if (at != std::string::npos)
        text.replace(at, 2, plain);
    return text;
}

// The formatters are Lua C functions: no C++ object lives in them.
namespace {

char LongText[1025];

int ReturnsCustom(lua_State* L)
{
    lua_pushstring(L, "custom: ");
    lua_pushvalue(L, 1);
    lua_concat(L, 2);
    return 1;
}

int ReturnsNumber(lua_State* L)
{
    lua_pushnumber(L, 42.5);
    return 1;
}

int ReturnsThird(lua_State* L)
{
    lua_pushnumber(L, 1.0 / 3.0);
    return 1;
}

int Returns1023Bytes(lua_State* L)
{
    lua_pushlstring(L, LongText, 1023);
    return 1;
}

int Returns1024Bytes(lua_State* L)
{
    lua_pushlstring(L, LongText, 1024);
    return 1;
}

int ReturnsNil(lua_State* L)
{
    lua_pushnil(L);
    return 1;
}

int ReturnsNothing(lua_State*)
{
    return 0;
}

int ReturnsTrue(lua_State* L)
{
    lua_pushboolean(L, 1);
    return 1;
}

int ReturnsFalse(lua_State* L)
{
    lua_pushboolean(L, 0);
    return 1;
}

int ReturnsTable(lua_State* L)
{
    lua_newtable(L);
    lua_pushstring(L, "text");
    lua_pushstring(L, "inside a table");
    lua_settable(L, -3);
    return 1;
}

int Raises(lua_State* L)
{
    lua_pushstring(L, "the formatter failed");
    lua_error(L);
    return 0;
}

}  // namespace

FormatterRecord Recorded;

int RecordingFormatter(lua_State* L)
{
    Recorded.calls++;
    Recorded.arguments = lua_gettop(L);
    Recorded.type = lua_type(L, 1);
    Recorded.message[0] = '\0';
    if (Recorded.type == LUA_TSTRING)
        strncat(Recorded.message, lua_tostring(L, 1), sizeof Recorded.message - 1);
    lua_pushstring(L, "recorded");
    return 1;
}

const std::vector<FormatterCase>& FormatterCases()
{
    std::memset(LongText, 'x', 1024);
    static const std::vector<FormatterCase> cases = {
        {"the host's own", [](ScriptState&) {}, "glyphhost syntax error: {}"},
        {"returns a string", [](ScriptState& s) { s.SetFormatter(ReturnsCustom); }, "custom: {}"},
        {"returns a number", [](ScriptState& s) { s.SetFormatter(ReturnsNumber); }, "42.5"},
        {"returns a number of 14 digits", [](ScriptState& s) { s.SetFormatter(ReturnsThird); },
         "0.33333333333333"},
        {"returns 1023 bytes", [](ScriptState& s) { s.SetFormatter(Returns1023Bytes); }, std::string(1023, 'x')},
        {"returns 1024 bytes", [](ScriptState& s) { s.SetFormatter(Returns1024Bytes); },
         "Formatted error string is too long for buffer."},
        {"returns nil", [](ScriptState& s) { s.SetFormatter(ReturnsNil); }, "{}"},
        {"returns nothing", [](ScriptState& s) { s.SetFormatter(ReturnsNothing); }, "{}"},
        {"returns true", [](ScriptState& s) { s.SetFormatter(ReturnsTrue); }, "{}"},
        {"returns false", [](ScriptState& s) { s.SetFormatter(ReturnsFalse); }, "{}"},
        {"returns a table", [](ScriptState& s) { s.SetFormatter(ReturnsTable); }, "{}"},
        {"raises an error", [](ScriptState& s) { s.SetFormatter(Raises); }, "{}"},
        {"Debug has no GetSyntaxErrorString", [](ScriptState& s) { s.SetDebugField(Value::Nil()); }, "{}"},
        {"GetSyntaxErrorString is a table with __call",
         [](ScriptState& s) { s.SetDebugField(Value::TableWithMetatable()); }, "{}"},
        {"GetSyntaxErrorString is a string",
         [](ScriptState& s) { s.SetDebugField(Value::String("GetSyntaxErrorString")); }, "{}"},
        {"Debug is nil", [](ScriptState& s) { s.SetGlobal("Debug", Value::Nil()); },
         "attempt to index a nil value", true},
        {"Debug is a number", [](ScriptState& s) { s.SetGlobal("Debug", Value::Number(5)); },
         "attempt to index a number value", true},
        {"Debug is a boolean", [](ScriptState& s) { s.SetGlobal("Debug", Value::Boolean(true)); },
         "attempt to index a boolean value", true},
    };
    return cases;
}
