/*
 * Raising errors. There is no Lua code, so messages carry no position.
 */
#include <stdarg.h>

#include "ldebug.h"
#include "ldo.h"
#include "lobject.h"
#include "lstate.h"
#include "ltm.h"

/*
 * The error value is at the top. As Lua 5.0 does, the handler of the
 * innermost lua_pcall runs here, before the stack is unwound (so it can
 * inspect it), and what it returns becomes the error value.
 */
l_noret luaG_errormsg(lua_State *L) {
  if (L->errfunc != 0) {
    int errfunc = L->errfunc;
    if (!ttisfunction(s2v(L, errfunc))) luaD_throw(L, LUA_ERRERR);
    setobj(s2v(L, L->top), s2v(L, L->top - 1)); /* move the argument up */
    setobj(s2v(L, L->top - 1), s2v(L, errfunc));
    incr_top(L);
    luaD_call(L, L->top - 2, 1);
  }
  luaD_throw(L, LUA_ERRRUN);
}

l_noret luaG_runerror(lua_State *L, const char *fmt, ...) {
  va_list argp;
  va_start(argp, fmt);
  luaO_pushvfstring(L, fmt, argp);
  va_end(argp);
  luaG_errormsg(L);
}

l_noret luaG_typeerror(lua_State *L, const TValue *o, const char *op) {
  luaG_runerror(L, "attempt to %s a %s value", op, luaT_typenames[ttype(o)]);
}

l_noret luaG_concaterror(lua_State *L, const TValue *p1, const TValue *p2) {
  if (ttisstring(p1) || ttisnumber(p1)) p1 = p2;
  luaG_typeerror(L, p1, "concatenate");
}

l_noret luaG_ordererror(lua_State *L, const TValue *p1, const TValue *p2) {
  const char *t1 = luaT_typenames[ttype(p1)];
  const char *t2 = luaT_typenames[ttype(p2)];
  if (t1[2] == t2[2])
    luaG_runerror(L, "attempt to compare two %s values", t1);
  else
    luaG_runerror(L, "attempt to compare %s with %s", t1, t2);
}
