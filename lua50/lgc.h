/*
 * The collector: stop-the-world mark and sweep.
 */
#ifndef lgc_h
#define lgc_h

#include "lobject.h"
#include "lstate.h"

/* bits of GCheader.marked */
#define MARKBIT 0x01      /* reached in the current mark */
#define FIXEDBIT 0x02     /* never collected */
#define FINALIZEDBIT 0x04 /* userdata whose __gc has been dealt with */
#define KEYWEAKBIT 0x08   /* table with weak keys (set during the mark) */
#define VALUEWEAKBIT 0x10 /* table with weak values (set during the mark) */

#define ismarked(o) ((o)->gch.marked & MARKBIT)

/* run a full collection once the bytes in use reach the threshold */
#define luaC_checkGC(L)                          \
  {                                              \
    if (G(L)->nblocks >= G(L)->GCthreshold)      \
      luaC_collectgarbage(L);                    \
  }

void luaC_link(lua_State *L, GCObject *o, lu_byte tt);
void luaC_collectgarbage(lua_State *L);
void luaC_separateudata(lua_State *L, int all);
void luaC_callGCTM(lua_State *L);
void luaC_freeall(lua_State *L);

#endif
