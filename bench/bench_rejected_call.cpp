// Row 4: a call of Glyphtrove.Show rejected for too few arguments, against a
// C function raising the same text.
#include "bench_rows.h"

#include <cstring>
#include <string>

#include "bench_harness.h"
#include "build_info.h"
#include "lua_c_api.h"
#include "plugin_module.h"
#include "script_state.h"

namespace bench {

namespace {

const char RejectedMessage[] = "glyphhost syntax error: 2 arguments required.";

// The baseline action: raises a constant error of the same text.
int RaiseConstantError(lua_State* L)
{
    lua_pushstring(L, RejectedMessage);
    lua_error(L);
    return 0;
}

// Calls the function at stack index function with one argument under
// lua_pcall; returns the error text (pointer into the state) or NULL.
const char* CallWithOneArgument(lua_State* L, int function)
{
    const int top = lua_gettop(L);
    lua_pushvalue(L, function);
    lua_pushstring(L, PresetFace);
    const char* error = nullptr;
    if (lua_pcall(L, 1, 1, 0) != 0)
        error = lua_tostring(L, -1);
    lua_settop(L, top);
    return error;  // the text stays interned while an equal string lives
}

}  // namespace

void BenchRejectedCall(const Options& options, glyphhost::PluginModule& module)
{
    glyphhost::ScriptState state;
    state.RegisterActions(module);
    lua_State* L = state.get();
    const int base = lua_gettop(L);
    lua_pushstring(L, GLYPHTROVE_SCRIPT_TABLE);
    lua_gettable(L, LUA_GLOBALSINDEX);
    lua_pushstring(L, "Show");
    lua_gettable(L, -2);
    lua_remove(L, -2);
    const int show = lua_gettop(L);
    lua_pushcclosure(L, RaiseConstantError, 0);
    const int constant = lua_gettop(L);
    lua_pushstring(L, RejectedMessage);  // keeps the message interned for both sides

    const char* a = CallWithOneArgument(L, show);
    const char* b = CallWithOneArgument(L, constant);
    if (a == nullptr || std::strcmp(a, RejectedMessage) != 0)
        Fail(std::string(GLYPHTROVE_SCRIPT_TABLE ".Show(\"Liberation Sans\") raised ") + (a ? a : "nothing"));
    if (b == nullptr || std::strcmp(b, RejectedMessage) != 0)
        Fail("the constant error was not raised");

    auto throughModule = [&] { CallWithOneArgument(L, show); };
    auto bare = [&] { CallWithOneArgument(L, constant); };
    Result result = Compare(options, options.reps * 500, 200, throughModule, bare);
    lua_settop(L, base);
    Report(result, "4. Rejected call (1 argument)",
           GLYPHTROVE_SCRIPT_TABLE ".Show(\"Liberation Sans\") under lua_pcall: formatted by Debug.GetSyntaxErrorString, raised",
           "a C function raising the same constant text under the same lua_pcall", 0);
}

}  // namespace bench
