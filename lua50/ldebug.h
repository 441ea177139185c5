/*
 * Raising run-time errors.
 */
#ifndef ldebug_h
#define ldebug_h

#include "lobject.h"

void luaG_runerror(lua_State *L, const char *fmt, ...);
void luaG_errormsg(lua_State *L);
void luaG_typeerror(lua_State *L, const TValue *o, const char *opname);
void luaG_concaterror(lua_State *L, const TValue *p1, const TValue *p2);
int luaG_ordererror(lua_State *L, const TValue *p1, const TValue *p2);

#endif
