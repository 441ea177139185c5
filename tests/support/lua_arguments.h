// Lua values a test hands to a state of the host stand-in: as the arguments
// of an action call, as globals, or as the host's formatter. Every kind of
// value a host can pass, among them a table and a userdata whose metatables
// answer every event with a metamethod that counts its calls. Action calls go
// through glyphhost::ScriptState, as a script makes them, and come back as
// its CallOutcome. Also the tests' one way to collect a state's garbage.
#ifndef GLYPHTROVE_LUA_ARGUMENTS_H
#define GLYPHTROVE_LUA_ARGUMENTS_H

#include <string>
#include <vector>

#include "lua_c_api.h"
#include "script_state.h"

namespace testsupport {

struct Argument {
    enum class Kind {
        Nil,
        Boolean,
        Number,
        String,                 // text, which may hold NUL bytes
        EmptyTable,
        TableWithMetatable,     // an empty table; its metatable has every event set to CountingMetamethod
        CFunction,
        LightUserdata,
        Userdata,               // a full userdata of 16 bytes
        UserdataWithMetatable,  // the same, with CountingMetamethod for every event but __gc
    };

    Kind kind = Kind::Nil;
    bool boolean = false;
    double number = 0;
    std::string text;
    lua_CFunction function = nullptr;
    void* pointer = nullptr;

    static Argument Nil() { return Argument(); }
    static Argument Boolean(bool b);
    static Argument Number(double n);
    static Argument String(std::string s);
    static Argument EmptyTable() { return Of(Kind::EmptyTable); }
    static Argument TableWithMetatable() { return Of(Kind::TableWithMetatable); }
    static Argument CFunction(lua_CFunction f);
    static Argument LightUserdata(void* p);
    static Argument UserdataWithMetatable() { return Of(Kind::UserdataWithMetatable); }

private:
    static Argument Of(Kind kind);
};

using Arguments = std::vector<Argument>;

// The metamethod of TableWithMetatable and UserdataWithMetatable: counts the
// call and returns the string "metamethod". Calls so far, in this process:
long CountingMetamethodCalls();

// Pushes one argument; can raise (lack of memory): for protected code only.
void PushArgument(lua_State* L, const Argument& argument);

// Sets the global name to value.
void SetGlobal(const glyphhost::ScriptState& state, const char* name, const Argument& value);
// Debug = { GetSyntaxErrorString = value }; Nil leaves the field out.
void SetDebugField(const glyphhost::ScriptState& state, const Argument& value);
// A snapshot of the global name.
glyphhost::Value GetGlobal(const glyphhost::ScriptState& state, const char* name);

// Calls table.field(arguments...) as a script does (see ScriptState::Call).
glyphhost::CallOutcome Call(const glyphhost::ScriptState& state, const char* table, const char* field,
                            const Arguments& arguments);
// Glyphtrove.Show(arguments...).
glyphhost::CallOutcome CallShow(const glyphhost::ScriptState& state, const Arguments& arguments);

// "Collect", wherever the tests say it: full collections of the state's
// garbage, repeated until its memory stops falling (a collection shrinks the
// string table by half at most), and that memory in KB. The same figure
// before and after means nothing was kept, whatever came and went between.
int CollectGarbage(lua_State* L);

}  // namespace testsupport

#endif
