/*
 * The state. One global_State is shared by everything that works on a
 * Lua universe; lua_State is the (only) thread. Both hang off one block,
 * and every piece of run-time data of the library lives in them: there
 * are no module-level variables, so a second copy of this code in another
 * module works on the same state unchanged.
 */
#ifndef lstate_h
#define lstate_h

#include "lobject.h"
#include "ltm.h"

struct lua_longjmp; /* defined in ldo.c */

typedef struct stringtable {
  GCObject **hash;
  lu_hash nuse; /* number of strings */
  int size;     /* number of buckets, a power of 2 */
} stringtable;

/*
 * A running C function. Positions are stack indices, not pointers, so
 * that they survive a reallocation of the stack.
 */
typedef struct CallInfo {
  int func; /* slot of the function itself */
  int base; /* first argument */
  int top;  /* end of the stack space the function may push into */
} CallInfo;

typedef struct global_State {
  stringtable strt;
  GCObject *rootgc;  /* every collectable object except strings */
  GCObject *tmudata; /* userdata waiting for their __gc */
  GCObject *gray;    /* objects marked but not yet traversed */
  GCObject *weak;    /* weak tables met during the mark */
  char *buff;        /* scratch space for concatenation */
  size_t buffsize;
  lu_mem GCthreshold; /* collect when nblocks reaches it */
  lu_mem nblocks;     /* bytes allocated through this state */
  lua_CFunction panic;
  TValue l_registry;
  struct lua_State *mainthread;
  TString *tmname[TM_N];
  TString *memerrmsg;
  TString *errerrmsg;
} global_State;

struct lua_State {
  TValue *stack;
  int stacksize;
  int top;  /* first free slot */
  int base; /* first slot of the running function */
  CallInfo *base_ci;
  int ci; /* index of the running function in base_ci; 0 = none */
  int size_ci;
  unsigned short nCcalls; /* nested calls through luaD_call */
  int errfunc;            /* stack slot of the error handler; 0 = none */
  struct lua_longjmp *errorJmp;
  TValue l_gt; /* table of globals */
  global_State *l_G;
};

#define G(L) ((L)->l_G)
#define s2v(L, i) ((L)->stack + (i))
#define registry(L) (&G(L)->l_registry)
#define gt(L) (&(L)->l_gt)
#define curr_ci(L) (&(L)->base_ci[(L)->ci])

#endif
