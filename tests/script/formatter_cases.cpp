#include "formatter_cases.h"

#include <cstring>

#include "host_callbacks.h"
#include "lua_arguments.h"

using glyphhost::ScriptState;
using testsupport::Argument;

std::string FormatterCase::Fill(const std::string& expected, const std::string& plain)
{
    std::string text = expected;
    const size_t at = text.find("{}");
    // Only the first marker is replaced, and a text without one, such as "42", comes back
    // unchanged. With the plain message "2 arguments required.", "custom: {}" becomes "custom: 2
    // arguments required.".
    if (at != std::string::npos)
        text.replace(at, 2, plain);
    return text;
}

// The formatters are Lua C functions: no C++ object lives in them.
namespace {

int ReturnsCustom(lua_State* L)
{
    lua_pushstring(L, "custom: ");
    // Pushes a copy, because lua_concat pops the two values it joins; the argument itself stays at
    // index 1.
    lua_pushvalue(L, 1);
    lua_concat(L, 2);
    return 1;
}

// A count of 0 means no results at all; Lua pads with nil if the caller asks for one.
int ReturnsNothing(lua_State*) { return 0; }
int ReturnsNil(lua_State* L) { lua_pushnil(L); return 1; }
int ReturnsTrue(lua_State* L) { lua_pushboolean(L, 1); return 1; }
int ReturnsFalse(lua_State* L) { lua_pushboolean(L, 0); return 1; }
int ReturnsNumber(lua_State* L) { lua_pushnumber(L, 42); return 1; }
int ReturnsFraction(lua_State* L) { lua_pushnumber(L, 42.5); return 1; }
// Lua's default number format keeps 14 significant digits, so the table expects a zero, the point
// and fourteen threes.
int ReturnsThird(lua_State* L) { lua_pushnumber(L, 1.0 / 3.0); return 1; }
int ReturnsFunction(lua_State* L) { lua_pushcclosure(L, ReturnsNil, 0); return 1; }
int ReturnsLightUserdata(lua_State* L) { lua_pushlightuserdata(L, L); return 1; }
int ReturnsUserdata(lua_State* L) { lua_newuserdata(L, 8); return 1; }
int ReturnsEmptyText(lua_State* L) { lua_pushstring(L, ""); return 1; }
// The explicit length of 5 keeps the bytes after the NUL in the Lua string. The row expects "ab",
// which is what reading it as a C string gives.
int ReturnsTextWithNul(lua_State* L) { lua_pushlstring(L, "ab\0cd", 5); return 1; }

int ReturnsTable(lua_State* L)
{
    lua_newtable(L);
    lua_pushstring(L, "text");
    lua_pushstring(L, "inside a table");
    // Takes the key and value from the top two slots and pops them, which leaves the table on top
    // as the result.
    lua_settable(L, -3);
    return 1;
}

int ReturnsTwo(lua_State* L)
{
    lua_pushstring(L, "first");
    lua_pushstring(L, "second");
    // Results keep the order they were pushed in, so a caller that asks for a single one gets
    // "first".
    return 2;
}

int RaisesText(lua_State* L)
{
    lua_pushstring(L, "the formatter failed");
    // Raises the value on top of the stack and does not come back; the return below only completes
    // the function's signature.
    lua_error(L);
    return 0;
}

int RaisesTable(lua_State* L)
{
    lua_newtable(L);
    lua_error(L);
    return 0;
}

// A text of length bytes, built by doubling inside the state, so that no
// buffer of the test's own is needed.
void PushRepeated(lua_State* L, size_t length)
{
    lua_pushstring(L, "y");
    size_t have = 1;
    // Each pass joins the string with a copy of itself, so the stack holds one result throughout.
    // For 1023 the doubling stops at 512 and the loop below adds 511 single bytes; for 1024 and 1
    // << 20 it arrives exactly and nothing is left to add.
    while (have * 2 <= length) {
        lua_pushvalue(L, -1);
        lua_concat(L, 2);
        have *= 2;
    }
    while (have < length) {
        lua_pushstring(L, "y");
        lua_concat(L, 2);
        have++;
    }
}

// The longest text the table expects to come through whole; with one byte more, the row expects
// TooLong instead.
int Returns1023Bytes(lua_State* L) { PushRepeated(L, 1023); return 1; }
int Returns1024Bytes(lua_State* L) { PushRepeated(L, 1024); return 1; }
int ReturnsMegabyte(lua_State* L) { PushRepeated(L, 1 << 20); return 1; }

// 1023 bytes up to its first NUL, 2000 in all: measured up to the NUL, it fits.
int Returns1023BytesANulAndMore(lua_State* L)
{
    PushRepeated(L, 1023);
    lua_pushlstring(L, "\0", 1);
    PushRepeated(L, 976);
    lua_concat(L, 3);
    return 1;
}

// Formatters that replace the global Debug while they run.
void SetDebug(lua_State* L, lua_CFunction formatter)
{
    // The key goes first, since lua_settable wants it below the value. The value is either nil,
    // which removes the global, or a new table holding only the formatter, so any other field of
    // the old Debug is gone.
    lua_pushstring(L, "Debug");
    if (formatter == nullptr) {
        lua_pushnil(L);
    } else {
        lua_newtable(L);
        lua_pushstring(L, "GetSyntaxErrorString");
        lua_pushcclosure(L, formatter, 0);
        lua_settable(L, -3);
    }
    lua_settable(L, LUA_GLOBALSINDEX);
}

// Its prefix differs from that of the other formatters, so the next call's text tells which one
// ran.
int SecondFormatter(lua_State* L)
{
    lua_pushstring(L, "second: ");
    lua_pushvalue(L, 1);
    lua_concat(L, 2);
    return 1;
}

int ReplacesDebugWithSecond(lua_State* L)
{
    SetDebug(L, SecondFormatter);
    lua_pushstring(L, "first");
    return 1;
}

int ReplacesDebugWithEmptyTable(lua_State* L)
{
    // Debug can still be indexed afterwards and only the field is missing, so the next call is
    // expected to give its plain message and not a Lua error.
    lua_pushstring(L, "Debug");
    lua_newtable(L);
    lua_settable(L, LUA_GLOBALSINDEX);
    lua_pushstring(L, "first");
    return 1;
}

int RemovesDebug(lua_State* L)
{
    // From here on Debug is nil, so the next lookup of the formatter raises Lua's own index error.
    SetDebug(L, nullptr);
    lua_pushstring(L, "first");
    return 1;
}

// Puts the host's formatter back and then raises: the formatter's error is dropped.
int ReplacesDebugThenRaises(lua_State* L)
{
    // An error does not undo assignments to globals, so the host's formatter is still in place for
    // the next call.
    SetDebug(L, HostFormatSyntaxError);
    lua_pushstring(L, "the formatter failed");
    lua_error(L);
    return 0;
}

// A formatter in place whose error text is the same on every call.
FormatterCase Same(const char* name, void (*install)(const ScriptState&), const std::string& text,
                   bool luaError = false)
{
    // One text serves as both first and next, which holds only for a formatter that leaves Debug
    // as it found it.
    return {name, install, text, text, luaError};
}

// FormatterCase::install is a bare function pointer and cannot carry a captured value. Making the
// formatter a template argument gives each one an install function of its own.
template <lua_CFunction F>
void Install(const ScriptState& state)
{
    testsupport::SetDebugField(state, Argument::CFunction(F));
}

const char TooLong[] = "Formatted error string is too long for buffer.";
const char IndexNil[] = "attempt to index a nil value";

}  // namespace

FormatterRecord Recorded;

int RecordingFormatter(lua_State* L)
{
    Recorded.calls++;
    Recorded.arguments = lua_gettop(L);
    Recorded.type = lua_type(L, 1);
    // strncat appends, so the text of an earlier call has to be cut off first. At most 255 bytes
    // and the terminator are then written, which fills the 256 bytes at the most.
    Recorded.message[0] = '\0';
    if (Recorded.type == LUA_TSTRING)
        strncat(Recorded.message, lua_tostring(L, 1), sizeof Recorded.message - 1);
    lua_pushstring(L, "recorded");
    return 1;
}

const std::vector<FormatterCase>& FormatterCases()
{
    static const std::vector<FormatterCase> cases = {
        Same("the host's own", [](const ScriptState&) {}, std::string(HostSyntaxErrorPrefix) + "{}"),
        Same("returns a string", Install<ReturnsCustom>, "custom: {}"),
        Same("returns a number", Install<ReturnsNumber>, "42"),
        Same("returns a number with a fraction", Install<ReturnsFraction>, "42.5"),
        Same("returns a number of 14 digits", Install<ReturnsThird>, "0.33333333333333"),
        // A string is a text, even an empty one: it is raised as it is.
        Same("returns the empty text", Install<ReturnsEmptyText>, ""),
        Same("returns a text with a NUL", Install<ReturnsTextWithNul>, "ab"),
        Same("returns two values", Install<ReturnsTwo>, "first"),
        Same("returns 1023 bytes", Install<Returns1023Bytes>, std::string(1023, 'y')),
        Same("returns 1024 bytes", Install<Returns1024Bytes>, TooLong),
        Same("returns 1023 bytes, a NUL and 976 more", Install<Returns1023BytesANulAndMore>, std::string(1023, 'y')),
        Same("returns 1 MB", Install<ReturnsMegabyte>, TooLong),
        Same("returns nil", Install<ReturnsNil>, "{}"),
        Same("returns nothing", Install<ReturnsNothing>, "{}"),
        Same("returns true", Install<ReturnsTrue>, "{}"),
        Same("returns false", Install<ReturnsFalse>, "{}"),
        Same("returns a table", Install<ReturnsTable>, "{}"),
        Same("returns a function", Install<ReturnsFunction>, "{}"),
        Same("returns a light userdata", Install<ReturnsLightUserdata>, "{}"),
        Same("returns a full userdata", Install<ReturnsUserdata>, "{}"),
        Same("raises a text", Install<RaisesText>, "{}"),
        Same("raises a table", Install<RaisesTable>, "{}"),
        Same("Debug has no GetSyntaxErrorString",
             [](const ScriptState& s) { testsupport::SetDebugField(s, Argument::Nil()); }, "{}"),
        // Only a real function is called, not a value with a __call metamethod.
        Same("GetSyntaxErrorString is a table with __call",
             [](const ScriptState& s) { testsupport::SetDebugField(s, Argument::TableWithMetatable()); }, "{}"),
        Same("GetSyntaxErrorString is a string",
             [](const ScriptState& s) { testsupport::SetDebugField(s, Argument::String("GetSyntaxErrorString")); },
             "{}"),
        Same("Debug is nil", [](const ScriptState& s) { testsupport::SetGlobal(s, "Debug", Argument::Nil()); },
             IndexNil, true),
        Same("Debug is a number",
             [](const ScriptState& s) { testsupport::SetGlobal(s, "Debug", Argument::Number(5)); },
             "attempt to index a number value", true),
        Same("Debug is a string",
             [](const ScriptState& s) { testsupport::SetGlobal(s, "Debug", Argument::String("Debug")); },
             "attempt to index a string value", true),
        Same("Debug is a boolean",
             [](const ScriptState& s) { testsupport::SetGlobal(s, "Debug", Argument::Boolean(true)); },
             "attempt to index a boolean value", true),
        // The formatter's own text stands; the next call meets what it left.
        {"replaces Debug with another formatter", Install<ReplacesDebugWithSecond>, "first", "second: {}"},
        {"replaces Debug with an empty table", Install<ReplacesDebugWithEmptyTable>, "first", "{}"},
        {"removes Debug", Install<RemovesDebug>, "first", IndexNil},
        {"puts the host's formatter back, then raises", Install<ReplacesDebugThenRaises>, "{}",
         std::string(HostSyntaxErrorPrefix) + "{}"},
    };
    return cases;
}
