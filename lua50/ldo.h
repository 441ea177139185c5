/*
 * Stack, calls and errors.
 *
 * Invariant: top + EXTRA_STACK <= stacksize. Code may write up to
 * EXTRA_STACK values at the top before counting them with incr_top, which
 * grows the stack (and so invalidates TValue pointers into it) as needed.
 */
#ifndef ldo_h
#define ldo_h

#include "lobject.h"
#include "lstate.h"

#define incr_top(L)                                       \
  {                                                       \
    if (++(L)->top + EXTRA_STACK > (L)->stacksize)        \
      luaD_growstack(L, 0);                               \
  }

/* make room for n more values above the top */
#define luaD_checkstack(L, n)                             \
  {                                                       \
    if ((L)->top + (n) + EXTRA_STACK > (L)->stacksize)    \
      luaD_growstack(L, n);                               \
  }

typedef void (*Pfunc)(lua_State *L, void *ud);

void luaD_growstack(lua_State *L, int n);
void luaD_reallocstack(lua_State *L, int newsize);
void luaD_reallocCI(lua_State *L, int newsize);
int luaD_stackinuse(lua_State *L);
void luaD_call(lua_State *L, int func, int nresults);
int luaD_pcall(lua_State *L, Pfunc func, void *u, int oldtop, int ef);
int luaD_rawrunprotected(lua_State *L, Pfunc f, void *ud);
l_noret luaD_throw(lua_State *L, int errcode);

#endif
