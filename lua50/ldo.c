/*
 * Stack growth, calls, and error recovery with setjmp/longjmp.
 *
 * The chain of recovery points lives in the state (L->errorJmp), so an
 * error raised by one copy of this library lands in a lua_pcall made by
 * another copy working on the same state; both use the C run-time's
 * setjmp/longjmp.
 */
#include <setjmp.h>
#include <stdlib.h>
#include <string.h>

#include "lapi.h"
#include "ldebug.h"
#include "ldo.h"
#include "lgc.h"
#include "lmem.h"
#include "lstate.h"
#include "lstring.h"
#include "ltm.h"

struct lua_longjmp {
  struct lua_longjmp *previous;
  jmp_buf b;
  volatile int status; /* error code */
};

/* ---- stack and call-info vectors ---- */

void luaD_reallocstack(lua_State *L, int newsize) {
  int i;
  luaM_reallocvector(L, L->stack, L->stacksize, newsize, TValue);
  for (i = L->stacksize; i < newsize; i++) setnilvalue(s2v(L, i));
  L->stacksize = newsize;
}

void luaD_reallocCI(lua_State *L, int newsize) {
  luaM_reallocvector(L, L->base_ci, L->size_ci, newsize, CallInfo);
  L->size_ci = newsize;
}

/*
 * Room for n more values above the top. As in Lua 5.0 the stack has no
 * limit of its own: what the C API may ask of it is bounded (a frame holds
 * at most LUA_MAXCSTACK values, calls nest at most LUAI_MAXCCALLS deep, a
 * call's results lie within its caller's space), and memory runs out
 * before a bound of the stack would be reached.
 */
void luaD_growstack(lua_State *L, int n) {
  int needed = L->top + n + EXTRA_STACK;
  int newsize;
  if (needed <= L->stacksize) return;
  newsize = 2 * L->stacksize;
  if (newsize < needed) newsize = needed;
  luaD_reallocstack(L, newsize);
}

/*
 * The end of the stack in use: the top, or above it the end of a running
 * function's stack space (what its call or lua_checkstack granted), which
 * its pushes and lua_settop may still fill.
 */
int luaD_stackinuse(lua_State *L) {
  int used = L->top;
  int i;
  for (i = 0; i <= L->ci; i++)
    if (L->base_ci[i].top > used) used = L->base_ci[i].top;
  return used;
}

/* ---- errors ---- */

l_noret luaD_throw(lua_State *L, int errcode) {
  if (L->errorJmp) {
    L->errorJmp->status = errcode;
    longjmp(L->errorJmp->b, 1);
  } else {
    /* an error outside any protected call: as Lua 5.0, panic and exit */
    if (G(L)->panic) G(L)->panic(L);
    exit(EXIT_FAILURE);
  }
}

int luaD_rawrunprotected(lua_State *L, Pfunc f, void *ud) {
  struct lua_longjmp lj;
  lj.status = 0;
  lj.previous = L->errorJmp;
  L->errorJmp = &lj;
  if (setjmp(lj.b) == 0) (*f)(L, ud);
  L->errorJmp = lj.previous;
  return lj.status;
}

/* the error value of status goes to slot oldtop, which becomes the top */
static void seterrorobj(lua_State *L, int errcode, int oldtop) {
  switch (errcode) {
    case LUA_ERRMEM: setsvalue(s2v(L, oldtop), G(L)->memerrmsg); break;
    case LUA_ERRERR: setsvalue(s2v(L, oldtop), G(L)->errerrmsg); break;
    default: setobj(s2v(L, oldtop), s2v(L, L->top - 1)); break;
  }
  L->top = oldtop + 1;
}

/*
 * Run func protected with error handler slot ef. On error the stack is cut
 * back to oldtop with the error value there, and the call depth restored.
 */
int luaD_pcall(lua_State *L, Pfunc func, void *u, int oldtop, int ef) {
  int status;
  unsigned short oldnCcalls = L->nCcalls;
  int old_ci = L->ci;
  int old_errfunc = L->errfunc;
  L->errfunc = ef;
  status = luaD_rawrunprotected(L, func, u);
  if (status != 0) {
    seterrorobj(L, status, oldtop);
    L->nCcalls = oldnCcalls;
    L->ci = old_ci;
    L->base = curr_ci(L)->base;
  }
  L->errfunc = old_errfunc;
  return status;
}

/* ---- calls ---- */

/* calling a non-function: use its __call, with the object as first arg */
static void tryfuncTM(lua_State *L, int func) {
  const TValue *tm = luaT_gettmbyobj(L, s2v(L, func), TM_CALL);
  int p;
  if (tm == NULL || !ttisfunction(tm))
    luaG_typeerror(L, s2v(L, func), "call");
  for (p = L->top; p > func; p--) setobj(s2v(L, p), s2v(L, p - 1));
  setobj(s2v(L, func), tm); /* tm lives in a metatable, not in the stack */
  incr_top(L);
}

/* move the n results at the top to slot res, adjusted to wanted */
static void poscall(lua_State *L, int wanted, int n) {
  int res = curr_ci(L)->func;
  int first, i;
  api_require(L, n >= 0 && n <= L->top - L->base,
              luaA_report("lua_CFunction", "result count %d (values in the frame: %d)", n,
                          L->top - L->base));
  first = L->top - n;
  lua_assert(L->ci > 0); /* the frame of the C function that returned */
  L->ci--;
  L->base = curr_ci(L)->base;
  if (wanted == LUA_MULTRET) wanted = n;
  /* the results need no room made: they lie within the caller's stack
     space (check_call in lapi.c), or, for a metamethod's, within the slots
     kept free above it */
  for (i = 0; i < wanted && i < n; i++)
    setobj(s2v(L, res + i), s2v(L, first + i));
  for (; i < wanted; i++) setnilvalue(s2v(L, res + i));
  L->top = res + wanted;
}

/*
 * Call the value at slot func with the values above it as arguments.
 * Depth is bounded like Lua 5.0's C calls; the few levels beyond the
 * limit are left for the error handler, and an error there is
 * LUA_ERRERR.
 */
void luaD_call(lua_State *L, int func, int nresults) {
  CallInfo *ci;
  int n;
  if (++L->nCcalls >= LUAI_MAXCCALLS) {
    if (L->nCcalls == LUAI_MAXCCALLS)
      luaG_runerror(L, "C stack overflow");
    else if (L->nCcalls >= (LUAI_MAXCCALLS + (LUAI_MAXCCALLS >> 3)))
      luaD_throw(L, LUA_ERRERR);
  }
  if (!ttisfunction(s2v(L, func))) tryfuncTM(L, func);
  if (L->ci + 1 >= L->size_ci) luaD_reallocCI(L, 2 * L->size_ci);
  /* the room first: running out of memory is an error of the caller's
     frame, and every frame in use is whole (luaD_stackinuse reads their
     tops) */
  luaD_checkstack(L, LUA_MINSTACK);
  ci = &L->base_ci[++L->ci];
  ci->func = func;
  ci->base = L->base = func + 1;
  ci->top = L->top + LUA_MINSTACK;
  lua_assert(ci->top + EXTRA_STACK <= L->stacksize); /* the space lies in the stack */
  n = (*clvalue(s2v(L, func))->f)(L);
  poscall(L, nresults, n);
  L->nCcalls--;
  luaC_checkGC(L);
}
