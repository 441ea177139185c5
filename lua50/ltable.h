/*
 * Tables.
 *
 * The get functions return NULL when the key is absent and a pointer to
 * the stored value otherwise (which may be nil: a field set to nil keeps
 * its node, so that lua_next can go on from it).
 */
#ifndef ltable_h
#define ltable_h

#include "lobject.h"

const TValue *luaH_get(Table *t, const TValue *key);
const TValue *luaH_getnum(Table *t, int key);
const TValue *luaH_getstr(Table *t, TString *key);
void luaH_setobj(lua_State *L, Table *t, const TValue *key, const TValue *val);
void luaH_setnumobj(lua_State *L, Table *t, int key, const TValue *val);
void luaH_checkkey(lua_State *L, const TValue *key);
Table *luaH_new(lua_State *L, int narray, int nhash);
void luaH_free(lua_State *L, Table *t);
int luaH_next(lua_State *L, Table *t, int keyidx);

#endif
