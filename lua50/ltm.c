/*
 * Metamethods: their names and how they are looked up.
 */
#include <string.h>

#include "lstate.h"
#include "lstring.h"
#include "ltable.h"
#include "ltm.h"

/* indexed by type tag; light userdata reads "userdata", as in Lua 5.0 */
const char *const luaT_typenames[] = {"nil",   "boolean",  "userdata",
                                      "number", "string",  "table",
                                      "function", "userdata", "thread"};

void luaT_init(lua_State *L) {
  static const char *const eventname[] = {"__index", "__newindex", "__gc",
                                          "__mode",  "__eq",       "__lt",
                                          "__concat", "__call"};
  int i;
  for (i = 0; i < TM_N; i++) {
    G(L)->tmname[i] = luaS_new(L, eventname[i]);
    luaS_fix(G(L)->tmname[i]);
  }
}

/*
 * Absence of the first few events is remembered in the table's flags,
 * which every write to that table clears.
 */
const TValue *luaT_gettm(Table *events, TMS event, TString *ename) {
  const TValue *tm = luaH_getstr(events, ename);
  if (tm == NULL || ttisnil(tm)) {
    if (event <= TM_EQ) events->flags |= cast(lu_byte, 1u << event);
    return NULL;
  }
  return tm;
}

/* only tables and full userdata have metatables */
Table *luaT_getmetatable(const TValue *o) {
  switch (ttype(o)) {
    case LUA_TTABLE: return hvalue(o)->metatable;
    case LUA_TUSERDATA: return uvalue(o)->uv.metatable;
    default: return NULL;
  }
}

const TValue *luaT_gettmbyobj(lua_State *L, const TValue *o, TMS event) {
  Table *mt = luaT_getmetatable(o);
  const TValue *tm;
  if (mt == NULL) return NULL;
  tm = luaH_getstr(mt, G(L)->tmname[event]);
  return (tm == NULL || ttisnil(tm)) ? NULL : tm;
}
