// Registration of the script table Glyphtrove = { Show = ShowDialog }.
#include "exports.h"
#include "lua_c_api.h"

int __cdecl irPlg_Action_RegisterActions(lua_State* L)
{
    // Ordinary assignments, so a host's metamethods on the globals see them.
    lua_pushstring(L, "Glyphtrove");
    lua_newtable(L);
    lua_pushstring(L, "Show");
    lua_pushcclosure(L, ShowDialog, 0);
    lua_settable(L, -3);
    lua_settable(L, LUA_GLOBALSINDEX);
    return 1;
}
