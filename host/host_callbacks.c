/* The host's functions that Lua calls (see host_callbacks.h). C only, with
 * no resource held across a Lua call: any call here may long-jump. */
#include "host_callbacks.h"

#include <stdio.h>
#include <stdlib.h>

const char HostSyntaxErrorPrefix[] = "glyphhost syntax error: ";

int HostFormatSyntaxError(lua_State* L)
{
    /* A nil, table or other non-text value is swapped for "?" because lua_concat would raise an
       error on it, while a number is converted to text by the concatenation itself. */
    int type = lua_type(L, 1);
    lua_pushstring(L, HostSyntaxErrorPrefix);
    if (type == LUA_TSTRING || type == LUA_TNUMBER)
        lua_pushvalue(L, 1);
    else
        lua_pushstring(L, "?");
    lua_concat(L, 2);
    return 1;
}

int HostPanic(lua_State* L)
{
    /* lua_tostring gives NULL for a value such as a table or nil, so the type test keeps a null
       pointer away from the %s below. */
    const char* message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1)
                                                        : "(the error value is no string)";
    (void)fprintf(stderr, "glyphhost: Lua error outside any protected call: %s\n", message);
    (void)fflush(stderr);
    exit(HostPanicExitCode);
    return 0;
}

void HostPushArgument(lua_State* L, const HostArgument* argument)
{
    switch (argument->type) {
    case HostArgNil:
        lua_pushnil(L);
        break;
    case HostArgBoolean:
        lua_pushboolean(L, argument->boolean);
        break;
    case HostArgNumber:
        lua_pushnumber(L, argument->number);
        break;
    case HostArgString:
        lua_pushlstring(L, argument->string, argument->length);
        break;
    case HostArgEmptyTable:
        lua_newtable(L);
        break;
    }
}

void HostPushArgumentOfArray(lua_State* L, const void* arguments, int index)
{
    HostPushArgument(L, (const HostArgument*)arguments + index);
}

int HostPrepareCall(lua_State* L)
{
    const HostCallPlan* plan = (const HostCallPlan*)lua_touserdata(L, 1);
    int i;
    /* Emptying the stack leaves plan usable, since a light userdata is a bare pointer whose target
       Lua does not own. */
    lua_settop(L, 0);
    if (!lua_checkstack(L, plan->count + 4)) {
        lua_pushstring(L, "too many arguments for the stack");
        lua_error(L);
    }
    lua_pushstring(L, plan->table);
    lua_gettable(L, LUA_GLOBALSINDEX);
    lua_pushstring(L, plan->field);
    /* A missing field yields nil, which is returned in the function's place; a missing global
       raises here instead. */
    lua_gettable(L, -2);
    /* Dropping the action table puts the function at index 1, with the arguments following from
       index 2. */
    lua_remove(L, 1);
    for (i = 0; i < plan->count; i++)
        plan->push(L, plan->arguments, i);
    /* Three arguments give 4 results: the function and its arguments. */
    return plan->count + 1;
}
