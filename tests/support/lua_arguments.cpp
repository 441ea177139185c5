/*
 * Builds Lua values from plain C++ descriptions and hands them to a script state. A factory sets
 * the kind and the one field that goes with it, and PushArgument later reads the kind to choose
 * what to push. Action arguments reach it through PushArgumentAt, as a callback of
 * ScriptState::Call. Globals reach it through RunProtected, because a push can raise and needs a
 * protected call around it.
 */
#include "lua_arguments.h"

#include <climits>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace testsupport {

Argument Argument::Of(Kind kind)
{
    Argument argument;
    argument.kind = kind;
    return argument;
}

Argument Argument::Boolean(bool b)
{
    Argument argument = Of(Kind::Boolean);
    argument.boolean = b;
    return argument;
}

Argument Argument::Number(double n)
{
    Argument argument = Of(Kind::Number);
    argument.number = n;
    return argument;
}

Argument Argument::String(std::string s)
{
    Argument argument = Of(Kind::String);
    argument.text = std::move(s);
    return argument;
}

Argument Argument::CFunction(lua_CFunction f)
{
    Argument argument = Of(Kind::CFunction);
    argument.function = f;
    return argument;
}

Argument Argument::LightUserdata(void* p)
{
    Argument argument = Of(Kind::LightUserdata);
    argument.pointer = p;
    return argument;
}

// What Lua calls here may long-jump: the functions below keep no C++ object
// with a destructor alive, they only read the arguments they are given.
namespace {

// One count for the whole process, which nothing here resets: compare readings taken before and
// after the step under test.
volatile long MetamethodCalls;

int CountingMetamethod(lua_State* L)
{
    MetamethodCalls++;
    lua_pushstring(L, "metamethod");
    return 1;
}

// The events of Lua 5.0's metatables, and __tostring of its base library.
const char* const MetaEvents[] = {
    "__index", "__newindex", "__gc", "__eq", "__add", "__sub", "__mul", "__div",
    "__pow", "__unm", "__lt", "__le", "__concat", "__call", "__tostring",
};

// Gives the value at the top a metatable with CountingMetamethod for every
// event (withGc false: all but __gc).
void SetCountingMetatable(lua_State* L, bool withGc)
{
    lua_newtable(L);
    for (const char* event : MetaEvents) {
        // Lua 5.0 finalizes userdata but not tables, so a __gc entry on a userdata would let a
        // mere collection raise the count.
        if (!withGc && std::strcmp(event, "__gc") == 0)
            continue;
        lua_pushstring(L, event);
        lua_pushcclosure(L, CountingMetamethod, 0);
        // The new table sits below the key and the value, hence -3; the raw store pops both and
        // leaves the table on top for the next event.
        lua_rawset(L, -3);
    }
    lua_setmetatable(L, -2);
}

void PushArgumentAt(lua_State* L, const void* arguments, int index)
{
    PushArgument(L, static_cast<const Argument*>(arguments)[index]);
}

// Carries two borrowed pointers through the single data pointer of lua_cpcall. Both need to last
// only until that call returns, so a Store on the caller's stack will do.
struct Store {
    const char* name;
    const Argument* value;
};

// Runs under lua_cpcall, which passes its data pointer as a light userdata at index 1.
int ProtectedSetGlobal(lua_State* L)
{
    const Store* store = static_cast<const Store*>(lua_touserdata(L, 1));
    lua_pushstring(L, store->name);
    PushArgument(L, *store->value);
    lua_settable(L, LUA_GLOBALSINDEX);
    return 0;
}

int ProtectedSetDebugField(lua_State* L)
{
    const Argument* value = static_cast<const Argument*>(lua_touserdata(L, 1));
    lua_pushstring(L, "Debug");
    lua_newtable(L);
    // Debug is replaced as a whole by a new table, so its earlier fields go too; for Nil the new
    // table stays empty.
    if (value->kind != Argument::Kind::Nil) {
        lua_pushstring(L, "GetSyntaxErrorString");
        PushArgument(L, *value);
        lua_settable(L, -3);
    }
    lua_settable(L, LUA_GLOBALSINDEX);
    return 0;
}

void RunProtected(const glyphhost::ScriptState& state, lua_CFunction function, const void* data)
{
    lua_State* L = state.get();
    const int top = lua_gettop(L);
    const int status = lua_cpcall(L, function, const_cast<void*>(data));
    // On an error lua_cpcall leaves the message on the stack. Resetting the top drops it, so the
    // height is the same after success and failure, and the C++ exception is thrown only once
    // Lua's own frames are gone.
    lua_settop(L, top);
    if (status != 0)
        throw std::runtime_error("a protected set-up of the state raised an error");
}

}  // namespace

long CountingMetamethodCalls()
{
    return MetamethodCalls;
}

void PushArgument(lua_State* L, const Argument& argument)
{
    switch (argument.kind) {
    case Argument::Kind::Nil: lua_pushnil(L); break;
    case Argument::Kind::Boolean: lua_pushboolean(L, argument.boolean ? 1 : 0); break;
    case Argument::Kind::Number: lua_pushnumber(L, argument.number); break;
    // The length is passed along, so an embedded NUL does not end the string: "a", NUL, "b"
    // arrives as 3 bytes.
    case Argument::Kind::String: lua_pushlstring(L, argument.text.data(), argument.text.size()); break;
    case Argument::Kind::EmptyTable: lua_newtable(L); break;
    case Argument::Kind::TableWithMetatable:
        lua_newtable(L);
        SetCountingMetatable(L, true);
        break;
    case Argument::Kind::CFunction: lua_pushcclosure(L, argument.function, 0); break;
    case Argument::Kind::LightUserdata: lua_pushlightuserdata(L, argument.pointer); break;
    case Argument::Kind::Userdata: lua_newuserdata(L, 16); break;
    case Argument::Kind::UserdataWithMetatable:
        lua_newuserdata(L, 16);
        SetCountingMetatable(L, false);
        break;
    }
}

void SetGlobal(const glyphhost::ScriptState& state, const char* name, const Argument& value)
{
    const Store store = {name, &value};
    RunProtected(state, ProtectedSetGlobal, &store);
}

void SetDebugField(const glyphhost::ScriptState& state, const Argument& value)
{
    RunProtected(state, ProtectedSetDebugField, &value);
}

glyphhost::Value GetGlobal(const glyphhost::ScriptState& state, const char* name)
{
    lua_State* L = state.get();
    lua_pushstring(L, name);
    lua_gettable(L, LUA_GLOBALSINDEX);  // cannot raise: the globals have no metatable
    // The value is read while it is still on the stack, and only then popped.
    glyphhost::Value value = glyphhost::ReadStackValue(L, -1);
    lua_settop(L, -2);
    return value;
}

glyphhost::CallOutcome Call(const glyphhost::ScriptState& state, const char* table, const char* field,
                            const Arguments& arguments)
{
    return state.Call(table, field, PushArgumentAt, arguments.data(), static_cast<int>(arguments.size()));
}

glyphhost::CallOutcome CallShow(const glyphhost::ScriptState& state, const Arguments& arguments)
{
    return Call(state, "Glyphtrove", "Show", arguments);
}

int CollectGarbage(lua_State* L)
{
    // Starts above any real reading, so that the first collection always counts. Readings of 40,
    // 30 and 30 KB stop at the third and return 30; the loop gives up after 16 rounds.
    int kilobytes = INT_MAX;
    for (int i = 0; i < 16; i++) {
        // In Lua 5.0 a threshold of 0 is below the memory in use, which makes this call run a full
        // collection at once.
        lua_setgcthreshold(L, 0);
        const int now = lua_getgccount(L);
        if (now >= kilobytes)
            break;
        kilobytes = now;
    }
    return kilobytes;
}

}  // namespace testsupport
