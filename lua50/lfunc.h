/*
 * C closures.
 */
#ifndef lfunc_h
#define lfunc_h

#include "lobject.h"

/* The caller must still set f, which starts as NULL. */
CClosure *luaF_newCclosure(lua_State *L, int nupvalues);
void luaF_freeclosure(lua_State *L, CClosure *c);

#endif
