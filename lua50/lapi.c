/*
 * The Lua 5.0 C API.
 *
 * Indices: 1..n are the running function's arguments and pushed values,
 * -1..-n count from the top, and the pseudo-indices reach the registry,
 * the globals and the running C closure's upvalues.
 *
 * Where Lua 5.0 leaves a call undefined, this library stops the program
 * with a message naming the API function, as a failed api_check does in a
 * checking build of Lua (the release checks nothing there and reads or
 * writes whatever memory lies at the index):
 *  - the query functions take acceptable indices: a positive index above
 *    the top but within the stack space, and an upvalue index past the
 *    running closure's upvalues, read as "no value"; index 0, a negative
 *    index below the frame, a positive one past the stack space and an
 *    upvalue index with no C function running stop;
 *  - the functions that need a value take only valid indices: every index
 *    that names no value stops, and so does a pseudo-index where a stack
 *    position is needed;
 *  - a push past the stack space stops. The stack space is LUA_MINSTACK
 *    slots above the arguments of the running function (above the first
 *    slot at the outer level), or what lua_checkstack granted since. The
 *    results that lua_call and lua_pcall ask for must fit in it as well.
 * Each of these conditions also goes to the api_check hook (lapi.h) before
 * the program stops, as the release's lapi.c gives its own to it.
 */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lapi.h"
#include "ldebug.h"
#include "ldo.h"
#include "lfunc.h"
#include "lgc.h"
#include "lmem.h"
#include "lobject.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"
#include "ltm.h"
#include "lvm.h"

/* ---- checks of the caller's part of the contract (api_require, lapi.h) ---- */

void luaA_report(const char *func, const char *fmt, ...) {
  va_list argp;
  (void)fprintf(stderr, "lua50: %s: ", func);
  va_start(argp, fmt);
  (void)vfprintf(stderr, fmt, argp);
  va_end(argp);
  (void)fputs("\n", stderr);
  (void)fflush(stderr);
}

l_noret luaA_stop(void) { abort(); }

#define frame_size(L) ((L)->top - (L)->base)
#define stack_space(L) (curr_ci(L)->top - (L)->base)

static void report_past_space(lua_State *L, const char *func, const char *what, int idx) {
  luaA_report(func, "%s %d, past the stack space (slots: %d; lua_checkstack grants more)",
              what, idx, stack_space(L));
}

static void report_frame(lua_State *L, const char *func, const char *what, int n) {
  luaA_report(func, "%s %d (values in the frame: %d)", what, n, frame_size(L));
}

/* the address of the value at an acceptable index; NULL for "no value" */
static TValue *acceptable_index(lua_State *L, int idx, const char *func) {
  if (idx > 0) {
    if (idx <= frame_size(L)) return s2v(L, L->base + (idx - 1));
    api_require(L, idx <= stack_space(L), report_past_space(L, func, "index", idx));
    return NULL;
  }
  if (idx > LUA_REGISTRYINDEX) {
    api_require(L, idx != 0 && -idx <= frame_size(L),
                report_frame(L, func, "not an acceptable index:", idx));
    return s2v(L, L->top + idx);
  }
  switch (idx) {
    case LUA_REGISTRYINDEX: return registry(L);
    case LUA_GLOBALSINDEX: return gt(L);
    default: {
      int n = LUA_GLOBALSINDEX - idx;
      CClosure *f;
      api_require(L, L->ci != 0,
                  luaA_report(func, "upvalue index %d with no C function running", idx));
      f = clvalue(s2v(L, curr_ci(L)->func));
      return (n <= f->nupvalues) ? &f->upvalue[n - 1] : NULL;
    }
  }
}

/* the address of the value at a valid index, one that names a value */
static TValue *valid_index(lua_State *L, int idx, const char *func) {
  TValue *o = (idx > frame_size(L)) ? NULL : acceptable_index(L, idx, func);
  api_require(L, o != NULL, report_frame(L, func, "no value at index", idx));
  return o;
}

/* the stack slot of a valid index that is a stack position */
static int stack_index(lua_State *L, int idx, const char *func) {
  api_require(L, idx > LUA_REGISTRYINDEX,
              luaA_report(func, "pseudo-index %d is no stack position", idx));
  valid_index(L, idx, func);
  return (idx > 0) ? L->base + (idx - 1) : L->top + idx;
}

/* the table at a valid index */
static Table *table_index(lua_State *L, int idx, const char *func) {
  const TValue *t = valid_index(L, idx, func);
  api_require(L, ttistable(t),
              luaA_report(func, "index %d holds a %s value, not a table", idx,
                          luaT_typenames[ttype(t)]));
  return hvalue(t);
}

static void check_values(lua_State *L, int n, const char *func) {
  api_require(L, n <= frame_size(L), report_frame(L, func, "values needed:", n));
}

/* room for one more value within the stack space */
static void check_push(lua_State *L, const char *func) {
  api_require(L, L->top < curr_ci(L)->top,
              report_past_space(L, func, "push to index", frame_size(L) + 1));
}

#define api_acceptable(L, idx) acceptable_index(L, idx, __func__)
#define api_valid(L, idx) valid_index(L, idx, __func__)
#define api_stackslot(L, idx) stack_index(L, idx, __func__)
#define api_table(L, idx) table_index(L, idx, __func__)
#define api_checkvalues(L, n) check_values(L, n, __func__)
#define api_checkpush(L) check_push(L, __func__)
/* after a value was written at the top (always room for it: see ldo.h) */
#define api_incr_top(L) \
  {                     \
    api_checkpush(L);   \
    incr_top(L);        \
  }

/* ---- state manipulation ---- */

LUA_API lua_CFunction lua_atpanic(lua_State *L, lua_CFunction panicf) {
  lua_CFunction old = G(L)->panic;
  G(L)->panic = panicf;
  return old;
}

/* ---- basic stack manipulation ---- */

LUA_API int lua_gettop(lua_State *L) { return L->top - L->base; }

LUA_API void lua_settop(lua_State *L, int idx) {
  if (idx >= 0) {
    api_require(L, idx <= frame_size(L) || idx <= stack_space(L),
                report_past_space(L, __func__, "index", idx));
    while (L->top < L->base + idx) setnilvalue(s2v(L, L->top++));
    L->top = L->base + idx;
  } else {
    api_require(L, -(idx + 1) <= frame_size(L),
                report_frame(L, __func__, "below the frame: index", idx));
    L->top += idx + 1;
  }
}

LUA_API void lua_remove(lua_State *L, int idx) {
  int p = api_stackslot(L, idx);
  for (p++; p < L->top; p++) setobj(s2v(L, p - 1), s2v(L, p));
  L->top--;
}

LUA_API void lua_insert(lua_State *L, int idx) {
  int p = api_stackslot(L, idx);
  int q;
  for (q = L->top; q > p; q--) setobj(s2v(L, q), s2v(L, q - 1));
  setobj(s2v(L, p), s2v(L, L->top));
}

LUA_API void lua_replace(lua_State *L, int idx) {
  TValue *o;
  api_checkvalues(L, 1);
  o = api_valid(L, idx);
  /* as Lua 5.0, any value: globals that are no table cannot be indexed */
  setobj(o, s2v(L, L->top - 1));
  L->top--;
}

LUA_API void lua_pushvalue(lua_State *L, int idx) {
  setobj(s2v(L, L->top), api_valid(L, idx));
  api_incr_top(L);
}

/* as Lua 5.0: a frame holds at most LUA_MAXCSTACK values; a size of 0 or
   less asks for nothing and gets it */
LUA_API int lua_checkstack(lua_State *L, int size) {
  if (size > LUA_MAXCSTACK - frame_size(L)) return 0;
  if (size > 0) {
    luaD_checkstack(L, size);
    if (curr_ci(L)->top < L->top + size) curr_ci(L)->top = L->top + size;
  }
  return 1;
}

/* ---- access functions (stack -> C) ---- */

LUA_API int lua_type(lua_State *L, int idx) {
  const TValue *o = api_acceptable(L, idx);
  return (o == NULL) ? LUA_TNONE : ttype(o);
}

LUA_API const char *lua_typename(lua_State *L, int t) {
  (void)L;
  if (t == LUA_TNONE) return "no value";
  api_require(L, t >= LUA_TNIL && t <= LUA_TTHREAD, luaA_report(__func__, "%d is no type code", t));
  return luaT_typenames[t];
}

LUA_API int lua_iscfunction(lua_State *L, int idx) {
  const TValue *o = api_acceptable(L, idx);
  return o != NULL && ttisfunction(o); /* every function is a C function */
}

LUA_API int lua_isnumber(lua_State *L, int idx) {
  TValue n;
  const TValue *o = api_acceptable(L, idx);
  return o != NULL && luaV_tonumber(o, &n) != NULL;
}

LUA_API int lua_isstring(lua_State *L, int idx) {
  int t = lua_type(L, idx);
  return (t == LUA_TSTRING || t == LUA_TNUMBER);
}

LUA_API int lua_isuserdata(lua_State *L, int idx) {
  const TValue *o = api_acceptable(L, idx);
  return o != NULL && (ttisuserdata(o) || ttislightuserdata(o));
}

LUA_API int lua_rawequal(lua_State *L, int index1, int index2) {
  const TValue *o1 = api_acceptable(L, index1);
  const TValue *o2 = api_acceptable(L, index2);
  return (o1 == NULL || o2 == NULL) ? 0 : luaO_rawequalObj(o1, o2);
}

LUA_API int lua_equal(lua_State *L, int index1, int index2) {
  const TValue *o1 = api_acceptable(L, index1);
  const TValue *o2 = api_acceptable(L, index2);
  return (o1 == NULL || o2 == NULL) ? 0 : equalobj(L, o1, o2);
}

LUA_API int lua_lessthan(lua_State *L, int index1, int index2) {
  const TValue *o1 = api_acceptable(L, index1);
  const TValue *o2 = api_acceptable(L, index2);
  return (o1 == NULL || o2 == NULL) ? 0 : luaV_lessthan(L, o1, o2);
}

LUA_API lua_Number lua_tonumber(lua_State *L, int idx) {
  TValue n;
  const TValue *o = api_acceptable(L, idx);
  if (o != NULL && (o = luaV_tonumber(o, &n)) != NULL) return nvalue(o);
  return 0;
}

LUA_API int lua_toboolean(lua_State *L, int idx) {
  const TValue *o = api_acceptable(L, idx);
  return o != NULL && !l_isfalse(o);
}

LUA_API const char *lua_tostring(lua_State *L, int idx) {
  TValue *o = api_acceptable(L, idx);
  const char *s;
  if (o == NULL) return NULL;
  if (ttisstring(o)) return svalue(o);
  if (!luaV_tostring(L, o)) return NULL;
  s = svalue(o); /* the string is in its slot now: safe across a collection */
  luaC_checkGC(L);
  return s;
}

LUA_API size_t lua_strlen(lua_State *L, int idx) {
  TValue *o = api_acceptable(L, idx);
  if (o == NULL) return 0;
  if (ttisstring(o)) return tsvalue(o)->tsv.len;
  return luaV_tostring(L, o) ? tsvalue(o)->tsv.len : 0;
}

LUA_API lua_CFunction lua_tocfunction(lua_State *L, int idx) {
  const TValue *o = api_acceptable(L, idx);
  return (o == NULL || !ttisfunction(o)) ? NULL : clvalue(o)->f;
}

LUA_API void *lua_touserdata(lua_State *L, int idx) {
  const TValue *o = api_acceptable(L, idx);
  if (o == NULL) return NULL;
  switch (ttype(o)) {
    case LUA_TUSERDATA: return (uvalue(o) + 1);
    case LUA_TLIGHTUSERDATA: return pvalue(o);
    default: return NULL;
  }
}

LUA_API lua_State *lua_tothread(lua_State *L, int idx) {
  api_acceptable(L, idx);
  return NULL; /* no thread value can be made here */
}

LUA_API const void *lua_topointer(lua_State *L, int idx) {
  const TValue *o = api_acceptable(L, idx);
  if (o == NULL) return NULL;
  switch (ttype(o)) {
    case LUA_TTABLE: return hvalue(o);
    case LUA_TFUNCTION: return clvalue(o);
    case LUA_TUSERDATA:
    case LUA_TLIGHTUSERDATA: return lua_touserdata(L, idx);
    default: return NULL;
  }
}

/* ---- push functions (C -> stack) ---- */

LUA_API void lua_pushnil(lua_State *L) {
  setnilvalue(s2v(L, L->top));
  api_incr_top(L);
}

LUA_API void lua_pushnumber(lua_State *L, lua_Number n) {
  setnvalue(s2v(L, L->top), n);
  api_incr_top(L);
}

/*
 * Collections triggered by pushes run after the push, so a source string
 * that is itself a Lua string needs no protection while it is copied.
 */
LUA_API void lua_pushlstring(lua_State *L, const char *s, size_t len) {
  setsvalue(s2v(L, L->top), luaS_newlstr(L, s, len));
  api_incr_top(L);
  luaC_checkGC(L);
}

LUA_API void lua_pushstring(lua_State *L, const char *s) {
  api_checkpush(L);
  if (s == NULL)
    lua_pushnil(L);
  else
    lua_pushlstring(L, s, strlen(s));
}

LUA_API const char *lua_pushvfstring(lua_State *L, const char *fmt,
                                     va_list argp) {
  const char *ret;
  api_checkpush(L);
  ret = luaO_pushvfstring(L, fmt, argp);
  luaC_checkGC(L);
  return ret;
}

LUA_API const char *lua_pushfstring(lua_State *L, const char *fmt, ...) {
  const char *ret;
  va_list argp;
  api_checkpush(L);
  va_start(argp, fmt);
  ret = luaO_pushvfstring(L, fmt, argp);
  va_end(argp);
  luaC_checkGC(L);
  return ret;
}

LUA_API void lua_pushcclosure(lua_State *L, lua_CFunction fn, int n) {
  CClosure *cl;
  int i;
  /* a closure counts its upvalues in a byte */
  api_require(L, n >= 0 && n <= 255, luaA_report(__func__, "%d upvalues", n));
  api_checkvalues(L, n);
  cl = luaF_newCclosure(L, n);
  cl->f = fn;
  L->top -= n;
  for (i = 0; i < n; i++) setobj(&cl->upvalue[i], s2v(L, L->top + i));
  setclvalue(s2v(L, L->top), cl);
  api_incr_top(L);
  luaC_checkGC(L);
}

LUA_API void lua_pushboolean(lua_State *L, int b) {
  setbvalue(s2v(L, L->top), (b != 0)); /* true is always 1 */
  api_incr_top(L);
}

LUA_API void lua_pushlightuserdata(lua_State *L, void *p) {
  setpvalue(s2v(L, L->top), p);
  api_incr_top(L);
}

/* ---- get functions (Lua -> stack) ---- */

LUA_API void lua_gettable(lua_State *L, int idx) {
  const TValue *t = api_valid(L, idx);
  api_checkvalues(L, 1);
  luaV_gettable(L, t, s2v(L, L->top - 1), L->top - 1);
}

LUA_API void lua_rawget(lua_State *L, int idx) {
  Table *t = api_table(L, idx);
  const TValue *v;
  api_checkvalues(L, 1);
  v = luaH_get(t, s2v(L, L->top - 1));
  if (v != NULL)
    setobj(s2v(L, L->top - 1), v);
  else
    setnilvalue(s2v(L, L->top - 1));
}

LUA_API void lua_rawgeti(lua_State *L, int idx, int n) {
  Table *t = api_table(L, idx);
  const TValue *v = luaH_getnum(t, n);
  if (v != NULL)
    setobj(s2v(L, L->top), v);
  else
    setnilvalue(s2v(L, L->top));
  api_incr_top(L);
}

LUA_API void lua_newtable(lua_State *L) {
  sethvalue(s2v(L, L->top), luaH_new(L, 0, 0));
  api_incr_top(L);
  luaC_checkGC(L);
}

LUA_API void *lua_newuserdata(lua_State *L, size_t size) {
  Udata *u = luaS_newudata(L, size);
  setuvalue(s2v(L, L->top), u);
  api_incr_top(L);
  luaC_checkGC(L);
  return u + 1;
}

LUA_API int lua_getmetatable(lua_State *L, int objindex) {
  const TValue *obj = api_acceptable(L, objindex);
  Table *mt = (obj == NULL) ? NULL : luaT_getmetatable(obj);
  if (mt == NULL) return 0;
  sethvalue(s2v(L, L->top), mt);
  api_incr_top(L);
  return 1;
}

/* C functions have no environment of their own: they see the globals */
LUA_API void lua_getfenv(lua_State *L, int idx) {
  api_valid(L, idx);
  setobj(s2v(L, L->top), gt(L));
  api_incr_top(L);
}

/* ---- set functions (stack -> Lua) ---- */

LUA_API void lua_settable(lua_State *L, int idx) {
  const TValue *t = api_valid(L, idx);
  api_checkvalues(L, 2);
  luaV_settable(L, t, s2v(L, L->top - 2), s2v(L, L->top - 1));
  L->top -= 2;
}

LUA_API void lua_rawset(lua_State *L, int idx) {
  Table *t = api_table(L, idx);
  api_checkvalues(L, 2);
  luaH_setobj(L, t, s2v(L, L->top - 2), s2v(L, L->top - 1));
  L->top -= 2;
}

LUA_API void lua_rawseti(lua_State *L, int idx, int n) {
  Table *t = api_table(L, idx);
  api_checkvalues(L, 1);
  luaH_setnumobj(L, t, n, s2v(L, L->top - 1));
  L->top--;
}

/* pops a table (or nil, to remove the metatable); only tables and full
   userdata take one */
LUA_API int lua_setmetatable(lua_State *L, int objindex) {
  TValue *obj;
  const TValue *mtv;
  Table *mt;
  int res = 1;
  api_checkvalues(L, 1);
  obj = api_valid(L, objindex);
  mtv = s2v(L, L->top - 1);
  api_require(L, ttisnil(mtv) || ttistable(mtv),
              luaA_report(__func__, "a metatable is a table or nil, not a %s value",
                          luaT_typenames[ttype(mtv)]));
  mt = ttisnil(mtv) ? NULL : hvalue(mtv);
  if (ttistable(obj))
    hvalue(obj)->metatable = mt;
  else if (ttisuserdata(obj))
    uvalue(obj)->uv.metatable = mt;
  else
    res = 0;
  L->top--;
  return res;
}

/* only Lua functions have an environment to set; this pops and says no */
LUA_API int lua_setfenv(lua_State *L, int idx) {
  api_checkvalues(L, 1);
  api_valid(L, idx);
  api_require(L, ttistable(s2v(L, L->top - 1)),
              luaA_report(__func__, "an environment is a table, not a %s value",
                          luaT_typenames[ttype(s2v(L, L->top - 1))]));
  L->top--;
  return 0;
}

/* ---- `load' and `call' functions ---- */

/*
 * The function and its nargs arguments are on the stack, and nresults
 * results fit where they go: from the function's slot on, within the stack
 * space, like values pushed (Lua 5.0 writes them there, and the missing
 * ones as nils, with no check of the stack's size).
 */
static void check_call(lua_State *L, int nargs, int nresults, const char *func) {
  int room;
  api_require(L, nargs >= 0, luaA_report(func, "%d arguments", nargs));
  api_require(L, nresults >= LUA_MULTRET, luaA_report(func, "%d results", nresults));
  check_values(L, nargs + 1, func);
  room = stack_space(L) - (frame_size(L) - (nargs + 1));
  api_require(L, nresults <= room,
              luaA_report(func, "%d results, room for %d in the stack space "
                          "(lua_checkstack grants more)", nresults, room));
}

LUA_API void lua_call(lua_State *L, int nargs, int nresults) {
  check_call(L, nargs, nresults, __func__);
  luaD_call(L, L->top - (nargs + 1), nresults);
}

struct CallS {
  int func;
  int nresults;
};

static void f_call(lua_State *L, void *ud) {
  struct CallS *c = cast(struct CallS *, ud);
  luaD_call(L, c->func, c->nresults);
}

LUA_API int lua_pcall(lua_State *L, int nargs, int nresults, int errfunc) {
  struct CallS c;
  int ef = (errfunc == 0) ? 0 : api_stackslot(L, errfunc);
  check_call(L, nargs, nresults, __func__);
  c.func = L->top - (nargs + 1);
  c.nresults = nresults;
  return luaD_pcall(L, f_call, &c, c.func, ef);
}

struct CCallS {
  lua_CFunction func;
  void *ud;
};

static void f_Ccall(lua_State *L, void *ud) {
  struct CCallS *c = cast(struct CCallS *, ud);
  CClosure *cl = luaF_newCclosure(L, 0);
  cl->f = c->func;
  setclvalue(s2v(L, L->top), cl);
  incr_top(L);
  setpvalue(s2v(L, L->top), c->ud);
  incr_top(L);
  luaD_call(L, L->top - 2, 0);
}

LUA_API int lua_cpcall(lua_State *L, lua_CFunction func, void *ud) {
  struct CCallS c;
  c.func = func;
  c.ud = ud;
  return luaD_pcall(L, f_Ccall, &c, L->top, 0);
}

/* there is no compiler: every chunk fails to load, with a message */
LUA_API int lua_load(lua_State *L, lua_Chunkreader reader, void *data,
                     const char *chunkname) {
  (void)reader;
  (void)data;
  /* pushed as Lua 5.0 pushes a loaded chunk: within the stack's reserve */
  luaO_pushfstring(L, "%s: cannot load Lua chunks (no compiler)",
                   chunkname ? chunkname : "?");
  return LUA_ERRSYNTAX;
}

/* only Lua functions can be dumped, and there are none */
LUA_API int lua_dump(lua_State *L, lua_Chunkwriter writer, void *data) {
  api_checkvalues(L, 1);
  (void)writer;
  (void)data;
  return 0;
}

/* ---- coroutine functions ---- */

/* a C function is never resumable: as Lua 5.0 says from a C call */
LUA_API int lua_yield(lua_State *L, int nresults) {
  (void)nresults;
  luaG_runerror(L, "attempt to yield across metamethod/C-call boundary");
  return -1;
}

LUA_API int lua_resume(lua_State *L, int narg) {
  (void)narg;
  luaO_pushfstring(L, "cannot resume non-suspended coroutine");
  return LUA_ERRRUN;
}

/* ---- garbage-collection functions ---- */

/* counts in Kbytes, as Lua 5.0 */
LUA_API int lua_getgcthreshold(lua_State *L) {
  return cast(int, G(L)->GCthreshold >> 10);
}

LUA_API int lua_getgccount(lua_State *L) {
  return cast(int, G(L)->nblocks >> 10);
}

/* a threshold at or below the count collects at once (0: "collect now") */
LUA_API void lua_setgcthreshold(lua_State *L, int newthreshold) {
  if (cast(lu_mem, newthreshold) > (MAX_LUMEM >> 10))
    newthreshold = cast(int, MAX_LUMEM >> 10);
  G(L)->GCthreshold = cast(lu_mem, newthreshold) << 10;
  luaC_checkGC(L);
}

/* ---- miscellaneous functions ---- */

LUA_API const char *lua_version(void) { return LUA_VERSION; }

LUA_API int lua_error(lua_State *L) {
  api_checkvalues(L, 1);
  luaG_errormsg(L);
  return 0; /* not reached */
}

LUA_API int lua_next(lua_State *L, int idx) {
  Table *t = api_table(L, idx);
  int more;
  api_checkvalues(L, 1);
  more = luaH_next(L, t, L->top - 1);
  if (more) {
    api_incr_top(L);
  } else {
    L->top -= 1; /* no more elements: remove the key */
  }
  return more;
}

LUA_API void lua_concat(lua_State *L, int n) {
  api_checkvalues(L, n);
  if (n >= 2) {
    luaV_concat(L, n, L->top - 1, __func__);
    L->top -= (n - 1);
    luaC_checkGC(L);
  } else if (n == 0) {
    setsvalue(s2v(L, L->top), luaS_newlstr(L, NULL, 0));
    api_incr_top(L);
  }
}
