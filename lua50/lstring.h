/*
 * Interned strings and userdata allocation.
 */
#ifndef lstring_h
#define lstring_h

#include "lgc.h"
#include "lobject.h"
#include "lstate.h"

#define sizestring(l) (sizeof(union TString) + ((l) + 1) * sizeof(char))
#define sizeudata(l) (sizeof(union Udata) + (l))

#define luaS_new(L, s) (luaS_newlstr(L, s, strlen(s)))
#define luaS_newliteral(L, s) \
  (luaS_newlstr(L, "" s, (sizeof(s) / sizeof(char)) - 1))

/* strings that are never collected (metamethod names, error messages) */
#define luaS_fix(s) ((s)->tsv.marked |= FIXEDBIT)

void luaS_resize(lua_State *L, int newsize);
TString *luaS_newlstr(lua_State *L, const char *str, size_t l);
Udata *luaS_newudata(lua_State *L, size_t s);
void luaS_freeall(lua_State *L);

#endif
