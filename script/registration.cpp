// Registration of the script table: GLYPHTROVE_SCRIPT_TABLE = { Show = ShowDialog }.
#include "registration.h"

#include "build_info.h"
#include "lua_c_api.h"
#include "show_action.h"

void RegisterScriptTable(lua_State* L)
{
    // Ordinary assignments, so a host's metamethods on the globals see them.
    lua_pushstring(L, GLYPHTROVE_SCRIPT_TABLE);
    lua_newtable(L);
    lua_pushstring(L, "Show");
    lua_pushcclosure(L, ShowDialog, 0);
    lua_settable(L, -3);
    lua_settable(L, LUA_GLOBALSINDEX);
}
