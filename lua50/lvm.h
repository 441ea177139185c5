/*
 * Operations on values that may call metamethods.
 */
#ifndef lvm_h
#define lvm_h

#include "lobject.h"

/* A number in o is overwritten by its string, and o may be evaluated twice, so pass a plain slot. */
#define tostring(L, o) (ttype(o) == LUA_TSTRING || luaV_tostring(L, o))

/* Types are compared first because luaV_equalval picks its case from o1 and reads o2 the same way. */
#define equalobj(L, o1, o2) \
  (ttype(o1) == ttype(o2) && luaV_equalval(L, o1, o2))

const TValue *luaV_tonumber(const TValue *obj, TValue *n);
int luaV_tostring(lua_State *L, TValue *obj);
void luaV_gettable(lua_State *L, const TValue *t, const TValue *key, int ra);
void luaV_settable(lua_State *L, const TValue *t, const TValue *key,
                   const TValue *val);
int luaV_equalval(lua_State *L, const TValue *t1, const TValue *t2);
int luaV_lessthan(lua_State *L, const TValue *l, const TValue *r);
void luaV_concat(lua_State *L, int total, int last, const char *api);

#endif
