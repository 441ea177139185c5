/*
 * Opening and closing a state.
 */
#include <stdlib.h>
#include <string.h>

#include "ldo.h"
#include "lgc.h"
#include "lmem.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"
#include "ltm.h"

/* the thread and the global state come in one block */
typedef struct LG {
  lua_State l;
  global_State g;
} LG;

#define MEMERRMSG "not enough memory"

static void stack_init(lua_State *L) {
  luaD_reallocCI(L, BASIC_CI_SIZE);
  L->ci = 0;
  L->base_ci[0].func = 0;
  L->base_ci[0].base = 1;
  L->base_ci[0].top = 1 + LUA_MINSTACK;
  luaD_reallocstack(L, BASIC_STACK_SIZE + EXTRA_STACK);
  /* slot 0 stays nil: it is "function" of the outermost level, and an
     error handler index of 0 means none */
  L->top = 1;
  L->base = 1;
}

static void f_luaopen(lua_State *L, void *ud) {
  (void)ud;
  stack_init(L);
  luaS_resize(L, MINSTRTABSIZE);
  sethvalue(registry(L), luaH_new(L, 0, 0));
  sethvalue(gt(L), luaH_new(L, 0, 4));
  luaT_init(L);
  G(L)->memerrmsg = luaS_newliteral(L, MEMERRMSG);
  luaS_fix(G(L)->memerrmsg);
  G(L)->errerrmsg = luaS_newliteral(L, "error in error handling");
  luaS_fix(G(L)->errerrmsg);
  G(L)->GCthreshold = 4 * G(L)->nblocks;
}

static void preinit_state(lua_State *L, global_State *g) {
  L->l_G = g;
  L->stack = NULL;
  L->stacksize = 0;
  L->top = 0;
  L->base = 0;
  L->base_ci = NULL;
  L->ci = 0;
  L->size_ci = 0;
  L->nCcalls = 0;
  L->errfunc = 0;
  L->errorJmp = NULL;
  setnilvalue(gt(L));
}

static void close_state(lua_State *L) {
  global_State *g = G(L);
  luaC_freeall(L);
  luaS_freeall(L);
  luaM_freearray(L, g->buff, g->buffsize, char);
  luaM_freearray(L, L->base_ci, L->size_ci, CallInfo);
  luaM_freearray(L, L->stack, L->stacksize, TValue);
  free(L); /* the LG block, counted as sizeof(LG) */
}

LUA_API lua_State *lua_open(void) {
  LG *lg = cast(LG *, malloc(sizeof(LG)));
  lua_State *L;
  global_State *g;
  int i;
  if (lg == NULL) return NULL;
  L = &lg->l;
  g = &lg->g;
  preinit_state(L, g);
  g->strt.hash = NULL;
  g->strt.nuse = 0;
  g->strt.size = 0;
  g->rootgc = NULL;
  g->tmudata = NULL;
  g->gray = NULL;
  g->weak = NULL;
  g->buff = NULL;
  g->buffsize = 0;
  g->nblocks = sizeof(LG);
  g->panic = NULL;
  setnilvalue(&g->l_registry);
  g->mainthread = L;
  for (i = 0; i < TM_N; i++) g->tmname[i] = NULL;
  g->memerrmsg = NULL;
  g->errerrmsg = NULL;
  /* no collection can start before everything is set up: the threshold
     stays at its maximum until f_luaopen sets it */
  g->GCthreshold = MAX_LUMEM;
  if (luaD_rawrunprotected(L, f_luaopen, NULL) != 0) {
    close_state(L);
    return NULL;
  }
  return L;
}

static void callallgcTM(lua_State *L, void *ud) {
  (void)ud;
  luaC_callGCTM(L);
}

/*
 * As Lua 5.0: every userdata with a __gc gets it called (errors there are
 * caught and the rest go on), then every byte the state holds is freed.
 */
LUA_API void lua_close(lua_State *L) {
  L = G(L)->mainthread;
  luaC_separateudata(L, 1);
  L->errfunc = 0;
  do {
    L->ci = 0;
    L->base = L->top = 1;
    L->nCcalls = 0;
  } while (luaD_rawrunprotected(L, callallgcTM, NULL) != 0);
  close_state(L);
}
