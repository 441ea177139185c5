/*
 * Raising run-time errors.
 */
#ifndef ldebug_h
#define ldebug_h

#include "lobject.h"

l_noret luaG_runerror(lua_State *L, const char *fmt, ...);
/* Takes the error value from the stack top. */
l_noret luaG_errormsg(lua_State *L);
l_noret luaG_typeerror(lua_State *L, const TValue *o, const char *opname);
/* Blames p2 when p1 is a string or number, else p1. */
l_noret luaG_concaterror(lua_State *L, const TValue *p1, const TValue *p2);
l_noret luaG_ordererror(lua_State *L, const TValue *p1, const TValue *p2);

#endif
