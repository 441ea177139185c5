/*
 * Indexing with __index/__newindex, comparison, concatenation and the
 * number/string coercions, with Lua 5.0's rules.
 */
#include <stdio.h>
#include <string.h>

#include "lapi.h"
#include "ldebug.h"
#include "ldo.h"
#include "lgc.h"
#include "lmem.h"
#include "lobject.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"
#include "ltm.h"
#include "lvm.h"

/* how numbers become strings (lua_tostring, concatenation) */
#define LUA_NUMBER_FMT "%.14g"

const TValue *luaV_tonumber(const TValue *obj, TValue *n) {
  lua_Number num;
  if (ttisnumber(obj)) return obj;
  if (ttisstring(obj) && luaO_str2d(svalue(obj), &num)) {
    setnvalue(n, num);
    return n;
  }
  return NULL;
}

/* a number is replaced by its string, in the slot where it is */
int luaV_tostring(lua_State *L, TValue *obj) {
  char s[32]; /* "%.14g" writes 21 characters at most: "-1.2345678901234e-308" */
  if (!ttisnumber(obj)) return 0;
  (void)sprintf(s, LUA_NUMBER_FMT, nvalue(obj));
  setsvalue(obj, luaS_new(L, s));
  return 1;
}

/* call f(p1, p2) for one result, which goes to slot ra */
static void callTMres(lua_State *L, const TValue *f, const TValue *p1,
                      const TValue *p2, int ra) {
  int func = L->top;
  setobj(s2v(L, func), f);
  setobj(s2v(L, func + 1), p1);
  setobj(s2v(L, func + 2), p2);
  L->top = func + 3;
  luaD_checkstack(L, 0); /* only now: it would invalidate f, p1, p2 */
  luaD_call(L, func, 1);
  L->top--;
  setobj(s2v(L, ra), s2v(L, L->top));
}

/* call f(p1, p2, p3) for no result */
static void callTM(lua_State *L, const TValue *f, const TValue *p1,
                   const TValue *p2, const TValue *p3) {
  int func = L->top;
  setobj(s2v(L, func), f);
  setobj(s2v(L, func + 1), p1);
  setobj(s2v(L, func + 2), p2);
  setobj(s2v(L, func + 3), p3);
  L->top = func + 4;
  luaD_checkstack(L, 0);
  luaD_call(L, func, 0);
}

/*
 * Slot ra = t[key]. A missing field (or a non-table) goes through
 * __index: a function is called with (t, key); a table is indexed in
 * turn, up to MAXTAGLOOP times. The key is copied first because ra is
 * usually the key's own slot.
 */
void luaV_gettable(lua_State *L, const TValue *t, const TValue *key, int ra) {
  TValue k = *key;
  int loop;
  for (loop = 0; loop <= MAXTAGLOOP; loop++) {
    const TValue *tm;
    if (ttistable(t)) {
      Table *h = hvalue(t);
      const TValue *res = luaH_get(h, &k);
      if (res != NULL && !ttisnil(res)) {
        setobj(s2v(L, ra), res);
        return;
      }
      tm = fasttm(L, h->metatable, TM_INDEX);
      if (tm == NULL) {
        setnilvalue(s2v(L, ra));
        return;
      }
    } else if ((tm = luaT_gettmbyobj(L, t, TM_INDEX)) == NULL) {
      luaG_typeerror(L, t, "index");
    }
    if (ttisfunction(tm)) {
      callTMres(L, tm, t, &k, ra);
      return;
    }
    t = tm;
  }
  luaG_runerror(L, "loop in gettable");
}

/*
 * t[key] = val. A field that is absent (or nil) goes through __newindex
 * when there is one: a function is called with (t, key, val); a table
 * gets the assignment instead, again with its own __newindex. As in Lua
 * 5.0, a nil or NaN key is refused by a table even when it has
 * __newindex.
 */
void luaV_settable(lua_State *L, const TValue *t, const TValue *key,
                   const TValue *val) {
  TValue k = *key;
  TValue v = *val;
  int loop;
  for (loop = 0; loop <= MAXTAGLOOP; loop++) {
    const TValue *tm;
    if (ttistable(t)) {
      Table *h = hvalue(t);
      const TValue *old;
      luaH_checkkey(L, &k);
      old = luaH_get(h, &k);
      if ((old != NULL && !ttisnil(old)) ||
          (tm = fasttm(L, h->metatable, TM_NEWINDEX)) == NULL) {
        luaH_setobj(L, h, &k, &v);
        return;
      }
    } else if ((tm = luaT_gettmbyobj(L, t, TM_NEWINDEX)) == NULL) {
      luaG_typeerror(L, t, "index");
    }
    if (ttisfunction(tm)) {
      callTM(L, tm, t, &k, &v);
      return;
    }
    t = tm;
  }
  luaG_runerror(L, "loop in settable");
}

/* __eq or __lt shared by both operands (same metatable, or same method) */
static const TValue *get_compTM(lua_State *L, Table *mt1, Table *mt2,
                                TMS event) {
  const TValue *tm1 = fasttm(L, mt1, event);
  const TValue *tm2;
  if (tm1 == NULL) return NULL;
  if (mt1 == mt2) return tm1;
  tm2 = fasttm(L, mt2, event);
  if (tm2 == NULL) return NULL;
  return luaO_rawequalObj(tm1, tm2) ? tm1 : NULL;
}

/* operands of the same type; tables and userdata may have __eq */
int luaV_equalval(lua_State *L, const TValue *t1, const TValue *t2) {
  const TValue *tm;
  switch (ttype(t1)) {
    case LUA_TNIL: return 1;
    case LUA_TNUMBER: return nvalue(t1) == nvalue(t2);
    case LUA_TBOOLEAN: return bvalue(t1) == bvalue(t2);
    case LUA_TLIGHTUSERDATA: return pvalue(t1) == pvalue(t2);
    case LUA_TUSERDATA:
      if (uvalue(t1) == uvalue(t2)) return 1;
      tm = get_compTM(L, uvalue(t1)->uv.metatable, uvalue(t2)->uv.metatable,
                      TM_EQ);
      break;
    case LUA_TTABLE:
      if (hvalue(t1) == hvalue(t2)) return 1;
      tm = get_compTM(L, hvalue(t1)->metatable, hvalue(t2)->metatable, TM_EQ);
      break;
    default: return gcvalue(t1) == gcvalue(t2);
  }
  if (tm == NULL) return 0;
  callTMres(L, tm, t1, t2, L->top);
  return !l_isfalse(s2v(L, L->top));
}

/* strcoll over the pieces between embedded NULs, as Lua 5.0 */
static int l_strcmp(const TString *ls, const TString *rs) {
  const char *l = getstr(ls);
  size_t ll = ls->tsv.len;
  const char *r = getstr(rs);
  size_t lr = rs->tsv.len;
  for (;;) {
    int temp = strcoll(l, r);
    if (temp != 0) return temp;
    else {
      size_t len = strlen(l); /* both pieces are equal up to here */
      if (len == lr) return (len == ll) ? 0 : 1;
      else if (len == ll) return -1;
      len++;
      l += len;
      ll -= len;
      r += len;
      lr -= len;
    }
  }
}

static int call_orderTM(lua_State *L, const TValue *p1, const TValue *p2,
                        TMS event) {
  const TValue *tm1 = luaT_gettmbyobj(L, p1, event);
  const TValue *tm2;
  if (tm1 == NULL) return -1;
  tm2 = luaT_gettmbyobj(L, p2, event);
  if (tm2 == NULL || !luaO_rawequalObj(tm1, tm2)) return -1;
  callTMres(L, tm1, p1, p2, L->top);
  return !l_isfalse(s2v(L, L->top));
}

int luaV_lessthan(lua_State *L, const TValue *l, const TValue *r) {
  int res;
  if (ttype(l) != ttype(r))
    luaG_ordererror(L, l, r);
  else if (ttisnumber(l))
    return nvalue(l) < nvalue(r);
  else if (ttisstring(l))
    return l_strcmp(tsvalue(l), tsvalue(r)) < 0;
  else if ((res = call_orderTM(L, l, r, TM_LT)) != -1)
    return res;
  luaG_ordererror(L, l, r);
}

/*
 * __concat of the first operand, or else of the second, result to slot res.
 * 0 if there is none, or if the one found is not a function: then, as in
 * Lua 5.0, the concatenation fails and nothing is called (neither that
 * value through a __call of its own nor the second operand's __concat).
 */
static int call_binTM(lua_State *L, int p1, int p2, int res, TMS event) {
  const TValue *tm = luaT_gettmbyobj(L, s2v(L, p1), event);
  if (tm == NULL) tm = luaT_gettmbyobj(L, s2v(L, p2), event);
  if (tm == NULL || !ttisfunction(tm)) return 0;
  callTMres(L, tm, s2v(L, p1), s2v(L, p2), res);
  return 1;
}

static char *openspace(lua_State *L, size_t n) {
  global_State *g = G(L);
  if (n > g->buffsize) {
    if (n < LUA_MINBUFFER) n = LUA_MINBUFFER;
    luaM_reallocvector(L, g->buff, g->buffsize, n, char);
    g->buffsize = n;
  }
  return g->buff;
}

/*
 * Concatenate the total values ending at slot last into slot
 * last - total + 1, right to left, as Lua does: each run of strings and
 * numbers is joined at once, other operands go through __concat. As in
 * Lua 5.0, a run of MAX_SIZET bytes is a block too big, and one of more is
 * a string size overflow. Lua 5.0.2 adds a run's lengths in a 32-bit size:
 * past what that holds the sum wraps and the copy writes past its buffer,
 * and the stand-in stops there (the report names api, the function called).
 */
void luaV_concat(lua_State *L, int total, int last, const char *api) {
  do {
    int top = last + 1;
    int n = 2; /* values handled in this pass */
    if (!tostring(L, s2v(L, top - 2)) || !tostring(L, s2v(L, top - 1))) {
      if (!call_binTM(L, top - 2, top - 1, top - 2, TM_CONCAT))
        luaG_concaterror(L, s2v(L, top - 2), s2v(L, top - 1));
    } else if (tsvalue(s2v(L, top - 1))->tsv.len == 0) {
      /* the result is the first operand, already made a string */
    } else {
      size_t tl = tsvalue(s2v(L, top - 1))->tsv.len;
      char *buffer;
      int i;
      while (n <= total && tostring(L, s2v(L, top - n))) {
        size_t l = tsvalue(s2v(L, top - n))->tsv.len;
        api_require(L, l <= ~(size_t)0 - tl,
                    luaA_report(api, "strings of 2^32 bytes or more in all (Lua 5.0.2 "
                                "counts them in 32 bits and writes past its buffer)"));
        tl += l;
        n++;
      }
      n--; /* the loop went one past the last string */
      if (tl > MAX_SIZET) luaG_runerror(L, "string size overflow");
      buffer = openspace(L, tl);
      tl = 0;
      for (i = n; i > 0; i--) {
        size_t l = tsvalue(s2v(L, top - i))->tsv.len;
        memcpy(buffer + tl, svalue(s2v(L, top - i)), l);
        tl += l;
      }
      setsvalue(s2v(L, top - n), luaS_newlstr(L, buffer, tl));
    }
    total -= n - 1;
    last -= n - 1;
  } while (total > 1);
}
