/*
 * The Lua 5.0 C API.
 *
 * Indices: 1..n are the running function's arguments and pushed values,
 * -1..-n count from the top, and the pseudo-indices reach the registry,
 * the globals and the running C closure's upvalues. An index that names
 * no value is "acceptable" for the query functions (LUA_TNONE, NULL, 0);
 * where a value is needed it reads as nil and writes to it are ignored.
 */
#include <string.h>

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

#define api_incr_top(L) incr_top(L)

/* the address of the value at idx, or NULL if idx names none */
static TValue *index2adr(lua_State *L, int idx) {
  if (idx > 0) {
    return (idx <= L->top - L->base) ? s2v(L, L->base + (idx - 1)) : NULL;
  } else if (idx > LUA_REGISTRYINDEX) {
    if (idx == 0 || -idx > L->top - L->base) return NULL;
    return s2v(L, L->top + idx);
  }
  switch (idx) {
    case LUA_REGISTRYINDEX: return registry(L);
    case LUA_GLOBALSINDEX: return gt(L);
    default: {
      int n = LUA_GLOBALSINDEX - idx;
      CClosure *f;
      if (L->ci == 0) return NULL; /* no C function is running */
      f = clvalue(s2v(L, curr_ci(L)->func));
      return (n <= f->nupvalues) ? &f->upvalue[n - 1] : NULL;
    }
  }
}

/* as index2adr, but an invalid index reads as nil */
static const TValue *index2val(lua_State *L, int idx) {
  const TValue *o = index2adr(L, idx);
  /* the analyzer reads a null o as a possibly null L (o may be &L->l_gt): L is never NULL */
  return o != NULL ? o : &G(L)->nilobject; /* NOLINT(clang-analyzer-core.NullDereference) */
}

/* stack slot of a real (non-pseudo) index, or -1 */
static int index2slot(lua_State *L, int idx) {
  if (idx > 0) {
    return (idx <= L->top - L->base) ? L->base + (idx - 1) : -1;
  } else if (idx > LUA_REGISTRYINDEX && idx != 0 && -idx <= L->top - L->base) {
    return L->top + idx;
  }
  return -1;
}

/* the table at idx; anything else is an attempt to index it */
static Table *index2table(lua_State *L, int idx) {
  const TValue *t = index2val(L, idx);
  if (!ttistable(t)) luaG_typeerror(L, t, "index");
  return hvalue(t);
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
    int newtop = L->base + idx;
    if (newtop > L->top) {
      luaD_checkstack(L, newtop - L->top);
      while (L->top < newtop) setnilvalue(s2v(L, L->top++));
    }
    L->top = newtop;
  } else {
    int n = -(idx + 1); /* values to drop */
    if (n > L->top - L->base) n = L->top - L->base;
    L->top -= n;
  }
}

LUA_API void lua_remove(lua_State *L, int idx) {
  int p = index2slot(L, idx);
  if (p < 0) return;
  for (p++; p < L->top; p++) setobj(s2v(L, p - 1), s2v(L, p));
  L->top--;
}

LUA_API void lua_insert(lua_State *L, int idx) {
  int p = index2slot(L, idx);
  int q;
  if (p < 0) return;
  for (q = L->top; q > p; q--) setobj(s2v(L, q), s2v(L, q - 1));
  setobj(s2v(L, p), s2v(L, L->top));
}

LUA_API void lua_replace(lua_State *L, int idx) {
  TValue *o;
  if (L->top <= L->base) return;
  o = index2adr(L, idx);
  /* the globals can only be replaced by a table */
  if (o != NULL && (idx != LUA_GLOBALSINDEX || ttistable(s2v(L, L->top - 1))))
    setobj(o, s2v(L, L->top - 1));
  L->top--;
}

LUA_API void lua_pushvalue(lua_State *L, int idx) {
  setobj(s2v(L, L->top), index2val(L, idx));
  api_incr_top(L);
}

LUA_API int lua_checkstack(lua_State *L, int size) {
  if (size < 0 || size > LUA_MAXCSTACK ||
      (L->top - L->base + size) > LUA_MAXCSTACK)
    return 0;
  luaD_checkstack(L, size);
  return 1;
}

/* ---- access functions (stack -> C) ---- */

LUA_API int lua_type(lua_State *L, int idx) {
  const TValue *o = index2adr(L, idx);
  return (o == NULL) ? LUA_TNONE : ttype(o);
}

LUA_API const char *lua_typename(lua_State *L, int t) {
  (void)L;
  if (t < LUA_TNIL || t > LUA_TTHREAD) return "no value";
  return luaT_typenames[t];
}

LUA_API int lua_iscfunction(lua_State *L, int idx) {
  const TValue *o = index2adr(L, idx);
  return o != NULL && ttisfunction(o); /* every function is a C function */
}

LUA_API int lua_isnumber(lua_State *L, int idx) {
  TValue n;
  const TValue *o = index2adr(L, idx);
  return o != NULL && luaV_tonumber(o, &n) != NULL;
}

LUA_API int lua_isstring(lua_State *L, int idx) {
  int t = lua_type(L, idx);
  return (t == LUA_TSTRING || t == LUA_TNUMBER);
}

LUA_API int lua_isuserdata(lua_State *L, int idx) {
  const TValue *o = index2adr(L, idx);
  return o != NULL && (ttisuserdata(o) || ttislightuserdata(o));
}

LUA_API int lua_rawequal(lua_State *L, int index1, int index2) {
  const TValue *o1 = index2adr(L, index1);
  const TValue *o2 = index2adr(L, index2);
  return (o1 == NULL || o2 == NULL) ? 0 : luaO_rawequalObj(o1, o2);
}

LUA_API int lua_equal(lua_State *L, int index1, int index2) {
  const TValue *o1 = index2adr(L, index1);
  const TValue *o2 = index2adr(L, index2);
  return (o1 == NULL || o2 == NULL) ? 0 : equalobj(L, o1, o2);
}

LUA_API int lua_lessthan(lua_State *L, int index1, int index2) {
  const TValue *o1 = index2adr(L, index1);
  const TValue *o2 = index2adr(L, index2);
  return (o1 == NULL || o2 == NULL) ? 0 : luaV_lessthan(L, o1, o2);
}

LUA_API lua_Number lua_tonumber(lua_State *L, int idx) {
  TValue n;
  const TValue *o = index2adr(L, idx);
  if (o != NULL && (o = luaV_tonumber(o, &n)) != NULL) return nvalue(o);
  return 0;
}

LUA_API int lua_toboolean(lua_State *L, int idx) {
  const TValue *o = index2adr(L, idx);
  return o != NULL && !l_isfalse(o);
}

LUA_API const char *lua_tostring(lua_State *L, int idx) {
  TValue *o = index2adr(L, idx);
  const char *s;
  if (o == NULL) return NULL;
  if (ttisstring(o)) return svalue(o);
  if (!luaV_tostring(L, o)) return NULL;
  s = svalue(o); /* the string is in its slot now: safe across a collection */
  luaC_checkGC(L);
  return s;
}

LUA_API size_t lua_strlen(lua_State *L, int idx) {
  TValue *o = index2adr(L, idx);
  if (o == NULL) return 0;
  if (ttisstring(o)) return tsvalue(o)->tsv.len;
  return luaV_tostring(L, o) ? tsvalue(o)->tsv.len : 0;
}

LUA_API lua_CFunction lua_tocfunction(lua_State *L, int idx) {
  const TValue *o = index2adr(L, idx);
  return (o == NULL || !ttisfunction(o)) ? NULL : clvalue(o)->f;
}

LUA_API void *lua_touserdata(lua_State *L, int idx) {
  const TValue *o = index2adr(L, idx);
  if (o == NULL) return NULL;
  switch (ttype(o)) {
    case LUA_TUSERDATA: return (uvalue(o) + 1);
    case LUA_TLIGHTUSERDATA: return pvalue(o);
    default: return NULL;
  }
}

LUA_API lua_State *lua_tothread(lua_State *L, int idx) {
  (void)L;
  (void)idx;
  return NULL; /* no thread value can be made here */
}

LUA_API const void *lua_topointer(lua_State *L, int idx) {
  const TValue *o = index2adr(L, idx);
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
  if (s == NULL)
    lua_pushnil(L);
  else
    lua_pushlstring(L, s, strlen(s));
}

LUA_API const char *lua_pushvfstring(lua_State *L, const char *fmt,
                                     va_list argp) {
  const char *ret = luaO_pushvfstring(L, fmt, argp);
  luaC_checkGC(L);
  return ret;
}

LUA_API const char *lua_pushfstring(lua_State *L, const char *fmt, ...) {
  const char *ret;
  va_list argp;
  va_start(argp, fmt);
  ret = luaO_pushvfstring(L, fmt, argp);
  va_end(argp);
  luaC_checkGC(L);
  return ret;
}

LUA_API void lua_pushcclosure(lua_State *L, lua_CFunction fn, int n) {
  CClosure *cl;
  if (n < 0) n = 0;
  if (n > L->top - L->base) n = L->top - L->base;
  if (n > 255) n = 255;
  cl = luaF_newCclosure(L, n);
  cl->f = fn;
  L->top -= n;
  while (n--) setobj(&cl->upvalue[n], s2v(L, L->top + n));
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
  const TValue *t = index2val(L, idx);
  luaV_gettable(L, t, s2v(L, L->top - 1), L->top - 1);
}

LUA_API void lua_rawget(lua_State *L, int idx) {
  Table *t = index2table(L, idx);
  const TValue *v = luaH_get(t, s2v(L, L->top - 1));
  if (v != NULL)
    setobj(s2v(L, L->top - 1), v);
  else
    setnilvalue(s2v(L, L->top - 1));
}

LUA_API void lua_rawgeti(lua_State *L, int idx, int n) {
  Table *t = index2table(L, idx);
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
  const TValue *obj = index2adr(L, objindex);
  Table *mt = (obj == NULL) ? NULL : luaT_getmetatable(obj);
  if (mt == NULL) return 0;
  sethvalue(s2v(L, L->top), mt);
  api_incr_top(L);
  return 1;
}

/* C functions have no environment of their own: they see the globals */
LUA_API void lua_getfenv(lua_State *L, int idx) {
  (void)idx;
  setobj(s2v(L, L->top), gt(L));
  api_incr_top(L);
}

/* ---- set functions (stack -> Lua) ---- */

LUA_API void lua_settable(lua_State *L, int idx) {
  const TValue *t = index2val(L, idx);
  luaV_settable(L, t, s2v(L, L->top - 2), s2v(L, L->top - 1));
  L->top -= 2;
}

LUA_API void lua_rawset(lua_State *L, int idx) {
  Table *t = index2table(L, idx);
  luaH_setobj(L, t, s2v(L, L->top - 2), s2v(L, L->top - 1));
  L->top -= 2;
}

LUA_API void lua_rawseti(lua_State *L, int idx, int n) {
  Table *t = index2table(L, idx);
  luaH_setnumobj(L, t, n, s2v(L, L->top - 1));
  L->top--;
}

/* pops a table (or nil, to remove the metatable); only tables and full
   userdata take one */
LUA_API int lua_setmetatable(lua_State *L, int objindex) {
  TValue *obj = index2adr(L, objindex);
  const TValue *mtv = s2v(L, L->top - 1);
  Table *mt;
  int res = 1;
  if (ttisnil(mtv))
    mt = NULL;
  else if (ttistable(mtv))
    mt = hvalue(mtv);
  else
    obj = NULL; /* not a metatable: nothing is set */
  if (obj != NULL && ttistable(obj))
    hvalue(obj)->metatable = mt;
  else if (obj != NULL && ttisuserdata(obj))
    uvalue(obj)->uv.metatable = mt;
  else
    res = 0;
  L->top--;
  return res;
}

/* only Lua functions have an environment to set; this pops and says no */
LUA_API int lua_setfenv(lua_State *L, int idx) {
  (void)idx;
  L->top--;
  return 0;
}

/* ---- `load' and `call' functions ---- */

LUA_API void lua_call(lua_State *L, int nargs, int nresults) {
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
  int ef = 0;
  if (errfunc != 0) {
    ef = index2slot(L, errfunc);
    if (ef < 0) ef = 0;
  }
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
  lua_pushfstring(L, "%s: cannot load Lua chunks (no compiler)",
                  chunkname ? chunkname : "?");
  return LUA_ERRSYNTAX;
}

/* only Lua functions can be dumped, and there are none */
LUA_API int lua_dump(lua_State *L, lua_Chunkwriter writer, void *data) {
  (void)L;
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
  lua_pushliteral(L, "cannot resume non-suspended coroutine");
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
  luaG_errormsg(L);
  return 0; /* not reached */
}

LUA_API int lua_next(lua_State *L, int idx) {
  Table *t = index2table(L, idx);
  int more = luaH_next(L, t, L->top - 1);
  if (more) {
    api_incr_top(L);
  } else {
    L->top -= 1; /* no more elements: remove the key */
  }
  return more;
}

LUA_API void lua_concat(lua_State *L, int n) {
  if (n >= 2) {
    luaV_concat(L, n, L->top - 1);
    L->top -= (n - 1);
    luaC_checkGC(L);
  } else if (n == 0) {
    setsvalue(s2v(L, L->top), luaS_newlstr(L, NULL, 0));
    api_incr_top(L);
  }
}
