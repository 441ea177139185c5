/*
 * Metamethods ("tag methods").
 */
#ifndef ltm_h
#define ltm_h

#include "lobject.h"

/* order matters: the first ones up to TM_EQ have a cached absence bit */
typedef enum {
  TM_INDEX,
  TM_NEWINDEX,
  TM_GC,
  TM_MODE,
  TM_EQ,
  TM_LT,
  TM_CONCAT,
  TM_CALL,
  TM_N
} TMS;

#define gfasttm(g, et, e)                     \
  ((et) == NULL ? NULL                        \
   : ((et)->flags & (1u << (e))) ? NULL       \
   : luaT_gettm(et, e, (g)->tmname[e]))

#define fasttm(l, et, e) gfasttm(G(l), et, e)

extern const char *const luaT_typenames[];

const TValue *luaT_gettm(Table *events, TMS event, TString *ename);
const TValue *luaT_gettmbyobj(lua_State *L, const TValue *o, TMS event);
Table *luaT_getmetatable(const TValue *o);
void luaT_init(lua_State *L);

#endif
